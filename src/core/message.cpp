/*
 * Formats printf-style messages, wraps them and hands them to the console. say and say_more end in
 * put, which uses console_note; print_wrapped uses console_write instead. Wrapping comes after
 * formatting, so the lengths of the arguments count, and so does the prefix that say adds.
 */
#include "message.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "console.h"
#include "files.h"

namespace {

constexpr size_t COLUMNS = 79;

std::string formatted(const char* format, std::va_list args) {
  std::va_list again;
  // The first vsnprintf uses up args, so a second pass over the arguments needs its own copy,
  // taken beforehand.
  va_copy(again, args);
  char line[1024];
  const int size = std::vsnprintf(line, sizeof line, format, args);
  std::string text;
  if (size >= 0 && static_cast<size_t>(size) < sizeof line) {
    text = line;
  } else if (size > 0) {
    // A text too long for the buffer is formatted again at its full size. The extra byte holds the
    // null that vsnprintf writes, and the resize drops it. A negative size, a formatting error,
    // leaves the text empty.
    text.assign(static_cast<size_t>(size) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, again);
    text.resize(static_cast<size_t>(size));
  }
  va_end(again);
  return text;
}

// One line, broken at the last blank outside quotes before the limit.
std::string wrap_line(const std::string& line) {
  if (line.size() <= COLUMNS || line.compare(0, 2, "  ") == 0) return line;
  std::string out;
  size_t start = 0;
  while (line.size() - start > COLUMNS) {
    size_t cut = std::string::npos;
    bool quoted = false;
    // The scan passes the limit only while no blank has been found, so a long quoted name stays
    // whole and the line breaks at the first blank after it. Index 79 is still allowed, because a
    // blank there leaves exactly 79 characters before it.
    for (size_t i = start; i < line.size() && (i - start <= COLUMNS || cut == std::string::npos); ++i) {
      if (line[i] == '"') quoted = !quoted;
      // A blank at the very start is no place to cut: it would give an empty line.
      if (line[i] == ' ' && !quoted && i > start) cut = i;
    }
    if (cut == std::string::npos) break;
    // The line break takes the place of the blank, which is why the next piece starts at cut + 1.
    out += line.substr(start, cut - start) + "\n";
    start = cut + 1;
  }
  return out + line.substr(start);
}

// The text goes through "%s" so that a percent sign in a file name is not read as a format.
void put(const std::string& text) { console_note("%s", wrapped(text).c_str()); }

}  // namespace

std::string wrapped(const std::string& text) {
  std::string out;
  // Each line is wrapped by itself and keeps its own break. A text that ends in a break takes one
  // last pass with an empty line, which adds nothing.
  for (size_t at = 0; at <= text.size();) {
    const size_t end = text.find('\n', at);
    out += wrap_line(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    out += '\n';
    at = end + 1;
  }
  return out;
}

std::string way_name(Way way) {
  switch (way) {
    case Way::CHECK:
      return "halvmt32 --check";
    case Way::RESTORE:
      return "halvmt32 --restore";
    case Way::EXPORT:
      return "halvmt32 --export-mid";
    case Way::CONVERSION:
      break;
  }
  return "halvmt32";
}

void say(Way way, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = formatted(format, args);
  va_end(args);
  // A leading line break stays before the name.
  size_t breaks = text.find_first_not_of('\n');
  // A text of line breaks alone goes wholly before the name.
  if (breaks == std::string::npos) breaks = text.size();
  put(text.substr(0, breaks) + way_name(way) + ": " + text.substr(breaks));
}

void say_more(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = formatted(format, args);
  va_end(args);
  put(text);
}

void print_wrapped(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = wrapped(formatted(format, args));
  va_end(args);
  console_write(text.data(), text.size());
}

std::string access_advice(int error) {
  if (error != EACCES && error != EPERM) return "";
#ifdef _WIN32
  return "The game, DOSBox or another program may hold it open: close it, and run HALVMT32 again.\n";
#else
  return "Its permissions keep you out: see them with ls -l, mend them, and run HALVMT32 again.\n";
#endif
}

void say_failure(Way way, const std::string& file, const char* step, int error, const char* outcome) {
  say(way, "\"%s\" could not be %s: %s; %s.\n", file.c_str(), step, error_text(error), outcome);
}
