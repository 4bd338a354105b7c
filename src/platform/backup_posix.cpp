#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "backup.h"
#include "files.h"
#include "temp_files.h"

namespace {

// The copy, block by block, the way cp does it: each read and write checked.
Failure copy_all(int from, int to) {
  std::vector<char> block(256 * 1024);
  for (;;) {
    ssize_t got = read(from, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failure_of(errno, "reading SOUND.TRE");
    if (got == 0) return {};
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(to, block.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return failure_of(errno, "writing the copy");
      done += put;
    }
  }
}

// Gives the finished copy its name without ever replacing an existing file:
// EEXIST where one is there, made meanwhile by another run (runs that
// cannot take turns, on a file system without locks).
int give_name(const std::string& temp, const std::string& to) {
  if (link(temp.c_str(), to.c_str()) == 0) return 0;
  int error = errno;
  if (error == EEXIST) return error;
  // File systems without hard links (FAT, some network mounts): rename, after
  // making sure there is nothing to replace.
  struct stat status;
  if (lstat(to.c_str(), &status) == 0) return EEXIST;
  return rename(temp.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The new name is on the disk only once its folder is.
int sync_directory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = fsync(fd) == 0 ? 0 : errno;
  // Some file systems cannot sync a folder at all; nothing is at risk there.
  if (error == EINVAL || error == ENOTSUP) error = 0;
  close(fd);
  return error;
}

Failure copy_through_temp(int from, const struct stat& original, const std::string& dir, const std::string& to) {
  std::string temp = join_path(dir, std::string(TEMP_BACKUP_PREFIX) + "XXXXXX");
  int fd = create_temp_file(temp);
  if (fd < 0) return failure_of(errno, "creating the copy");

  Failure failure;
  if (fchmod(fd, original.st_mode & 0777) != 0) failure = failure_of(errno, "giving the copy SOUND.TRE's permissions");
  if (!failure.failed()) failure = copy_all(from, fd);
  if (!failure.failed() && fsync(fd) != 0) failure = failure_of(errno, "flushing the copy to the disk");
  if (close(fd) != 0 && !failure.failed()) failure = failure_of(errno, "closing the copy");
  if (!failure.failed()) failure = failure_of(give_name(temp, to), "giving the copy its name");
  unlink(temp.c_str());
  forget_temp_file();
  if (failure.failed()) return failure;
  // A backup that a power cut may take away again is no backup: the name
  // goes, and the run stops as it does without one.
  failure = failure_of(sync_directory(dir), "flushing the game folder to the disk");
  if (failure.failed()) unlink(to.c_str());
  return failure;
}

}  // namespace

Failure check_backup_folder(const std::string& dir) {
  std::string temp = join_path(dir, std::string(TEMP_BACKUP_PREFIX) + "XXXXXX");
  int fd = create_temp_file(temp);
  if (fd < 0) return failure_of(errno, "creating the copy");
  close(fd);
  unlink(temp.c_str());
  forget_temp_file();
  return {};
}

Failure make_backup(const std::string& from, const std::string& dir, const std::string& to) {
  int source = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (source < 0) return failure_of(errno, "opening SOUND.TRE");
  struct stat status;
  if (fstat(source, &status) != 0) {
    Failure failure = failure_of(errno, "looking at SOUND.TRE");
    close(source);
    return failure;
  }
  if (!S_ISREG(status.st_mode)) {
    close(source);
    return failure_of(S_ISDIR(status.st_mode) ? EISDIR : EINVAL, "opening SOUND.TRE");
  }
  Failure failure;
  if (fcntl(source, F_SETFL, fcntl(source, F_GETFL) & ~O_NONBLOCK) != 0) {
    failure = failure_of(errno, "opening SOUND.TRE");
  } else {
    failure = copy_through_temp(source, status, dir, to);
  }
  close(source);
  return failure;
}
