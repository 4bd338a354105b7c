/*
 * Turns the names dropped on a batch file into game folders, and converts or restores each in
 * turn. run_drop collects the arguments, dropped_names puts the names from the parent's command
 * line in their place where that line fits, and game_folder_of finds the folder that each name
 * means. A name that fails does not stop those after it. The outcomes gather in two lists, told
 * together once all the work is done.
 */
#include "drop.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "command_line.h"
#include "console.h"
#include "exit_status.h"
#include "files.h"
#include "game_files.h"
#include "message.h"
#include "restore.h"
#include "run_flow.h"

namespace {

// Words as the command interpreter splits them: at blanks outside quotes,
// the quotes taken away, backslashes as they are.
std::vector<std::string> interpreter_words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  // in_word is kept apart from the word's text so that a pair of quotes with nothing between them
  // still counts as a word.
  bool quoted = false, in_word = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

std::string lower(std::string text) {
  // tolower is undefined for negative values, which a plain char above 127 can have, hence the
  // cast to unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool ends_with_batch(const std::string& word) {
  // The size is tested first because size() - 4 would wrap around for a shorter word.
  const std::string tail = word.size() < 4 ? "" : lower(word.substr(word.size() - 4));
  return tail == ".bat" || tail == ".cmd";
}

// The test is the error that opening gives: only EISDIR means a folder, and a path that fails in
// another way counts as none.
bool is_folder(const std::string& path) {
  int error = 0;
  std::FILE* file = open_for_reading(path, &error);
  if (file != nullptr) close_file(file);
  return file == nullptr && error == EISDIR;
}

// An archive that is there but does not open counts as not held.
bool holds_archive(const std::string& folder) {
  int error = 0;
  std::FILE* file = open_for_reading(join_path(folder, find_entry(folder, ARCHIVE)), &error);
  if (file != nullptr) close_file(file);
  return file != nullptr;
}

// A name without the separators at its end, but for a drive's root.
std::string without_final_separator(std::string name) {
  // "C:\" keeps its separator, since "C:" alone means the current folder of that drive; a lone "/"
  // is kept by the size test.
  while (name.size() > 1 && (name.back() == '/' || name.back() == PATH_SEPARATOR) &&
         !(name.size() == 3 && name[1] == ':')) {
    name.pop_back();
  }
  return name;
}

}  // namespace

std::vector<std::string> dropped_names(const std::string& parent_line, const std::string& program_folder,
                                       const std::vector<std::string>& arguments) {
  // "cmd /c ""X.BAT" names"": what follows /c, with the outer quotes of
  // its own rule taken away.
  size_t c = std::string::npos;
  // npos is the largest size_t, so an option that is not found never wins the minimum and the
  // earliest one found does. Each option is four characters long with its blanks, which the + 4
  // below skips.
  for (const char* option : {" /c ", " /C ", " /k ", " /K "}) c = std::min(c, parent_line.find(option));
  if (c == std::string::npos || program_folder.empty()) return arguments;
  std::string rest = parent_line.substr(c + 4);
  const size_t start = rest.find_first_not_of(' ');
  rest = start == std::string::npos ? "" : rest.substr(start);
  // For example, ""C:\H\CONVERT.BAT" "C:\My Games"" loses its first and last quote, and the two
  // quoted words remain.
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
  const std::vector<std::string> words = interpreter_words(rest);
  // The batch file beside this program, the one that started it: the
  // names follow it.
  if (words.empty() || !ends_with_batch(words[0])) return arguments;
  const size_t slash = words[0].find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? "" : words[0].substr(0, slash);
  // Case is ignored, as Windows paths do. A batch file named without a folder gives "", which
  // cannot equal the program's folder, so the arguments are used.
  if (lower(folder) != lower(without_final_separator(program_folder))) return arguments;
  // With no names after the batch file the list is empty, and run_drop then tells the player what
  // to drop.
  return std::vector<std::string>(words.begin() + 1, words.end());
}

std::string game_folder_of(const std::string& name, std::string& why) {
  const std::string path = without_final_separator(name);
  if (!is_folder(path)) {
    // SOUND.TRE itself, dropped: its folder.
    const size_t slash = path.find_last_of(PATH_SEPARATOR == '/' ? "/" : "\\/");
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only the name is compared, without regard to case. For "C:\SOUND.TRE" the separator is at
    // index 2 and three characters are kept, so that the result is the root "C:\" and not "C:".
    if (lower(file) == lower(ARCHIVE) && slash != std::string::npos) return slash == 2 && path[1] == ':' ? path.substr(0, 3) : path.substr(0, slash);
    why = "\"" + name + "\" is no folder: drop the game's folder, the one that holds SOUND.TRE";
    return "";
  }
  if (holds_archive(path)) return path;
  // The folder above the game's: the one folder in it that holds SOUND.TRE.
  std::string found;
  // The folders are counted rather than the first one taken: with two or more that hold the
  // archive, the choice is left to the player. Only one level down is searched.
  int holding = 0;
  for (const std::string& entry : list_folders(path)) {
    const std::string inside = join_path(path, entry);
    if (holds_archive(inside)) {
      found = inside;
      ++holding;
    }
  }
  if (holding == 1) return found;
  why = "\"" + name + "\" holds no SOUND.TRE" +
        (holding > 1 ? ", and several folders in it do: drop the one of them that is the game's"
                     : ", nor does a folder in it: drop the game's folder, the one that holds SOUND.TRE");
  return "";
}

int run_drop(const Options& options) {
  // The first name arrives as game_dir and the others as extra, so they are joined again in that
  // order.
  std::vector<std::string> arguments;
  if (options.has_game_dir) arguments.push_back(options.game_dir);
  arguments.insert(arguments.end(), options.extra.begin(), options.extra.end());
  const std::vector<std::string> names = dropped_names(parent_command_line(), program_folder(), arguments);
  const char* batch = options.restore ? "RESTORE.BAT" : "CONVERT.BAT";
  if (names.empty()) {
    say(Way::CONVERSION, "drop your game folder (the one that holds SOUND.TRE) on %s: it %s.\n", batch,
        options.restore ? "puts the original music back" : "converts the music for the MT-32");
    return USAGE_STATUS;
  }
  std::vector<std::string> worked, failed;
  int worst = 0;
  for (const std::string& name : names) {
    std::string why;
    const std::string folder = game_folder_of(name, why);
    // This status stands for a name that leads to no game folder; a restore or a conversion
    // replaces it with its own.
    int status = NO_ARCHIVE_STATUS;
    if (folder.empty()) {
      say(Way::CONVERSION, "%s.\n", why.c_str());
    } else if (options.restore) {
      status = run_restore(folder.c_str());
    } else {
      RunSettings settings;
      settings.conversion = Conversion::STRUCTURED;
      settings.mirror_pan = options.mirror_pan;
      settings.patch_table = options.patch_table;
      settings.drum_table = options.drum_table;
      settings.dropped = true;
      status = run_halvmt32(folder.c_str(), settings);
    }
    // Success has a different value each way: CLEAN_STATUS (0) for a restore, COMPLETED_STATUS (2)
    // for a conversion.
    const bool done = status == (options.restore ? CLEAN_STATUS : COMPLETED_STATUS);
    (done ? worked : failed).push_back(folder.empty() ? name : folder);
    // The first failure's status is the one kept: -2 followed by 1 returns -2.
    if (!done && worst == 0) worst = status;
    console_flush();
  }
  // Before the window waits: whether it worked, in one place.
  for (const std::string& folder : worked) {
    say_more("\n%s: the music of \"%s\" %s.\n", batch, folder.c_str(),
             options.restore ? "is the original again" : "is converted for the MT-32");
  }
  for (const std::string& folder : failed) {
    say_more("\n%s: the music of \"%s\" was NOT %s (see above).\n", batch, folder.c_str(),
             options.restore ? "put back" : "converted");
  }
  return worst != 0 ? worst : (options.restore ? CLEAN_STATUS : COMPLETED_STATUS);
}
