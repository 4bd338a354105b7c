#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <vector>

#include "files.h"
#include "temp_files.h"

namespace {

const int TERMINATING[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

std::string tracked;
const char* volatile tracked_path = nullptr;
volatile int tracked_dir = -1;
volatile unsigned tracked_count = 0;

// The digits of `value` at `name` + used; returns the new length.
size_t put_digits(char* name, size_t used, size_t size, unsigned long value) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0 && used + 1 < size) name[used++] = digits[--count];
  return used;
}

// The name of temporary file `number` of this process, as create_temp_in
// makes it, put together with nothing that a signal handler may not call.
void folder_temp_name(char* name, size_t size, long pid, unsigned number) {
  size_t used = 0;
  for (const char* p = TEMP_NEW_PREFIX; *p != '\0' && used + 1 < size; ++p) name[used++] = *p;
  used = put_digits(name, used, size, static_cast<unsigned long>(pid));
  if (used + 1 < size) name[used++] = '-';
  used = put_digits(name, used, size, number);
  name[used] = '\0';
}

void remove_and_reraise(int signal_number) {
  const char* path = tracked_path;
  if (path != nullptr) unlink(path);
  const int dir = tracked_dir;
  const long pid = static_cast<long>(getpid());
  for (unsigned k = 0; dir >= 0 && k < tracked_count; ++k) {
    char name[64];
    folder_temp_name(name, sizeof name, pid, k);
    unlinkat(dir, name, 0);
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

bool starts_with(const char* name, const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

// False with errno set where a handler cannot be installed: a run that
// could not clean up after an interrupt makes no temporary file.
bool install_cleaning() {
  static bool installed = false;
  if (installed) return true;
  struct sigaction cleaning = {};
  cleaning.sa_handler = remove_and_reraise;
  sigemptyset(&cleaning.sa_mask);
  for (int signal_number : TERMINATING) {
    struct sigaction previous;
    if (sigaction(signal_number, nullptr, &previous) != 0) return false;
    // A signal that the caller ignores (nohup) stays ignored.
    if (previous.sa_handler == SIG_IGN) continue;
    if (sigaction(signal_number, &cleaning, nullptr) != 0) return false;
  }
  // Set only after the whole loop, so an attempt that failed halfway is made again at the next
  // call.
  installed = true;
  return true;
}

void track(const std::string& path) {
  // Null while the string changes, because the assignment may overwrite or free the characters
  // that the pointer led to.
  tracked_path = nullptr;
  tracked = path;
  tracked_path = tracked.c_str();
}

}  // namespace

void track_temp_file(const std::string& path) {
  install_cleaning();
  track(path);
}

int create_temp_file(std::string& path) {
  if (!install_cleaning()) return -1;
  sigset_t terminating, previous;
  sigemptyset(&terminating);
  for (int signal_number : TERMINATING) sigaddset(&terminating, signal_number);
  if (sigprocmask(SIG_BLOCK, &terminating, &previous) != 0) return -1;
  int fd = mkstemp(&path[0]);
  // Saved because the calls below may change errno, and the caller needs mkstemp's.
  int error = errno;
  if (fd >= 0) track(path);
  // Unblocking the signals it blocked cannot fail: the set is valid.
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return fd;
}

void forget_temp_file() { tracked_path = nullptr; }

void track_folder_temps(int dir_fd, unsigned count) {
  install_cleaning();
  tracked_count = 0;
  tracked_dir = dir_fd;
  tracked_count = count;
}

void remove_stale_temp_files(const std::string& dir) {
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return;
  // Names are gathered first and removed once the listing is closed, so that the deletions do not
  // disturb readdir.
  std::vector<std::string> stale;
  while (struct dirent* entry = readdir(listing)) {
    if (starts_with(entry->d_name, TEMP_BACKUP_PREFIX) || starts_with(entry->d_name, TEMP_NEW_PREFIX)) {
      stale.push_back(join_path(dir, entry->d_name));
    }
  }
  closedir(listing);
  for (const std::string& path : stale) unlink(path.c_str());
}
