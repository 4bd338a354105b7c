#include <windows.h>
#include <io.h>

#include <cerrno>

#include "files.h"
#include "open_files.h"
#include "wide_path_win32.h"

namespace {

// A path that is absent or cannot be queried counts as no directory, so that the open that follows
// reports the reason.
bool is_directory(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::FILE* open_not_directory(const std::string& path, const wchar_t* mode, int* error) {
  std::wstring wide = wide_path(path);
  // _wfopen refuses a folder with EACCES, so EISDIR has to be found out beforehand.
  if (is_directory(wide)) {
    *error = EISDIR;
    return nullptr;
  }
  std::FILE* file = _wfopen(wide.c_str(), mode);
  if (file == nullptr) *error = errno;
  return file;
}

}  // namespace

// The file system is case-blind already; ask it for the name as stored.
std::string find_entry(const std::string& dir, const std::string& name) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wide_path(join_path(dir, name)).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return name;
  FindClose(search);
  // cFileName is the last part of the path only, without dir.
  return utf8_of(found.cFileName);
}

std::vector<std::string> list_folders(const std::string& dir) {
  std::vector<std::string> folders;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wide_path(join_path(dir, "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return folders;
  do {
    const std::string name = utf8_of(found.cFileName);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && name != "." && name != "..") folders.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return folders;
}

std::vector<std::string> find_entries(const std::string& dir, const std::vector<std::string>& names) {
  std::vector<std::string> found;
  // One search per name, so found[i] belongs to names[i].
  for (const std::string& name : names) found.push_back(find_entry(dir, name));
  return found;
}

std::FILE* open_for_reading(const std::string& path, int* error) {
  std::FILE* file = open_not_directory(path, L"rb", error);
  if (file == nullptr) return nullptr;
  // Only a file on a disk: not a device such as CON or a named pipe.
  if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK) {
    // hold_file has not had the stream yet, so it is closed here.
    std::fclose(file);
    *error = NOT_A_REGULAR_FILE;
    return nullptr;
  }
  hold_file(file);
  return file;
}

bool identify_stream(std::FILE* file, FileIdentity* identity, int* error) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), &information)) {
    *error = errno_of(GetLastError());
    return false;
  }
  identity->volume = information.dwVolumeSerialNumber;
  // Widened before the shift, which a 32-bit value could not take: high 1 and low 5 give
  // 4294967301.
  identity->index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  identity->size = (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  // The structure has no separate change time, so both fields take the last write time, in units
  // of 100 ns.
  identity->modified = identity->changed = (static_cast<uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
                                           information.ftLastWriteTime.dwLowDateTime;
  return true;
}

bool make_directory(const std::string& path, int* error) {
  const std::wstring wide = wide_path(path);
  if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
  // Fetched at once, before is_directory makes another system call that could replace it.
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS) {
    if (is_directory(wide)) return true;
    *error = ENOTDIR;
    return false;
  }
  *error = code == ERROR_PATH_NOT_FOUND ? ENOENT : code == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return false;
}

bool is_symbolic_link(const std::string& path, bool* is_link) {
  DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  *is_link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return true;
}

bool stream_length(std::FILE* file, uint64_t* length, int* error) {
  __int64 size = _filelengthi64(_fileno(file));
  if (size < 0) {
    *error = errno;
    return false;
  }
  *length = static_cast<uint64_t>(size);
  return true;
}

// ReadFile at an offset moves the file pointer of the handle it is given,
// which the stream reads by: a handle of its own for each such read.
size_t read_file_at(std::FILE* file, uint64_t offset, uint8_t* into, size_t count, int* error) {
  HANDLE own = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  // Sharing all three kinds of access lets this handle open beside others that already read, write
  // or delete.
  HANDLE second = ReOpenFile(own, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (second == INVALID_HANDLE_VALUE) {
    *error = errno_of(GetLastError());
    return 0;
  }
  size_t done = 0;
  while (done < count) {
    const uint64_t where = offset + done;
    // The offset travels in two halves: 4 GiB + 16 becomes Offset 16 and OffsetHigh 1.
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(where);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    const size_t left = count - done;
    DWORD got = 0;
    // The length is a DWORD, in which 4 GiB would become 0, so one call asks for 1 GiB at most and
    // the loop does the rest.
    if (!ReadFile(second, into + done, static_cast<DWORD>(left < (1u << 30) ? left : (1u << 30)), &got, &at)) {
      DWORD failure = GetLastError();
      // A read that starts at or past the end fails with this code; it is a normal end, and the
      // bytes so far are kept.
      if (failure == ERROR_HANDLE_EOF) break;
      *error = errno_of(failure);
      // A failed read returns 0 whatever came before; leaving by break still closes the second
      // handle.
      done = 0;
      break;
    }
    if (got == 0) break;
    done += got;
  }
  CloseHandle(second);
  return done;
}

size_t read_file(std::FILE* file, uint8_t* into, size_t count, int* error) {
  size_t done = 0;
  while (done < count) {
    // Cleared so that an old errno is not taken for this read's; if fread sets none, EIO stands
    // in.
    errno = 0;
    const size_t got = std::fread(into + done, 1, count - done, file);
    done += got;
    // A short read only goes round again; a read of nothing ends the loop, and ferror tells a
    // failure from the end of the file.
    if (got == 0) {
      if (std::ferror(file)) *error = errno != 0 ? errno : EIO;
      break;
    }
  }
  return done;
}
