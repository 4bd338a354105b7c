// Preloaded into the program by tests: one system call fails as it can on
// a real system (a network file system, a full disk, a terminal gone).
//   HALVMT32_FAIL        the call: fclose, fchmod, fchown, rename, tcsetattr,
//                        stat, lstat, fstat, flock, pread
//   HALVMT32_FAIL_PATH   only where the path (or the open file's) holds this
//   HALVMT32_FAIL_ERRNO  the errno it fails with (EIO by default)
//   HALVMT32_FAIL_AT     only the n-th call that matches (every one by default)
#include <dlfcn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool wanted(const char* call, const char* path) {
  const char* failing = std::getenv("HALVMT32_FAIL");
  if (failing == nullptr || std::strcmp(failing, call) != 0) return false;
  const char* part = std::getenv("HALVMT32_FAIL_PATH");
  if (part != nullptr && (path == nullptr || std::strstr(path, part) == nullptr)) return false;
  static int matched = 0;
  ++matched;
  const char* at = std::getenv("HALVMT32_FAIL_AT");
  return at == nullptr || std::atoi(at) == matched;
}

int failing_errno() {
  const char* value = std::getenv("HALVMT32_FAIL_ERRNO");
  return value != nullptr ? std::atoi(value) : EIO;
}

// The path of an open descriptor, or null.
const char* path_of(int fd) {
  static char target[4096];
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0) return nullptr;
  target[length] = '\0';
  return target;
}

template <typename Call>
Call real(const char* name) {
  return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

int fail() {
  errno = failing_errno();
  return -1;
}

}  // namespace

extern "C" {

// The file is closed either way, as a close that fails on a network file
// system closes it too.
int fclose(std::FILE* file) {
  const bool failing = wanted("fclose", path_of(fileno(file)));
  int result = real<int (*)(std::FILE*)>("fclose")(file);
  if (!failing) return result;
  errno = failing_errno();
  return EOF;
}

int fchmod(int fd, mode_t mode) {
  return wanted("fchmod", path_of(fd)) ? fail() : real<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
  return wanted("fchown", path_of(fd)) ? fail() : real<int (*)(int, uid_t, gid_t)>("fchown")(fd, owner, group);
}

int rename(const char* from, const char* to) {
  return wanted("rename", to) ? fail() : real<int (*)(const char*, const char*)>("rename")(from, to);
}

int tcsetattr(int fd, int when, const struct termios* mode) {
  return wanted("tcsetattr", nullptr) ? fail()
                                       : real<int (*)(int, int, const struct termios*)>("tcsetattr")(fd, when, mode);
}

int stat(const char* path, struct stat* status) {
  return wanted("stat", path) ? fail() : real<int (*)(const char*, struct stat*)>("stat")(path, status);
}

int lstat(const char* path, struct stat* status) {
  return wanted("lstat", path) ? fail() : real<int (*)(const char*, struct stat*)>("lstat")(path, status);
}

int fstat(int fd, struct stat* status) {
  return wanted("fstat", path_of(fd)) ? fail() : real<int (*)(int, struct stat*)>("fstat")(fd, status);
}

int flock(int fd, int operation) {
  return wanted("flock", path_of(fd)) ? fail() : real<int (*)(int, int)>("flock")(fd, operation);
}

ssize_t pread(int fd, void* into, size_t count, off_t offset) {
  return wanted("pread", path_of(fd)) ? fail()
                                      : real<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, into, count, offset);
}

ssize_t pread64(int fd, void* into, size_t count, off_t offset) {
  return wanted("pread", path_of(fd)) ? fail()
                                      : real<ssize_t (*)(int, void*, size_t, off_t)>("pread64")(fd, into, count, offset);
}

}  // extern "C"
