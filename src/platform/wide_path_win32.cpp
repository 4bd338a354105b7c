/*
 * Converts paths between UTF-8 and UTF-16 and turns Windows error codes into errno values. Each
 * conversion calls the system twice, once to measure and once to fill, and gives an empty string
 * if measuring fails. wide_path builds on wide_of and treats only long paths specially.
 */
#include "wide_path_win32.h"

#include <windows.h>

#include <cerrno>

namespace {

// Short of MAX_PATH with room for a file name that a caller appends.
constexpr size_t PLAIN_PATH_LIMIT = 200;

}  // namespace

std::wstring wide_of(const std::string& utf8) {
  // The system call takes a length of 0 as an error, so empty text is answered here.
  if (utf8.empty()) return std::wstring();
  int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], size);
  return wide;
}

std::string utf8_of(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                 nullptr);
  std::string utf8(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], size, nullptr, nullptr);
  }
  return utf8;
}

int errno_of(unsigned long error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

std::wstring wide_path(const std::string& utf8) {
  std::wstring wide = wide_of(utf8);
  // A path that already has the prefix must not get a second one.
  if (wide.size() < PLAIN_PATH_LIMIT || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  // The measuring call counts the terminating null and the filling call does not: for a full path
  // of 210 characters `size` is 211, then 210, and the resize drops the spare one.
  std::wstring full(size, L'\0');
  size = GetFullPathNameW(wide.c_str(), size, &full[0], nullptr);
  full.resize(size);
  // The prefixed form takes no forward slashes and no "." or "..";
  // GetFullPathNameW has already resolved those.
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  // C:\GAME becomes \\?\C:\GAME, while \\server\share loses its two leading slashes above and
  // becomes \\?\UNC\server\share.
  return L"\\\\?\\" + full;
}
