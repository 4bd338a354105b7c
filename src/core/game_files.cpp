/*
 * Builds the texts in which messages name a game's files: commands ready to paste, numbered export
 * names and tune lengths. Only report_no_archive prints; the other functions return strings and
 * leave the printing to their callers. Paths in the commands go through shell_quoted.
 */
#include "game_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "command_line.h"
#include "console.h"
#include "message.h"
#include "files.h"

std::string halvmt32_command(const char* option, const std::string& game_dir) {
  // A folder name that starts with a dash would be read as an option, so "--" goes before it. An
  // empty game_dir is fine here: its element 0 is the null character.
  return std::string("halvmt32 ") + option + " " + (game_dir[0] == '-' ? "-- " : "") + shell_quoted(game_dir);
}

std::string parse_xmi_command(const std::string& game_dir) { return halvmt32_command("--parse-xmi", game_dir); }

std::string restore_advice(const std::string& game_dir, bool dropped) {
  if (dropped) return "by dropping the game folder on RESTORE.BAT";
  return "by typing\n  " + halvmt32_command("--restore", game_dir);
}

std::string copy_command(const std::string& from, const std::string& to) {
#ifdef _WIN32
  return "COPY " + shell_quoted(from) + " " + shell_quoted(to);
#else
  const bool dashed = from[0] == '-' || to[0] == '-';
  return std::string("cp ") + (dashed ? "-- " : "") + shell_quoted(from) + " " + shell_quoted(to);
#endif
}

void report_no_archive(const std::string& path, int error, bool line_end) {
  console_print("I couldn't find the source file: \"%s\"!\nNo such file exists%s", path.c_str(), line_end ? "\n" : "");
  // For ENOENT the text above has said it all. With line_end false that text stopped in mid-line,
  // hence the leading break here.
  if (error != ENOENT) {
    say(Way::CONVERSION, "%s\"%s\" cannot be read: %s.\n", line_end ? "" : "\n", path.c_str(), error_text(error));
    say_more("%s", access_advice(error).c_str());
  }
}

namespace {

std::string padded(int value, int largest, size_t least) {
  const std::string text = std::to_string(value);
  // The width never cuts a number: 7 with largest 120 and least 2 gives "007", and a value wider
  // than the width stays whole.
  const size_t width = std::max(least, std::to_string(largest).size());
  return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
}

}  // namespace

std::string export_name(int file_number, int file_sequence, const ExportWidths& widths) {
  return padded(file_number, widths.files, 2) + "-" + padded(file_sequence, widths.tunes, 1);
}

std::string tune_length(uint64_t ticks) {
  constexpr uint64_t TICKS_A_SECOND = 120;
  // Half a second is added first, so the division rounds to the nearest second: 7150 ticks give
  // 7210 / 120 = 60, shown as 1:00.
  const uint64_t seconds = (ticks + TICKS_A_SECOND / 2) / TICKS_A_SECOND;
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned long long>(seconds % 60));
  return text;
}
