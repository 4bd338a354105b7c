#include "game_files.h"

#include <cerrno>

#include "console.h"
#include "files.h"

void report_no_archive(const std::string& path, int error, bool line_end) {
  console_print("I couldn't find the source file: \"%s\"!\nNo such file exists%s", path.c_str(), line_end ? "\n" : "");
  if (error != ENOENT) {
    console_note("%shalvmt32: \"%s\" cannot be read: %s.\n", line_end ? "" : "\n", path.c_str(), error_text(error));
  }
}
