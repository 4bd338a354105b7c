#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "console.h"

namespace {

const int INTERRUPTS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr int INTERRUPT_COUNT = sizeof INTERRUPTS / sizeof INTERRUPTS[0];
constexpr unsigned char ESCAPE = 0x1B;

struct termios saved_mode;
struct termios raw_mode;

// The user's terminal must come back as it was, also when the prompt is
// interrupted: restore it, then die of the same signal.
void restore_and_reraise(int signal_number) {
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Ctrl-Z: the shell gets its terminal back as it was while the program is
// stopped, and the prompt gets its raw mode back when it is continued.
void stop_with_terminal_restored(int signal_number) {
  int saved_errno = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  std::signal(signal_number, SIG_DFL);
  // The signal is blocked while its handler runs: let the stop through now.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signal_number);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  std::raise(signal_number);
  // Here the program runs again.
  std::signal(signal_number, stop_with_terminal_restored);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode);
  errno = saved_errno;
}

// A stop that cannot be caught (SIGSTOP) leaves the terminal to the shell,
// which may put it back in line mode: take raw mode again on continuing.
void continue_raw(int) {
  int saved_errno = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode);
  errno = saved_errno;
}

ssize_t read_retrying(int fd, unsigned char* buffer, size_t size) {
  ssize_t got;
  do {
    got = read(fd, buffer, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

int read_plain_byte() {
  unsigned char byte;
  return read_retrying(STDIN_FILENO, &byte, 1) == 1 ? byte : -1;
}

// A function or cursor key sends an escape sequence; what is left of it
// would otherwise spill into the shell after the program ends.
void discard_rest_of_key(struct termios mode) {
  mode.c_cc[VMIN] = 0;
  mode.c_cc[VTIME] = 1;  // tenths of a second
  // Without the timeout the read would wait for another key.
  if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) return;
  unsigned char rest[32];
  for (int round = 0; round < 8 && read_retrying(STDIN_FILENO, rest, sizeof rest) > 0; ++round) {
  }
}

bool install(int signal_number, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  return sigaction(signal_number, &action, previous) == 0;
}

// The handlers that give the terminal back on an interrupt or a stop, and
// the ones they replaced.
struct Handlers {
  struct sigaction interrupts[INTERRUPT_COUNT];
  struct sigaction stop, resume;
  int installed = 0;  // of INTERRUPT_COUNT + 2, in the order below
};

bool install_all(Handlers& handlers) {
  for (int i = 0; i < INTERRUPT_COUNT; ++i) {
    if (!install(INTERRUPTS[i], restore_and_reraise, &handlers.interrupts[i])) return false;
    ++handlers.installed;
  }
  if (!install(SIGTSTP, stop_with_terminal_restored, &handlers.stop)) return false;
  ++handlers.installed;
  if (!install(SIGCONT, continue_raw, &handlers.resume)) return false;
  ++handlers.installed;
  return true;
}

// Putting back handlers that were installed cannot fail. The stop's go
// first, so that a continue after the terminal's settings are back cannot
// take raw mode again; the interrupts' last, so that an interrupt until
// then still gives the terminal back.
void restore_stop_handlers(const Handlers& handlers) {
  if (handlers.installed > INTERRUPT_COUNT + 1) sigaction(SIGCONT, &handlers.resume, nullptr);
  if (handlers.installed > INTERRUPT_COUNT) sigaction(SIGTSTP, &handlers.stop, nullptr);
}

void restore_interrupt_handlers(const Handlers& handlers) {
  for (int i = 0; i < INTERRUPT_COUNT && i < handlers.installed; ++i) {
    sigaction(INTERRUPTS[i], &handlers.interrupts[i], nullptr);
  }
}

}  // namespace

void console_start() {
  std::signal(SIGPIPE, SIG_IGN);
  // A file size limit then fails the write that passes it (EFBIG), which
  // the run reports as a full disk, instead of killing the run.
  std::signal(SIGXFSZ, SIG_IGN);
  // The messages are buffered already: through stdio's own buffer each
  // 64 KiB piece of the log took three writes.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

// A terminal outlives the program.
void wait_before_closing() {}

KeyAnswer read_key() {
  console_flush();
  if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &saved_mode) != 0) return {read_plain_byte(), 0};
  // Raw mode only where an interrupt or a stop can give the terminal back;
  // otherwise the key is read in line mode, which needs Enter.
  Handlers handlers;
  raw_mode = saved_mode;
  raw_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw_mode.c_cc[VMIN] = 1;
  raw_mode.c_cc[VTIME] = 0;
  // TCSANOW, not TCSAFLUSH: a key typed ahead is a valid answer.
  const bool raw = install_all(handlers) && tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode) == 0;
  if (!raw) {
    restore_stop_handlers(handlers);
    restore_interrupt_handlers(handlers);
  }

  // In line mode the read takes the whole line, so that none of it is left
  // for the shell.
  unsigned char keys[256];
  ssize_t got = read_retrying(STDIN_FILENO, keys, sizeof keys);
  if (!raw) return {got > 0 ? keys[0] : -1, 0};
  int key = got > 0 ? keys[0] : -1;
  if (got == 1 && key == ESCAPE) discard_rest_of_key(raw_mode);

  restore_stop_handlers(handlers);
  int restore_error = tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode) == 0 ? 0 : errno;
  restore_interrupt_handlers(handlers);
  return {key, restore_error};
}
