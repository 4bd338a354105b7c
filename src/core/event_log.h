// The log lines that the converters print, each in its exact words.
#ifndef HALVMT32_EVENT_LOG_H_
#define HALVMT32_EVENT_LOG_H_

#include <cstddef>
#include <cstdint>

// A line that arrives in pieces (a meta event's text that blocks cut),
// printed in one call: a console call per item would cost more than
// converting the music it describes.
struct LogLine {
  char text[512];
  size_t used = 0;
  void add(const char* part, size_t length);
  void add_char(char c) {
    if (used == sizeof text) print();
    text[used++] = c;
  }
  // Prints what is gathered so far; a long text goes out in several pieces.
  void print();
};

void log_sequence_start();

// Once for an XMI file written for an MT-32, at its first tune.
void log_file_for_mt32();

// "Uses N/A channel" for a source channel that the MT-32 does not play.
void log_if_unplayed(int ch);

// program and replacement are 0-based; the log shows them from 1.
void log_patch_change(int program, int replacement);

void log_exclusive_event();

// "Meta Event: <name>, length ", and for End of Track the slot list, which
// runs straight into the length.
void start_meta_line(LogLine& line, uint8_t type);
// The length and its dash: "<n> -".
void add_meta_length(LogLine& line, uint32_t length);

// The whole line of a meta event other than End of Track, whose data is
// at hand: its head, length, the text of a text event, and the line end.
void log_whole_meta_event(uint8_t type, uint8_t length, const uint8_t* data);

#endif  // HALVMT32_EVENT_LOG_H_
