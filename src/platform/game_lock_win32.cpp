#include <windows.h>

#include <cwctype>
#include <vector>

#include "files.h"
#include "game_lock.h"
#include "wide_path_win32.h"

// A hidden file that no second handle may open, deleted by the system when
// its handle closes, also when the process is killed; the handle stays
// open until the process ends. A folder that this run holds already is not
// locked again, which would wait for itself.
LockResult lock_folder(const std::string& dir, bool wait, int* error) {
  static std::vector<std::wstring> held;
  std::wstring path = wide_path(join_path(dir, ".halvmt32-lock"));
  wchar_t full[4096];
  DWORD length = GetFullPathNameW(path.c_str(), 4096, full, nullptr);
  std::wstring key = length > 0 && length < 4096 ? std::wstring(full, length) : path;
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(c));
  for (const std::wstring& lock : held) {
    if (lock == key) return LockResult::TAKEN;
  }
  for (;;) {
    HANDLE lock = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock != INVALID_HANDLE_VALUE) {
      held.push_back(key);
      return LockResult::TAKEN;
    }
    DWORD failure = GetLastError();
    // A lock file on its way out refuses access for a moment; a directory
    // that may not be written refuses it for good.
    bool busy = failure == ERROR_SHARING_VIOLATION ||
                (failure == ERROR_ACCESS_DENIED && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES);
    if (!busy) {
      *error = errno_of(failure);
      return LockResult::UNAVAILABLE;
    }
    if (!wait) {
      *error = EWOULDBLOCK;
      return LockResult::BUSY;
    }
    Sleep(100);
  }
}
