#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "game_lock.h"

// The directory itself is locked, so nothing is created for the lock: it
// works in a directory that may only be read, and a killed run leaves no
// lock file. The descriptor stays open until the process ends.
LockResult lock_game_directory(const std::string& dir, bool wait) {
  static int fd = -1;
  if (fd < 0) fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LockResult::UNAVAILABLE;
  int result;
  do {
    result = flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (result != 0 && errno == EINTR);
  if (result == 0) return LockResult::TAKEN;
  return errno == EWOULDBLOCK ? LockResult::BUSY : LockResult::UNAVAILABLE;
}
