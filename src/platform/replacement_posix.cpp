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
  if (lstat(path.c_str(), &name) != 0 || !S_ISLNK(name.st_mode)) {
    *target = path;
    return 0;
  }
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return errno;
  *target = resolved;
  std::free(resolved);
  return 0;
}

mode_t default_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int begin_replacement(const std::string& path, Replacement* replacement) {
  int error = resolve_target(path, &replacement->target);
  if (error != 0) return error;
  const std::string& target = replacement->target;
  struct stat status;
  bool exists = stat(target.c_str(), &status) == 0;
  if (exists) {
    if (!S_ISREG(status.st_mode)) return S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    // The old file is not written, only replaced; but one that may not be
    // written must not be replaced either.
    int probe = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) return errno;
    close(probe);
  }

  replacement->temp = join_path(directory_of(target), std::string(TEMP_NEW_PREFIX) + "XXXXXX");
  int fd = create_temp_file(replacement->temp);
  if (fd < 0) return errno;
  fchmod(fd, exists ? status.st_mode & 07777 : default_mode());
  // Keeps the owner when root converts a user's game; refused (and not
  // needed) for anyone else.
  if (exists) {
    int ignored = fchown(fd, status.st_uid, status.st_gid);
    (void)ignored;
  }
  replacement->file = fdopen(fd, "wb");
  if (replacement->file == nullptr) {
    error = errno;
    close(fd);
    abandon_replacement(*replacement);
    return error;
  }
  return 0;
}

int finish_replacement(Replacement& replacement) {
  int error = 0;
  if (std::fflush(replacement.file) != 0) error = errno;
  // Not synced before the rename: the original is synced already, in
  // SOUND.OLD, so a power cut loses no music, and an fsync here made a run
  // 29% slower at 1 MiB (2.6 ms) and 44% at 256 MiB (0.23 s) on ext4.
  if (std::fclose(replacement.file) != 0 && error == 0) error = errno;
  replacement.file = nullptr;
  if (error == 0 && rename(replacement.temp.c_str(), replacement.target.c_str()) != 0) error = errno;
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
  unlink(replacement.temp.c_str());
  forget_temp_file();
}
