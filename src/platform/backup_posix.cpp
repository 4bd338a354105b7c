#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "backup.h"
#include "files.h"
#include "temp_files.h"

namespace {

int copy_all(int from, int to) {
  std::vector<char> block(256 * 1024);
  for (;;) {
    ssize_t got = read(from, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(to, block.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      done += put;
    }
  }
}

// Gives the finished copy its name without ever replacing an existing file.
int publish(const std::string& temp, const std::string& to) {
  if (link(temp.c_str(), to.c_str()) == 0) return 0;
  int error = errno;
  if (error == EEXIST) return error;
  // File systems without hard links (FAT, some network mounts): rename, after
  // making sure there is nothing to replace.
  struct stat status;
  if (lstat(to.c_str(), &status) == 0) return EEXIST;
  return rename(temp.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void sync_directory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

int copy_through_temp(int from, const std::string& dir, const std::string& to) {
  std::string temp = join_path(dir, std::string(TEMP_BACKUP_PREFIX) + "XXXXXX");
  int fd = create_temp_file(temp);
  if (fd < 0) return errno;

  struct stat status;
  if (fstat(from, &status) == 0) fchmod(fd, status.st_mode & 0777);
  int error = copy_all(from, fd);
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0) error = publish(temp, to);
  unlink(temp.c_str());
  forget_temp_file();
  if (error == 0) sync_directory(dir);
  return error;
}

}  // namespace

int make_backup(const std::string& from, const std::string& dir, const std::string& to) {
  int source = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (source < 0) return errno;
  struct stat status;
  if (fstat(source, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(source);
    return EINVAL;
  }
  fcntl(source, F_SETFL, fcntl(source, F_GETFL) & ~O_NONBLOCK);
  int error = copy_through_temp(source, dir, to);
  close(source);
  return error;
}
