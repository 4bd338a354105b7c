/*
 * Makes, renames and removes an export folder's files by path: each operation joins the path kept
 * by open_folder with a name, so no folder handle stays open and close_folder has nothing to
 * release. A new file is written under its temporary name from create_temp_in, then rename_in
 * gives it its final one. Failures come back as errno values.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <vector>

#include "files.h"
#include "folder.h"
#include "temp_files.h"
#include "wide_path_win32.h"

namespace {

}  // namespace

std::string temp_file_name(unsigned number) {
  // File 2 of process 4120 is TEMP_NEW_PREFIX followed by 4120-2; the interrupt cleanup expects
  // this same form.
  return std::string(TEMP_NEW_PREFIX) + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(number);
}

bool open_folder(const std::string& path, Folder* folder, int* error) {
  folder->path = path;
  return make_directory(path, error);
}

void close_folder(Folder&) {}

std::FILE* create_temp_in(Folder& folder, unsigned number, std::string* name, int* error) {
  *name = temp_file_name(number);
  // CREATE_NEW: a name that is there, a link too, is never opened.
  HANDLE handle = CreateFileW(wide_path(join_path(folder.path, *name)).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = errno_of(GetLastError());
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  std::FILE* file = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
  if (file == nullptr) {
    *error = EIO;
    // Once _open_osfhandle succeeds the descriptor owns the handle, so _close releases both;
    // CloseHandle is for a handle that got no descriptor.
    if (fd >= 0) {
      _close(fd);
    } else {
      CloseHandle(handle);
    }
    remove_in(folder, *name);
  }
  return file;
}

int rename_in(Folder& folder, const std::string& temp, const std::string& name) {
  const std::wstring target = wide_path(join_path(folder.path, name));
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // The attributes are the link's own, and a link to a folder can carry both bits: tested first,
    // it gives ELOOP, not EISDIR.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return ELOOP;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
  }
  if (MoveFileExW(wide_path(join_path(folder.path, temp)).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
  return errno_of(GetLastError());
}

void remove_in(Folder& folder, const std::string& name) { DeleteFileW(wide_path(join_path(folder.path, name)).c_str()); }

// Windows has no flush of a folder's names; each file is whole under its
// name or not there.
int sync_open_folder(Folder&) { return 0; }

void remove_stale_in(Folder& folder) { remove_stale_temp_files(folder.path); }

void track_temps_in(const Folder& folder, unsigned count) { track_folder_temps(folder.path, count); }
