#include <windows.h>

#include <csignal>
#include <vector>

#include "files.h"
#include "temp_files.h"
#include "wide_path_win32.h"

namespace {

std::wstring tracked;
volatile bool tracking = false;
std::wstring tracked_dir;
volatile unsigned tracked_count = 0;

// Ctrl-C and Ctrl-Break arrive on a thread of their own. The new file is
// opened with FILE_SHARE_DELETE, so it can be removed while it is open; the
// name goes at once and the data when the process ends.
void remove_and_reraise(int signal_number) {
  if (tracking) DeleteFileW(tracked.c_str());
  for (unsigned k = 0; k < tracked_count; ++k) {
    const std::wstring name = tracked_dir + L"\\" + wide_of(TEMP_NEW_PREFIX) +
                              std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(k);
    DeleteFileW(name.c_str());
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void install_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::signal(SIGINT, remove_and_reraise);
  std::signal(SIGBREAK, remove_and_reraise);
  std::signal(SIGTERM, remove_and_reraise);
}

void remove_matching(const std::string& dir, const char* prefix) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wide_path(join_path(dir, std::string(prefix) + "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::string> stale;
  do {
    stale.push_back(join_path(dir, utf8_of(found.cFileName)));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  for (const std::string& path : stale) DeleteFileW(wide_path(path).c_str());
}

}  // namespace

void track_temp_file(const std::string& path) {
  tracking = false;
  tracked = wide_path(path);
  tracking = true;
  install_handlers();
}

void track_folder_temps(const std::string& dir, unsigned count) {
  tracked_count = 0;
  tracked_dir = wide_path(dir);
  tracked_count = count;
  install_handlers();
}

void forget_temp_file() { tracking = false; }

void remove_stale_temp_files(const std::string& dir) {
  remove_matching(dir, TEMP_BACKUP_PREFIX);
  remove_matching(dir, TEMP_NEW_PREFIX);
}
