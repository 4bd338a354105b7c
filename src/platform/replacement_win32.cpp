#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "files.h"
#include "replacement.h"
#include "temp_files.h"
#include "wide_path_win32.h"

namespace {

std::string directory_of(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

int begin_replacement(const std::string& path, Replacement* replacement) {
  replacement->target = path;
  std::wstring wide_target = wide_path(path);
  DWORD attributes = GetFileAttributesW(wide_target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return EACCES;
    // One that may not be written must not be replaced either.
    HANDLE probe =
        CreateFileW(wide_target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return errno_of(GetLastError());
    CloseHandle(probe);
  }
  std::string dir = directory_of(path);
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    replacement->temp =
        join_path(dir, TEMP_NEW_PREFIX + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt));
    handle = CreateFileW(wide_path(replacement->temp).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (handle == INVALID_HANDLE_VALUE) return errno_of(GetLastError());
  track_temp_file(replacement->temp);
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    abandon_replacement(*replacement);
    return EIO;
  }
  replacement->file = _fdopen(fd, "wb");
  if (replacement->file == nullptr) {
    _close(fd);
    abandon_replacement(*replacement);
    return EIO;
  }
  return 0;
}

int finish_replacement(Replacement& replacement) {
  int error = 0;
  if (std::fflush(replacement.file) != 0) error = errno;
  if (std::fclose(replacement.file) != 0 && error == 0) error = errno;
  replacement.file = nullptr;
  if (error == 0 && !MoveFileExW(wide_path(replacement.temp).c_str(), wide_path(replacement.target).c_str(),
                                 MOVEFILE_REPLACE_EXISTING)) {
    error = errno_of(GetLastError());
  }
  if (error != 0) {
    abandon_replacement(replacement);
    return error;
  }
  forget_temp_file();
  return 0;
}

void abandon_replacement(Replacement& replacement) {
  if (replacement.file != nullptr) std::fclose(replacement.file);
  replacement.file = nullptr;
  DeleteFileW(wide_path(replacement.temp).c_str());
  forget_temp_file();
}
