#include "event_log.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "channel_allocator.h"
#include "console.h"
#include "conversion_state.h"
#include "meta_events.h"
#include "midi_bytes.h"

void LogLine::add(const char* part) { add(part, std::strlen(part)); }

void LogLine::add(const char* part, size_t length) {
  while (length > 0) {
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
  std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  add(digits, static_cast<size_t>(end.ptr - digits));
}

void LogLine::print() {
  console_write(text, used);
  used = 0;
}

void log_sequence_start() { console_print("Start of XMI data found\n"); }

// These two lines come with every program change, so they are put
// together by hand rather than by printf: on an archive where every other
// event is logged, printf took two fifths of the run.
void log_if_unplayed(int ch) {
  if (!is_unplayed_channel(ch)) return;
  LogLine line;
  line.add("Uses N/A channel #", 18);
  line.add(static_cast<unsigned long>(ch + 1));
  line.add_char('\n');
  line.print();
}

void log_patch_change(int program, int replacement) {
  LogLine line;
  line.add("Patch change found: ", 20);
  line.add(static_cast<unsigned long>(program + 1));
  line.add(" changed to ", 12);
  line.add(static_cast<unsigned long>(replacement + 1));
  line.add_char('\n');
  line.print();
}

void log_exclusive_event() { console_print("System Exclusive event found\n"); }

namespace {

// "Meta Event: <name>, length " for every type, put together once: real
// music has a meta event every few dozen bytes.
struct MetaHeads {
  char text[256][48];
  uint8_t length[256];
  MetaHeads() {
    for (int type = 0; type < 256; ++type) {
      int written = std::snprintf(text[type], sizeof text[type], "Meta Event: %s, length ",
                                  meta_event_name(static_cast<uint8_t>(type)));
      length[type] = static_cast<uint8_t>(written);
    }
  }
};

const MetaHeads& meta_heads() {
  static const MetaHeads heads;
  return heads;
}

}  // namespace

void log_whole_meta_event(uint8_t type, uint8_t length, const uint8_t* data) {
  if (is_text_meta(type)) {
    LogLine line;
    start_meta_line(line, type);
    line.add(static_cast<unsigned long>(length));
    line.add(" -", 2);
    for (size_t i = 0; i < length; ++i) {
      if (is_shown_character(data[i])) line.add_char(static_cast<char>(data[i]));
    }
    line.add_char('\n');
    line.print();
    return;
  }
  // Most meta events are tempo changes: their line is put together from the
  // head made once for the type.
  const MetaHeads& heads = meta_heads();
  char text[sizeof heads.text[0] + 8];
  size_t used = heads.length[type];
  std::memcpy(text, heads.text[type], sizeof heads.text[type]);
  if (length >= 100) text[used++] = static_cast<char>('0' + length / 100);
  if (length >= 10) text[used++] = static_cast<char>('0' + length / 10 % 10);
  text[used++] = static_cast<char>('0' + length % 10);
  std::memcpy(text + used, " -\n", 3);
  console_write(text, used + 3);
}

void start_meta_line(LogLine& line, uint8_t type) {
  const MetaHeads& heads = meta_heads();
  line.add(heads.text[type], heads.length[type]);
  if (type != END_OF_TRACK) return;
  // The list runs straight into the length: "...=C:170 -".
  for (int i = 0; i < SLOT_COUNT; ++i) {
    line.add(";C:");
    line.add(static_cast<unsigned long>(i + 1));
    line.add("=C:");
    line.add(static_cast<unsigned long>(channel_slots.slot[i] + 1));
  }
}
