#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "folder.h"
#include "temp_files.h"

namespace {

}  // namespace

std::string temp_file_name(unsigned number) {
  return std::string(TEMP_NEW_PREFIX) + std::to_string(getpid()) + "-" + std::to_string(number);
}

bool open_folder(const std::string& path, Folder* folder, int* error) {
  folder->path = path;
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    *error = errno;
    return false;
  }
  // The folder the user named, a link to one too; what is in it is ours to
  // make only by name, relative to it.
  folder->fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder->fd < 0) {
    *error = errno;
    return false;
  }
  return true;
}

void close_folder(Folder& folder) {
  if (folder.fd >= 0) close(folder.fd);
  folder.fd = -1;
}

std::FILE* create_temp_in(Folder& folder, unsigned number, std::string* name, int* error) {
  *name = temp_file_name(number);
  // O_EXCL and O_NOFOLLOW: a name that is there, a link most of all, is
  // never opened; only a new file of ours.
  const int fd = openat(folder.fd, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    *error = errno;
    close(fd);
    unlinkat(folder.fd, name->c_str(), 0);
  }
  return file;
}

int rename_in(Folder& folder, const std::string& temp, const std::string& name) {
  struct stat status;
  if (fstatat(folder.fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(status.st_mode)) return ELOOP;
    if (S_ISDIR(status.st_mode)) return EISDIR;
    if (!S_ISREG(status.st_mode)) return EEXIST;
  } else if (errno != ENOENT) {
    return errno;
  }
  // A link planted between the look and the rename is replaced itself,
  // never followed: the rename takes the name, not what it leads to.
  return renameat(folder.fd, temp.c_str(), folder.fd, name.c_str()) == 0 ? 0 : errno;
}

void remove_in(Folder& folder, const std::string& name) { unlinkat(folder.fd, name.c_str(), 0); }

int sync_open_folder(Folder& folder) {
  int error = fsync(folder.fd) == 0 ? 0 : errno;
  // Some file systems cannot sync a folder at all; nothing is at risk there.
  if (error == EINVAL || error == ENOTSUP) error = 0;
  return error;
}

void remove_stale_in(Folder& folder) {
  const int fd = dup(folder.fd);
  if (fd < 0) return;
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    close(fd);
    return;
  }
  std::vector<std::string> stale;
  while (struct dirent* entry = readdir(listing)) {
    if (std::strncmp(entry->d_name, TEMP_NEW_PREFIX, std::strlen(TEMP_NEW_PREFIX)) == 0) stale.push_back(entry->d_name);
  }
  closedir(listing);
  for (const std::string& name : stale) unlinkat(folder.fd, name.c_str(), 0);
}

void track_temps_in(const Folder& folder, unsigned count) { track_folder_temps(folder.fd, count); }
