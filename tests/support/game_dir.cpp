/*
 * Prepares a scratch directory with an identity table and a game directory for a run of the
 * program, then helps a test read what the run left: sorted file names, file contents, and printed
 * text without one known warning.
 */
#include "game_dir.h"

#include <algorithm>
#include <filesystem>

GameDir::GameDir(const std::string& name) : dir(name) {
  // Reachable when a test runs the program as nobody.
  std::error_code ignored;
  std::filesystem::permissions(std::filesystem::u8path(cwd.path), std::filesystem::perms::all,
                               std::filesystem::perm_options::add, ignored);
  make_dir(path());
  write_file(table(), identity_table_text());
}

std::vector<std::string> GameDir::files() const {
  std::vector<std::string> names = list_dir(path());
  std::sort(names.begin(), names.end());
  return names;
}

std::string text_of(const std::string& path) {
  Bytes bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

std::string unwarned(const std::string& text) {
  // The cut takes the newline before the warning and the one that ends the command's line, so the
  // text on either side joins directly. Where no command follows, everything from the warning on
  // is dropped.
  const size_t start = text.find("\nhalvmt32: warning: without --parse-xmi");
  if (start == std::string::npos) return text;
  const size_t command = text.find("\n  halvmt32 --parse-xmi ", start);
  const size_t end = command == std::string::npos ? std::string::npos : text.find('\n', command + 1);
  return text.substr(0, start) + (end == std::string::npos ? "" : text.substr(end + 1));
}

std::string program_for(const RunOptions& options) {
#ifdef HALVMT32_SHARED_EXE
  // A preloaded library can replace a call only in a dynamically linked program.
  if (preloads(options)) return HALVMT32_SHARED_EXE;
#else
  (void)options;
#endif
  return HALVMT32_EXE;
}
