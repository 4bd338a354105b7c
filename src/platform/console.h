// The console: messages on standard output, and the one-key answer.
#ifndef HALVMT32_CONSOLE_H_
#define HALVMT32_CONSOLE_H_

#include <cstddef>
#include <string>

// Called first: a closed pipe on standard output must give a failed write
// that the run reports, not a signal that kills it halfway.
void console_start();

// printf-style message on standard output; on a terminal it is shown at once.
void console_print(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Raw text, written in the same piece-by-piece order as the messages.
void console_write(const char* text, size_t length);

// A message written straight into the buffer: room for `length` bytes
// (at most 4096), then the bytes actually written handed over, with the
// same effect as console_write. For the log lines that come by the
// thousand, which a copy more would cost a tenth of their time; inline,
// for the same reason (7% of the instructions of a run on 1 MiB of packed
// real music went with the calls).
struct ConsoleRoom {
  char* at;
  char* end;
  bool direct;  // nothing captures the messages, and no terminal shows them
};
extern ConsoleRoom console_room;
char* console_make_room();
void console_hand_over(size_t length);

inline char* console_reserve(size_t length) {
  if (static_cast<size_t>(console_room.end - console_room.at) >= length) return console_room.at;
  return console_make_room();  // an empty buffer holds any message
}

inline void console_commit(size_t length) {
  if (console_room.direct) {
    console_room.at += length;
  } else {
    console_hand_over(length);
  }
}

// Hands everything buffered to standard output. Returns false once any write
// to it has failed (a full device, a closed pipe).
bool console_flush();

// errno of the first failed write to standard output, or 0.
int console_error();

// Tests: collect all console output in `into` instead, the notes on
// standard error too, in their order (null: standard output).
void console_capture(std::string* into);

// While muted, messages (the notes on standard error too) go nowhere: for
// a conversion run only to be compared.
void console_mute(bool muted);

// One key from standard input, unechoed and without Enter; -1 at end of
// input. restore_error: the errno where the terminal could not be given its
// own settings back afterwards, or 0.
struct KeyAnswer {
  int key;
  int restore_error;
};
KeyAnswer read_key();

// A message of ours beside the log, on standard error: printf-style, after
// the log so far has gone out, so that a terminal shows both in order.
void console_note(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// True when standard output is a terminal (host side).
bool stdout_is_terminal();

// Where the program has a window of its own, started from the desktop (a
// folder dropped on it, a double-click), the window closes as the program
// ends: it waits for a key first, so that what it said can be read. On
// other hosts, and where standard input is no console, it does not wait.
void wait_before_closing();

#endif  // HALVMT32_CONSOLE_H_
