// Messages are gathered in one buffer and handed to standard output in large
// pieces; on a terminal each message goes out as soon as it is complete, so
// the user sees the log as the conversion runs.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console.h"

namespace {

constexpr size_t BUFFER_SIZE = 64 * 1024;

std::string* captured = nullptr;
char buffer[BUFFER_SIZE];
size_t used = 0;
int first_error = 0;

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
  write_out(buffer, used);
  used = 0;
}

void append(const char* text, size_t length) {
  if (captured != nullptr) {
    captured->append(text, length);
    return;
  }
  if (used + length > BUFFER_SIZE) flush_buffer();
  if (length > BUFFER_SIZE) {
    write_out(text, length);
  } else {
    std::memcpy(buffer + used, text, length);
    used += length;
  }
  if (terminal()) flush_buffer();
}

}  // namespace

void console_capture(std::string* into) {
  flush_buffer();
  captured = into;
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

char* console_reserve(size_t length) {
  if (used + length > BUFFER_SIZE) flush_buffer();
  return buffer + used;
}

void console_commit(size_t length) {
  if (captured != nullptr) {
    captured->append(buffer + used, length);  // used stays 0 while captured
    return;
  }
  used += length;
  if (terminal()) flush_buffer();
}

bool console_flush() {
  flush_buffer();
  return first_error == 0;
}

int console_error() { return first_error; }
