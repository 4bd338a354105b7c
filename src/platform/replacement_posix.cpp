#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "files.h"
#include "replacement.h"
#include "temp_files.h"

namespace {

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Where `path` is a symbolic link, the file that it leads to is replaced,
// never the link itself (and so never a SOUND.OLD that it might name).
int resolve_target(const std::string& path, std::string* target) {
  struct stat name;
  if (lstat(path.c_str(), &name) != 0) {
    if (errno != ENOENT) return errno;
    *target = path;
    return 0;
  }
  if (!S_ISLNK(name.st_mode)) {
    *target = path;
    return 0;
  }
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return errno;
  *target = resolved;
  std::free(resolved);
  return 0;
}

// The new name on the disk too. Some file systems cannot sync a folder at
// all; nothing is at risk there.
int sync_folder(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = fsync(fd) == 0 ? 0 : errno;
  if (error == EINVAL || error == ENOTSUP) error = 0;
  close(fd);
  return error;
}

mode_t default_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string replacement_folder(const std::string& path) {
  std::string target;
  return directory_of(resolve_target(path, &target) == 0 ? target : path);
}

Failure begin_replacement(const std::string& path, Replacement* replacement) {
  int error = resolve_target(path, &replacement->target);
  if (error != 0) return failure_of(error, "following the link SOUND.TRE");
  const std::string& target = replacement->target;
  struct stat status;
  bool exists = stat(target.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) return failure_of(errno, "looking at SOUND.TRE");
  if (exists) {
    if (!S_ISREG(status.st_mode)) return failure_of(S_ISDIR(status.st_mode) ? EISDIR : EINVAL, "looking at SOUND.TRE");
    // The old file is not written, only replaced; but one that may not be
    // written must not be replaced either.
    int probe = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) return failure_of(errno, "opening SOUND.TRE for writing");
    close(probe);
  }

  replacement->temp = join_path(directory_of(target), std::string(TEMP_NEW_PREFIX) + "XXXXXX");
  int fd = create_temp_file(replacement->temp);
  if (fd < 0) return failure_of(errno, "creating the new file beside it");
  Failure failure;
  if (fchmod(fd, exists ? status.st_mode & 07777 : default_mode()) != 0) {
    failure = failure_of(errno, "giving the new file SOUND.TRE's permissions");
  }
  // Keeps the owner when root converts a user's game; refused to anyone
  // else, who owns the new file already.
  if (!failure.failed() && exists && fchown(fd, status.st_uid, status.st_gid) != 0 && errno != EPERM) {
    failure = failure_of(errno, "giving the new file SOUND.TRE's owner");
  }
  if (!failure.failed()) {
    replacement->file = fdopen(fd, "wb");
    if (replacement->file == nullptr) failure = failure_of(errno, "creating the new file beside it");
  }
  if (failure.failed()) {
    if (replacement->file == nullptr) close(fd);
    abandon_replacement(*replacement);
  }
  return failure;
}

Failure finish_replacement(Replacement& replacement) {
  Failure failure;
  if (std::fflush(replacement.file) != 0) failure = failure_of(errno, "writing the new file");
  // On the disk before it has the name: after a power cut the name holds
  // the old file or the whole new one, never an empty or partial file.
  if (!failure.failed() && fsync(fileno(replacement.file)) != 0) failure = failure_of(errno, SYNC_STEP);
  if (std::fclose(replacement.file) != 0 && !failure.failed()) failure = failure_of(errno, "writing the new file");
  replacement.file = nullptr;
  if (!failure.failed() && rename(replacement.temp.c_str(), replacement.target.c_str()) != 0) {
    failure = failure_of(errno, RENAME_STEP);
  }
  if (failure.failed()) {
    abandon_replacement(replacement);
    return failure;
  }
  forget_temp_file();
  replacement.folder_error = sync_folder(directory_of(replacement.target));
  return failure;
}

void abandon_replacement(Replacement& replacement) {
  if (replacement.file != nullptr) std::fclose(replacement.file);
  replacement.file = nullptr;
  unlink(replacement.temp.c_str());
  forget_temp_file();
}
