#include "event_log.h"

#include <charconv>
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

namespace {

// Up to three digits, as the programs and lengths of the log have.
char* put_number(char* at, unsigned value) {
  if (value >= 100) *at++ = static_cast<char>('0' + value / 100);
  if (value >= 10) *at++ = static_cast<char>('0' + value / 10 % 10);
  *at++ = static_cast<char>('0' + value % 10);
  return at;
}

}  // namespace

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
  char* text = console_reserve(64);
  char* at = text;
  std::memcpy(at, "Patch change found: ", 20);
  at = put_number(at + 20, static_cast<unsigned>(program + 1));
  std::memcpy(at, " changed to ", 12);
  at = put_number(at + 12, static_cast<unsigned>(replacement + 1));
  *at++ = '\n';
  console_commit(static_cast<size_t>(at - text));
}

void log_exclusive_event() { console_print("System Exclusive event found\n"); }

namespace {

// "Meta Event: <name>, length " for every type, put together by the
// compiler: made at start-up with snprintf, they took 9% of the
// instructions of a run on 1 MiB of packed real music.
struct MetaHeads {
  char text[256][48];
  uint8_t length[256];
  constexpr MetaHeads() : text{}, length{} {
    for (int type = 0; type < 256; ++type) {
      size_t used = 0;
      for (const char* part : {"Meta Event: ", meta_event_name(static_cast<uint8_t>(type)), ", length "}) {
        while (*part != '\0') text[type][used++] = *part++;
      }
      length[type] = static_cast<uint8_t>(used);
    }
  }
};

constexpr MetaHeads META_HEADS;

}  // namespace

void log_whole_meta_event(uint8_t type, uint8_t length, const uint8_t* data) {
  // The line is put together where the console keeps it, from the head
  // made once for the type: most are tempo changes, and with the texts of
  // the text types they are the bulk of the log.
  const MetaHeads& heads = META_HEADS;
  char* text = console_reserve(sizeof heads.text[0] + 8 + 255);
  std::memcpy(text, heads.text[type], sizeof heads.text[type]);
  char* at = put_number(text + heads.length[type], length);
  *at++ = ' ';
  *at++ = '-';
  if (is_text_meta(type)) {
    for (size_t i = 0; i < length; ++i) {
      *at = static_cast<char>(data[i]);
      at += is_shown_character(data[i]) ? 1 : 0;
    }
  }
  *at++ = '\n';
  console_commit(static_cast<size_t>(at - text));
}

void start_meta_line(LogLine& line, uint8_t type) {
  const MetaHeads& heads = META_HEADS;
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
