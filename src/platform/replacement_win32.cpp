/*
 * Replaces a file on Windows by way of a temporary file in the same folder. begin_replacement
 * checks the target, creates the temporary and leaves an open stream in the Replacement. The
 * caller writes to that stream and then ends with finish_replacement, which moves the file over
 * the target, or with abandon_replacement, which deletes it. In between, the temporary is tracked
 * so that a signal can remove it.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "files.h"
#include "replacement.h"
#include "temp_files.h"
#include "wide_path_win32.h"

namespace {

// Either slash separates here: "C:\GAME/SOUND.TRE" gives "C:\GAME", and a bare file name gives
// ".".
std::string directory_of(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

std::string replacement_folder(const std::string& path) { return directory_of(path); }

Failure begin_replacement(const std::string& path, Replacement* replacement) {
  replacement->target = path;
  std::wstring wide_target = wide_path(path);
  DWORD attributes = GetFileAttributesW(wide_target.c_str());
  // Where no attributes can be had, as for a target that does not exist yet, the checks are
  // skipped.
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return failure_of(EISDIR, "looking at SOUND.TRE");
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return failure_of(EACCES, "opening SOUND.TRE for writing");
    // One that may not be written must not be replaced either.
    HANDLE probe =
        CreateFileW(wide_target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return failure_of(errno_of(GetLastError()), "opening SOUND.TRE for writing");
    CloseHandle(probe);
  }
  std::string dir = directory_of(path);
  HANDLE handle = INVALID_HANDLE_VALUE;
  // CREATE_NEW refuses a name that is taken, and only that refusal leads to the next one: process
  // 1234 tries 1234-0, then 1234-1, up to 1234-99. Another error ends the loop at once.
  for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    replacement->temp =
        join_path(dir, TEMP_NEW_PREFIX + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt));
    handle = CreateFileW(wide_path(replacement->temp).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (handle == INVALID_HANDLE_VALUE) return failure_of(errno_of(GetLastError()), "creating the new file beside it");
  track_temp_file(replacement->temp);
  // The descriptor takes over the handle, and the stream then takes over the descriptor. So each
  // failure below closes only the latest owner: first the handle, then the descriptor.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    abandon_replacement(*replacement);
    return failure_of(EIO, "creating the new file beside it");
  }
  replacement->file = _fdopen(fd, "wb");
  if (replacement->file == nullptr) {
    _close(fd);
    abandon_replacement(*replacement);
    return failure_of(EIO, "creating the new file beside it");
  }
  return {};
}

Failure finish_replacement(Replacement& replacement) {
  Failure failure;
  // The stream's own buffer has to reach the system first, since FlushFileBuffers knows nothing of
  // bytes that stdio still holds.
  if (std::fflush(replacement.file) != 0) failure = failure_of(errno, "writing the new file");
  // On the disk before it has the name; the move writes through as well.
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(replacement.file)));
  if (!failure.failed() && !FlushFileBuffers(handle)) failure = failure_of(errno_of(GetLastError()), SYNC_STEP);
  // Closed even when an earlier step failed, but the first failure is the one reported. The null
  // afterwards keeps abandon_replacement from closing the stream again.
  if (std::fclose(replacement.file) != 0 && !failure.failed()) failure = failure_of(errno, "writing the new file");
  replacement.file = nullptr;
  if (!failure.failed() && !MoveFileExW(wide_path(replacement.temp).c_str(), wide_path(replacement.target).c_str(),
                                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failure = failure_of(errno_of(GetLastError()), RENAME_STEP);
  }
  if (failure.failed()) {
    abandon_replacement(replacement);
    return failure;
  }
  // The temporary name is gone after the move, so a signal has nothing left to remove.
  // folder_error keeps its 0, as no folder is flushed here.
  forget_temp_file();
  return failure;
}

void abandon_replacement(Replacement& replacement) {
  // The stream is still null when begin_replacement gives up early; the file is then only deleted
  // by its name.
  if (replacement.file != nullptr) std::fclose(replacement.file);
  replacement.file = nullptr;
  DeleteFileW(wide_path(replacement.temp).c_str());
  forget_temp_file();
}
