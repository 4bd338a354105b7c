#include "event_log.h"

#include <charconv>
#include <cstring>

#include "channel_allocator.h"
#include "console.h"
#include "conversion_state.h"
#include "meta_events.h"
#include "midi_bytes.h"

void LogLine::add(const char* part) {
  for (size_t length = std::strlen(part); length > 0;) {
    if (used == sizeof text) print();
    size_t piece = length < sizeof text - used ? length : sizeof text - used;
    std::memcpy(text + used, part, piece);
    used += piece;
    part += piece;
    length -= piece;
  }
}

void LogLine::add(unsigned long value) {
  char digits[24];
  std::to_chars_result end = std::to_chars(digits, digits + sizeof digits - 1, value);
  *end.ptr = '\0';
  add(digits);
}

void LogLine::print() {
  console_write(text, used);
  used = 0;
}

void log_sequence_start() { console_print("Start of XMI data found\n"); }

void log_if_unplayed(int ch) {
  if (is_unplayed_channel(ch)) console_print("Uses N/A channel #%d\n", ch + 1);
}

void log_patch_change(int program, int replacement) {
  console_print("Patch change found: %d changed to %d\n", program + 1, replacement + 1);
}

void log_exclusive_event() { console_print("System Exclusive event found\n"); }

void start_meta_line(LogLine& line, uint8_t type) {
  line.add("Meta Event: ");
  line.add(meta_event_name(type));
  line.add(", length ");
  if (type != END_OF_TRACK) return;
  // The list runs straight into the length: "...=C:170 -".
  for (int i = 0; i < SLOT_COUNT; ++i) {
    line.add(";C:");
    line.add(static_cast<unsigned long>(i + 1));
    line.add("=C:");
    line.add(static_cast<unsigned long>(channel_slots.slot[i] + 1));
  }
}
