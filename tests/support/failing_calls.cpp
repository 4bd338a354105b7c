// Preloaded into the program by tests: one system call fails as it can on
// a real system (a network file system, a full disk, a terminal gone), and
// the calls that make a file durable are written down in their order.
//   HALVMT32_FAIL        the call: fclose, fchmod, fchown, rename, tcsetattr,
//                        stat, lstat, fstat, flock, pread, read, fsync, open,
//                        openat, fcntl, renameat, fstatat, write, mkdir, unlinkat
//   HALVMT32_FAIL_PATH   only where the path (or the open file's) holds this
//   HALVMT32_FAIL_ERRNO  the errno it fails with (EIO by default)
//   HALVMT32_FAIL_AT     only the n-th call that matches (every one by default)
//   HALVMT32_CALLS       a file that gets a line for each fsync, fdatasync and
//                        rename ("fsync PATH", "rename FROM TO") and for the
//                        call failed ("failed CALL PATH")
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdarg>

namespace {

// One line onto the calls' log, written with the calls that no test fails.
void note(const char* what, const char* first, const char* second = nullptr) {
  const char* log = std::getenv("HALVMT32_CALLS");
  if (log == nullptr) return;
  char line[8300];
  const int length = std::snprintf(line, sizeof line, "%s %s%s%s\n", what, first != nullptr ? first : "?",
                                   second != nullptr ? " " : "", second != nullptr ? second : "");
  // The shim's own calls go to the system's, never through the ones failed here.
  using Open = int (*)(const char*, int, ...);
  using Write = ssize_t (*)(int, const void*, size_t);
  const int fd = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"))(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (length > 0) {
    (void)!reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"))(fd, line, static_cast<size_t>(std::min<int>(length, sizeof line - 1)));
  }
  close(fd);
}

bool is_failing(const char* call) {
  const char* failing = std::getenv("HALVMT32_FAIL");
  return failing != nullptr && std::strcmp(failing, call) == 0;
}

bool wanted(const char* call, const char* path) {
  if (!is_failing(call)) return false;
  const char* part = std::getenv("HALVMT32_FAIL_PATH");
  if (part != nullptr && (path == nullptr || std::strstr(path, part) == nullptr)) return false;
  static int matched = 0;
  ++matched;
  const char* at = std::getenv("HALVMT32_FAIL_AT");
  if (at != nullptr && std::atoi(at) != matched) return false;
  note("failed", call, path);
  return true;
}

int failing_errno() {
  const char* value = std::getenv("HALVMT32_FAIL_ERRNO");
  return value != nullptr ? std::atoi(value) : EIO;
}

// The path of an open descriptor, or null.
const char* path_of(int fd);

// For the calls made by the thousand (read), the path is looked up only
// where that call is the one to fail.
bool wanted_fd(const char* call, int fd) { return is_failing(call) && wanted(call, path_of(fd)); }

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

// The mode an open passes on: there only where it may create the file.
mode_t mode_of(int flags, std::va_list args) {
  return (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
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
  if (wanted("rename", to)) return fail();
  note("rename", from, to);
  return real<int (*)(const char*, const char*)>("rename")(from, to);
}

int fsync(int fd) {
  if (wanted("fsync", path_of(fd))) return fail();
  note("fsync", path_of(fd));
  return real<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
  if (wanted("fsync", path_of(fd))) return fail();
  note("fdatasync", path_of(fd));
  return real<int (*)(int)>("fdatasync")(fd);
}

ssize_t read(int fd, void* into, size_t count) {
  return wanted_fd("read", fd) ? fail() : real<ssize_t (*)(int, void*, size_t)>("read")(fd, into, count);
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

int open(const char* path, int flags, ...) {
  std::va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return wanted("open", path) ? fail() : real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  std::va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return wanted("open", path) ? fail() : real<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  std::va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return wanted("openat", path) ? fail() : real<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, mode);
}

int fcntl(int fd, int command, ...) {
  std::va_list args;
  va_start(args, command);
  const long argument = va_arg(args, long);
  va_end(args);
  return wanted("fcntl", path_of(fd)) ? fail() : real<int (*)(int, int, ...)>("fcntl")(fd, command, argument);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  if (wanted("renameat", to)) return fail();
  note("rename", from, to);
  return real<int (*)(int, const char*, int, const char*)>("renameat")(from_dir, from, to_dir, to);
}

int fstatat(int dir, const char* path, struct stat* status, int flags) {
  return wanted("fstatat", path) ? fail()
                                 : real<int (*)(int, const char*, struct stat*, int)>("fstatat")(dir, path, status, flags);
}

ssize_t write(int fd, const void* data, size_t count) {
  return wanted_fd("write", fd) ? fail() : real<ssize_t (*)(int, const void*, size_t)>("write")(fd, data, count);
}

int mkdir(const char* path, mode_t mode) {
  return wanted("mkdir", path) ? fail() : real<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}

int unlinkat(int dir, const char* path, int flags) {
  return wanted("unlinkat", path) ? fail() : real<int (*)(int, const char*, int)>("unlinkat")(dir, path, flags);
}

}  // extern "C"
