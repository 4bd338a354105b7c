#include "meta_events.h"

#include <algorithm>

#include "conversion_state.h"
#include "event_log.h"
#include "meta_names.h"
#include "midi_bytes.h"

// Real music has a tempo event every few dozen bytes: logging one in one
// piece keeps it on the fast way.
size_t take_whole_meta_event(const uint8_t* event, size_t available) {
  if (available < 2) return 0;
  const uint8_t type = event[0], length = event[1];
  const size_t size = 2u + length;
  if (type == END_OF_TRACK || available < size) return 0;
  log_whole_meta_event(type, length, event + 2);
  return size;
}

bool handle_meta_event(ValuePass& pass) {
  const size_t whole = take_whole_meta_event(pass.window.data() + pass.at, pass.window.used - pass.at);
  if (whole > 0) {
    pass.at += whole;
    conversion_stats.bytes_processed += whole;
    return true;
  }
  const uint8_t* type = next_byte(pass);
  if (type == nullptr) return false;
  ++conversion_stats.bytes_processed;
  LogLine line;
  start_meta_line(line, *type);
  if (*type == END_OF_TRACK) {
    reset_slots();
    scan_state.in_sequence = false;
  }
  const bool text = is_text_meta(*type);

  // One byte at its plain value, not a variable-length quantity.
  const uint8_t* length = next_byte(pass);
  if (length == nullptr) {
    line.print();
    return false;
  }
  ++conversion_stats.bytes_processed;
  add_meta_length(line, *length);

  // The text follows the dash on the same line; a source that ends inside
  // the event leaves the line without its line end.
  for (size_t left = *length; left > 0;) {
    const uint8_t* data = next_byte(pass);
    if (data == nullptr) {
      line.print();
      return false;
    }
    const size_t piece = std::min(left, pass.window.used - pass.at + 1);
    for (size_t i = 0; text && i < piece; ++i) {
      if (is_shown_character(data[i])) line.add_char(static_cast<char>(data[i]));
    }
    pass.at += piece - 1;
    conversion_stats.bytes_processed += piece;
    left -= piece;
  }
  line.add_char('\n');
  line.print();
  return true;
}
