#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "game_lock.h"

namespace {

struct Held {
  dev_t device;
  ino_t inode;
};

}  // namespace

// The folder itself is locked, so nothing is created for the lock: it
// works in a folder that may only be read, and a killed run leaves no lock
// file. The descriptor stays open until the process ends. A folder that
// this run holds already (under another name) is not locked again, which
// would wait for itself.
LockResult lock_folder(const std::string& dir, bool wait, int* error) {
  static std::vector<Held> held;
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) {
    *error = errno;
    if (fd >= 0) close(fd);
    return LockResult::UNAVAILABLE;
  }
  for (const Held& lock : held) {
    if (lock.device == status.st_dev && lock.inode == status.st_ino) {
      close(fd);
      return LockResult::TAKEN;
    }
  }
  int result;
  do {
    result = flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    held.push_back({status.st_dev, status.st_ino});
    return LockResult::TAKEN;
  }
  *error = errno;
  close(fd);
  return *error == EWOULDBLOCK ? LockResult::BUSY : LockResult::UNAVAILABLE;
}
