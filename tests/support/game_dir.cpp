/*
 * Prepares the scratch directory that a run of the program starts in, and cuts long standing
 * messages from its output. The constructor needs cwd to exist before it adds the game directory
 * and the table, which the order of the members ensures.
 */
#include "game_dir.h"

#include <algorithm>
#include <filesystem>

GameDir::GameDir(const std::string& name) : dir(name) {
  // Reachable when a test runs the program as nobody.
  std::error_code ignored;
  // Added to the scratch directory itself, since another user must pass through it to reach the
  // game directory below.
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

std::string other_words(const std::string& errors) {
  std::string text = errors;
  const size_t start = text.find("\nhalvmt32: warning: without --parse-xmi");
  if (start != std::string::npos) {
    const size_t command = text.find("\n  halvmt32 --parse-xmi ", start);
    const size_t end = command == std::string::npos ? std::string::npos : text.find('\n', command + 1);
    // The match begins at the line break before the warning, so that break goes too; with no
    // command line after it, all the rest is dropped.
    text = text.substr(0, start) + (end == std::string::npos ? "" : text.substr(end + 1));
  }
  // The verdict: from the line that starts it to the commands at its end.
  const size_t undo = text.rfind("You can undo the conversion by typing\n");
  if (undo == std::string::npos) return text;
  size_t from = text.rfind("halvmt32: ", undo);
  // At 0 nothing can come before, and from - 1 would wrap round to a search of the whole text.
  const size_t cut = from == std::string::npos || from == 0 ? std::string::npos : text.rfind("halvmt32: ", from - 1);
  if (cut != std::string::npos && text.find(" is cut off at byte ", cut) < from) from = cut;
  if (from == std::string::npos) return text;
  size_t end = text.find("\n  halvmt32 --restore ", undo);
  end = end == std::string::npos ? text.size() : text.find('\n', end + 1) + 1;
  // Taken out only where it follows the undo command directly.
  const size_t right = text.find("You can convert so that the music comes out right by typing\n", end);
  if (right == end) end = text.find('\n', text.find("\n  ", right) + 1) + 1;
  return text.substr(0, from) + text.substr(end);
}

std::string program_for(const RunOptions& options) {
#ifdef HALVMT32_SHARED_EXE
  if (preloads(options)) return HALVMT32_SHARED_EXE;
#else
  (void)options;
#endif
  return HALVMT32_EXE;
}
