// Messages are gathered in one buffer and handed to standard output in large
// pieces; on a terminal each message goes out as soon as it is complete, so
// the user sees the log as the conversion runs.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console.h"

namespace {

constexpr size_t BUFFER_SIZE = 64 * 1024;

std::string* captured = nullptr;
bool muted = false;
bool line_open = false;  // standard output's last text did not end its line
char buffer[BUFFER_SIZE];
int first_error = 0;

}  // namespace

ConsoleRoom console_room = {buffer, buffer + BUFFER_SIZE, false};

namespace {

size_t used() { return static_cast<size_t>(console_room.at - buffer); }

bool terminal() {
  static const bool is_terminal = stdout_is_terminal();
  return is_terminal;
}

void write_out(const char* text, size_t length) {
  // After a failure the log is lost already; the run says so at its end.
  if (first_error != 0 || length == 0) return;
  errno = 0;
  if (std::fwrite(text, 1, length, stdout) != length || std::fflush(stdout) != 0) {
    first_error = errno != 0 ? errno : EIO;
  }
}

void flush_buffer() {
  write_out(buffer, used());
  console_room.at = buffer;
}

void append(const char* text, size_t length) {
  if (muted) return;
  if (length > 0) line_open = text[length - 1] != '\n';
  if (captured != nullptr) {
    captured->append(text, length);
    return;
  }
  if (used() + length > BUFFER_SIZE) flush_buffer();
  if (length > BUFFER_SIZE) {
    write_out(text, length);
  } else {
    std::memcpy(console_room.at, text, length);
    console_room.at += length;
  }
  if (terminal()) flush_buffer();
}

}  // namespace

void console_capture(std::string* into) {
  flush_buffer();
  captured = into;
  console_room.direct = false;
}

char* console_make_room() {
  flush_buffer();
  return console_room.at;
}

void console_mute(bool mute) {
  flush_buffer();
  muted = mute;
  console_room.direct = false;
}

void console_hand_over(size_t length) {
  if (muted) return;  // the buffer stays empty while muted
  if (length > 0) line_open = console_room.at[length - 1] != '\n';
  if (captured != nullptr) {
    captured->append(console_room.at, length);  // the buffer stays empty while captured
    return;
  }
  console_room.at += length;
  if (terminal()) {
    flush_buffer();
    return;
  }
  // From here on a message only moves the buffer's end, inline.
  console_room.direct = true;
}

void console_print(const char* format, ...) {
  char line[512];
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  int size = std::vsnprintf(line, sizeof line, format, args);
  if (size >= 0 && static_cast<size_t>(size) < sizeof line) {
    append(line, static_cast<size_t>(size));
  } else if (size > 0) {
    // Long paths make long messages.
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, again);
    append(text.data(), static_cast<size_t>(size));
  }
  va_end(again);
  va_end(args);
}

void console_write(const char* text, size_t length) { append(text, length); }

void console_note(const char* format, ...) {
  if (muted) return;
  flush_buffer();
  std::va_list args;
  va_start(args, format);
  char line[4096];
  const int size = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (size <= 0) return;
  const size_t length = std::min(static_cast<size_t>(size), sizeof line - 1);
  // On a line of its own, where the log left one open.
  const char* start = line_open && line[0] != '\n' ? "\n" : "";
  line_open = false;
  if (captured != nullptr) {
    captured->append(start);
    captured->append(line, length);
  } else {
    std::fputs(start, stderr);
    std::fwrite(line, 1, length, stderr);
  }
}

bool console_flush() {
  flush_buffer();
  return first_error == 0;
}

int console_error() { return first_error; }
