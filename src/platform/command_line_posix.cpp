/*
 * Answers the questions about arguments, quoting and the program's own location for POSIX hosts.
 * Only the location needs the system's help, which macOS and /proc give in different ways; both
 * branches leave a full path in `program` for the shared code that cuts it down to its folder.
 */
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "command_line.h"

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

std::vector<std::string> program_arguments(int argc, char** argv) {
  // With argc 0 there is no program name to skip, and the result is empty.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool is_host_help(const std::string&) { return false; }

// Single quotes keep everything but a single quote, which is closed, given
// as \' and opened again.
std::string shell_quoted(const std::string& path) {
  // An empty path needs its quotes, or the shell would see no argument at all.
  bool plain = !path.empty();
  for (char c : path) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ',' || c == ':' || c == '@';
    plain = plain && safe;
  }
  if (plain) return path;
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string program_folder() {
  char path[PATH_MAX];
#ifdef __APPLE__
  uint32_t size = sizeof path;
  if (_NSGetExecutablePath(path, &size) != 0) return "";
  char* real = realpath(path, nullptr);
  if (real == nullptr) return "";
  std::string program = real;
  std::free(real);
#else
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  // readlink adds no terminating null, so the length has to be passed.
  std::string program(path, static_cast<size_t>(length));
#endif
  const size_t slash = program.rfind('/');
  // "/usr/bin/tool" gives "/usr/bin", while "/tool" keeps its slash and gives "/".
  return slash == std::string::npos ? "" : program.substr(0, slash == 0 ? 1 : slash);
}

std::string parent_command_line() { return ""; }
