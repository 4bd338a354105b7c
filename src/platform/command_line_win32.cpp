#include <windows.h>
#include <shellapi.h>

#include "command_line.h"
#include "wide_path_win32.h"

// argv holds the arguments in the console's code page, which loses the
// letters it has no room for; the wide command line keeps them all.
bool first_argument(int, char**, std::string* argument) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return false;
  bool given = count >= 2;
  if (given) *argument = utf8_of(wide[1]);
  LocalFree(wide);
  return given;
}
