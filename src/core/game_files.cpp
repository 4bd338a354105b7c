#include "game_files.h"

#include <cerrno>
#include <cstdio>

#include "command_line.h"
#include "console.h"
#include "files.h"

std::string halvmt32_command(const char* option, const std::string& game_dir) {
  return std::string("halvmt32 ") + option + " " + (game_dir[0] == '-' ? "-- " : "") + shell_quoted(game_dir);
}

std::string parse_xmi_command(const std::string& game_dir) { return halvmt32_command("--parse-xmi", game_dir); }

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
  if (error != ENOENT) {
    console_note("%shalvmt32: \"%s\" cannot be read: %s.\n", line_end ? "" : "\n", path.c_str(), error_text(error));
  }
}

std::string export_name(int file_number, int file_sequence) {
  char name[32];
  std::snprintf(name, sizeof name, "%02d-%d", file_number, file_sequence);
  return name;
}
