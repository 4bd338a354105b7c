#include <cstdarg>
#include <cstdio>

#include "console.h"

namespace {

std::string* captured = nullptr;

void flush_if_terminal() {
  static const bool terminal = stdout_is_terminal();
  if (terminal) std::fflush(stdout);
}

}  // namespace

void console_capture(std::string* into) { captured = into; }

void console_print(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  if (captured != nullptr) {
    std::va_list again;
    va_copy(again, args);
    int size = std::vsnprintf(nullptr, 0, format, args);
    if (size > 0) {
      size_t start = captured->size();
      captured->resize(start + static_cast<size_t>(size) + 1);
      std::vsnprintf(&(*captured)[start], static_cast<size_t>(size) + 1, format, again);
      captured->resize(start + static_cast<size_t>(size));
    }
    va_end(again);
  } else {
    std::vfprintf(stdout, format, args);
    flush_if_terminal();
  }
  va_end(args);
}

void console_put_char(char c) {
  if (captured != nullptr) {
    captured->push_back(c);
  } else {
    std::putchar(static_cast<unsigned char>(c));
    flush_if_terminal();
  }
}
