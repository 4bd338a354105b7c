// The console: messages on standard output, and the one-key answer.
#ifndef HALVMT32_CONSOLE_H_
#define HALVMT32_CONSOLE_H_

#include <string>

// printf-style message on standard output; flushed at once on a terminal.
void console_print(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// One character of a meta-event text, kept in order among the messages.
void console_put_char(char c);

// Tests: collect all console output in `into` instead (null: standard output).
void console_capture(std::string* into);

// One key from standard input, unechoed and without Enter; -1 at end of input.
int read_key();

// True when standard output is a terminal (host side).
bool stdout_is_terminal();

#endif  // HALVMT32_CONSOLE_H_
