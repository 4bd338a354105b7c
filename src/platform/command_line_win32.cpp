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
  for (int i = 1; i < count; ++i) arguments.push_back(utf8_of(wide[i]));
  LocalFree(wide);
  return arguments;
}

bool is_host_help(const std::string& argument) { return argument == "/?" || argument == "/h" || argument == "/H"; }

// cmd.exe takes a quoted name whole; a Windows name holds no double quote.
std::string shell_quoted(const std::string& path) {
  bool plain = !path.empty();
  for (char c : path) {
    plain = plain && c != ' ' && c != '\t' && c != '&' && c != '|' && c != '<' && c != '>' && c != '^' && c != '(' &&
            c != ')' && c != '%' && c != '!' && c != ',' && c != ';' && c != '=';
  }
  return plain ? path : "\"" + path + "\"";
}

std::string program_folder() {
  wchar_t path[32768];
  DWORD length = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
  if (length == 0 || length >= sizeof path / sizeof path[0]) return "";
  std::string program = utf8_of(std::wstring(path, length));
  const size_t slash = program.find_last_of("\\/");
  return slash == std::string::npos ? "" : program.substr(0, slash);
}
