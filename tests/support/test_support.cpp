// The host-neutral helpers: scratch directories and files, in UTF-8 paths.
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// create_directory returns false where the name is already taken, which leads to another random
// name; other failures throw at once.
ScratchDir::ScratchDir() {
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("halvmt32-test-" + std::to_string(random()));
    if (fs::create_directory(candidate)) {
      path = candidate.u8string();
      return;
    }
  }
  throw std::runtime_error("cannot make a scratch directory");
}

namespace {

// Tests make directories read-only; give them back to their owner first.
void remove_tree(const fs::path& path) {
  std::error_code ignored;
  // symlink_status does not follow links, so a link to a directory is removed as a link and its
  // target keeps its contents.
  if (fs::is_directory(fs::symlink_status(path, ignored))) {
    // Must come before the loop: without these rights the owner can neither list the directory nor
    // remove its entries.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const fs::directory_entry& entry : fs::directory_iterator(path, ignored)) remove_tree(entry.path());
  }
  fs::remove(path, ignored);
}

}  // namespace

ScratchDir::~ScratchDir() { remove_tree(fs::u8path(path)); }

void write_file(const std::string& path, const Bytes& content) {
  std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void write_file(const std::string& path, const std::string& content) { write_file(path, bytes_of(content)); }

Bytes read_file(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) {
  std::error_code ignored;
  // Looks at the entry itself, so a link whose target is gone still counts as existing; a status
  // that cannot be read counts as absent.
  return fs::exists(fs::symlink_status(fs::u8path(path), ignored));
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ignored;
  // A directory that cannot be opened gives an empty list, and the order of the names is
  // unspecified, which is why GameDir::files sorts them.
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::u8path(path), ignored)) {
    names.push_back(entry.path().filename().u8string());
  }
  return names;
}

void make_dir(const std::string& path) {
  // Also throws where the directory is already there, as create_directory then returns false.
  if (!fs::create_directory(fs::u8path(path))) throw std::runtime_error("mkdir " + path);
}

std::string identity_table_text() {
  std::string text;
  for (int i = 1; i <= 128; ++i) text += std::to_string(i) + "\r\n";
  return text;
}

std::string flat(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    const char next = out[i + 1];
    // A break before a blank, another break or a dash stays, as does one at the very end: "a\nb\n
    // c\n" becomes "a b\n  c\n".
    if (out[i] == '\n' && next != ' ' && next != '\n' && next != '-') out[i] = ' ';
  }
  return out;
}
