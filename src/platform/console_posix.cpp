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

// The user's terminal must come back as it was, also when the prompt is
// interrupted: restore it, then die of the same signal.
void restore_and_reraise(int signal_number) {
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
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
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  unsigned char rest[32];
  for (int round = 0; round < 8 && read_retrying(STDIN_FILENO, rest, sizeof rest) > 0; ++round) {
  }
}

}  // namespace

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

int read_key() {
  std::fflush(stdout);
  if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &saved_mode) != 0) {
    return read_plain_byte();
  }
  struct sigaction restoring = {};
  restoring.sa_handler = restore_and_reraise;
  sigemptyset(&restoring.sa_mask);
  struct sigaction previous[INTERRUPT_COUNT];
  for (int i = 0; i < INTERRUPT_COUNT; ++i) sigaction(INTERRUPTS[i], &restoring, &previous[i]);

  struct termios raw = saved_mode;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSANOW, not TCSAFLUSH: a key typed ahead is a valid answer.
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);

  unsigned char keys[32];
  ssize_t got = read_retrying(STDIN_FILENO, keys, sizeof keys);
  int key = got > 0 ? keys[0] : -1;
  if (got == 1 && key == ESCAPE) discard_rest_of_key(raw);

  tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  for (int i = 0; i < INTERRUPT_COUNT; ++i) sigaction(INTERRUPTS[i], &previous[i], nullptr);
  return key;
}
