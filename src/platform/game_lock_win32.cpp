#include <windows.h>

#include "files.h"
#include "game_lock.h"
#include "wide_path_win32.h"

// A hidden file that no second handle may open, deleted by the system when
// its handle closes, also when the process is killed.
LockResult lock_game_directory(const std::string& dir, bool wait) {
  static HANDLE lock = INVALID_HANDLE_VALUE;
  if (lock != INVALID_HANDLE_VALUE) return LockResult::TAKEN;
  std::wstring path = wide_path(join_path(dir, ".halvmt32-lock"));
  for (;;) {
    lock = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock != INVALID_HANDLE_VALUE) return LockResult::TAKEN;
    DWORD error = GetLastError();
    // A lock file on its way out refuses access for a moment; a directory
    // that may not be written refuses it for good.
    bool held = error == ERROR_SHARING_VIOLATION ||
                (error == ERROR_ACCESS_DENIED && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES);
    if (!held) return LockResult::UNAVAILABLE;
    if (!wait) return LockResult::BUSY;
    Sleep(100);
  }
}
