#include <windows.h>
#include <shellapi.h>

#include "command_line.h"
#include "wide_path_win32.h"

// argv holds the arguments in the console's code page, which loses the
// letters it has no room for; the wide command line keeps them all.
std::vector<std::string> program_arguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) {
    std::string argument = utf8_of(wide[i]);
    arguments.push_back(argument == "/?" ? "--help" : argument);
  }
  LocalFree(wide);
  return arguments;
}
