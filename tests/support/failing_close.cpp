// Preloaded into the program by a test: the close of the new SOUND.TRE
// (its temporary name) fails as it can on a network file system.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern "C" int fclose(std::FILE* file) {
  using Close = int (*)(std::FILE*);
  static Close real_fclose = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "fclose"));
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(file));
  char target[4096];
  ssize_t length = readlink(link, target, sizeof target - 1);
  bool failing = false;
  if (length > 0) {
    target[length] = '\0';
    failing = std::strstr(target, "/.halvmt32-new-") != nullptr;
  }
  int result = real_fclose(file);
  if (!failing) return result;
  errno = EIO;
  return EOF;
}
