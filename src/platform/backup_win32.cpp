/*
 * Copies the archive into a temporary file in the target folder, flushes it, and only then moves
 * it to its final name, so a failure at any step before the move leaves no file under that name.
 * make_backup opens and checks the source, then swaps in its own signal handlers for the length of
 * the copy. The handler shares one flag with the copy loop, which turns it into an ordinary
 * failure so that the cleanup still runs.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "backup.h"
#include "files.h"
#include "temp_files.h"
#include "wide_path_win32.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

// Ctrl-C and Ctrl-Break arrive on a thread of their own: the copy notices
// between blocks, removes its temporary file and dies of the signal then.
void note_interrupt(int signal_number) {
  interrupted = signal_number;
  // The C runtime sets a signal back to its default action before it calls the handler, so without
  // this a second Ctrl-C would end the process and leave the temporary file behind.
  std::signal(signal_number, note_interrupt);
}

int create_temp(const std::string& dir, std::string* temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = join_path(dir, TEMP_BACKUP_PREFIX + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt));
    int fd = _wopen(wide_path(*temp).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    // Only a name already taken is worth another attempt; any other error would recur, and goes
    // back with errno intact.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

Failure copy_all(int from, int to) {
  std::vector<char> block(256 * 1024);
  for (;;) {
    if (interrupted != 0) return failure_of(EINTR, "writing the copy");
    int got = _read(from, block.data(), static_cast<unsigned>(block.size()));
    if (got < 0) return failure_of(errno, "reading SOUND.TRE");
    if (got == 0) return {};
    // A write may take less than it was given: if 100,000 of 262,144 bytes go, the next starts at
    // offset 100,000 with 162,144 left.
    for (int done = 0; done < got;) {
      int put = _write(to, block.data() + done, static_cast<unsigned>(got - done));
      if (put < 0) return failure_of(errno, "writing the copy");
      done += put;
    }
  }
}

// Gives the finished copy its name; MoveFileExW without REPLACE_EXISTING
// never replaces a file that is there already: EEXIST where one is, made
// meanwhile by another run.
int publish(const std::string& temp, const std::string& to) {
  if (MoveFileExW(wide_path(temp).c_str(), wide_path(to).c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
  return errno_of(GetLastError());
}

Failure copy_through_temp(int from, const std::string& dir, const std::string& to) {
  std::string temp;
  int fd = create_temp(dir, &temp);
  if (fd < 0) return failure_of(errno, "creating the copy");
  Failure failure = copy_all(from, fd);
  // The data must reach the disk before the move, or the final name could outlive a power cut
  // without its contents.
  if (!failure.failed() && _commit(fd) != 0) failure = failure_of(errno, "flushing the copy to the disk");
  if (_close(fd) != 0 && !failure.failed()) failure = failure_of(errno, "closing the copy");
  if (!failure.failed()) failure = failure_of(publish(temp, to), "giving the copy its name");
  DeleteFileW(wide_path(temp).c_str());  // where it got no name
  return failure;
}

}  // namespace

Failure check_backup_folder(const std::string& dir) {
  std::string temp;
  int fd = create_temp(dir, &temp);
  if (fd < 0) return failure_of(errno, "creating the copy");
  _close(fd);
  DeleteFileW(wide_path(temp).c_str());
  return {};
}

Failure make_backup(const std::string& from, const std::string& dir, const std::string& to) {
  int source = _wopen(wide_path(from).c_str(), _O_RDONLY | _O_BINARY);
  if (source < 0) return failure_of(errno, "opening SOUND.TRE");
  struct _stat64 status;
  if (_fstat64(source, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
    _close(source);
    return failure_of(EINVAL, "opening SOUND.TRE");
  }
  interrupted = 0;
  auto previous_int = std::signal(SIGINT, note_interrupt);
  auto previous_break = std::signal(SIGBREAK, note_interrupt);
  Failure failure = copy_through_temp(source, dir, to);
  std::signal(SIGINT, previous_int);
  std::signal(SIGBREAK, previous_break);
  _close(source);
  // Raised only now, with the earlier handlers back and the files closed, so the signal acts as it
  // would have without the copy. One that comes after the last block was checked does not undo the
  // finished backup.
  if (interrupted != 0) std::raise(interrupted);
  return failure;
}
