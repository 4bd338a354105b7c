#include "event_log.h"

#include <charconv>
#include <cstring>

#include "channel_allocator.h"
#include "console.h"
#include "conversion_state.h"
#include "midi_bytes.h"
#include "meta_names.h"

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

void LogLine::print() {
  console_write(text, used);
  used = 0;
}

namespace {

// Programs, channels and most lengths have three digits at most: by hand,
// they took a third of the instructions that to_chars takes.
char* put_number(char* at, uint32_t value) {
  if (value >= 1000) return std::to_chars(at, at + 10, value).ptr;
  if (value >= 100) *at++ = static_cast<char>('0' + value / 100);
  if (value >= 10) *at++ = static_cast<char>('0' + value / 10 % 10);
  *at++ = static_cast<char>('0' + value % 10);
  return at;
}

char* put_text(char* at, const char* text, size_t length) {
  std::memcpy(at, text, length);
  return at + length;
}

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

// Room enough for the longest head, End of Track's with its ten slots.
constexpr size_t META_HEAD_ROOM = sizeof META_HEADS.text[0] + SLOT_COUNT * 12;

inline char* put_meta_head(char* at, uint8_t type) {
  std::memcpy(at, META_HEADS.text[type], sizeof META_HEADS.text[type]);
  at += META_HEADS.length[type];
  if (type != END_OF_TRACK) return at;
  // The list runs straight into the length: "...=C:170 -".
  for (int i = 0; i < SLOT_COUNT; ++i) {
    at = put_number(put_text(at, ";C:", 3), static_cast<uint32_t>(i + 1));
    at = put_number(put_text(at, "=C:", 3), static_cast<uint32_t>(channel_slots.slot[i] + 1));
  }
  return at;
}

char* put_meta_length(char* at, uint32_t length) { return put_text(put_number(at, length), " -", 2); }

}  // namespace

void log_sequence_start() { console_print("Start of XMI data found\n"); }

void log_file_for_mt32() {
  console_print(
      "This XMI file addresses an MT-32 already (Roland MT-32 exclusive messages):\n"
      "every tune of it stays as it is.\n");
}

// These lines come by the thousand, so they are put together where the
// console keeps them rather than by printf: on an archive where every
// other event is logged, printf took two fifths of the run.
void log_if_unplayed(int ch) {
  if (!is_unplayed_channel(ch)) return;
  char* text = console_reserve(32);
  char* at = put_number(put_text(text, "Uses N/A channel #", 18), static_cast<uint32_t>(ch + 1));
  *at++ = '\n';
  console_commit(static_cast<size_t>(at - text));
}

void log_patch_change(int program, int replacement) {
  char* text = console_reserve(64);
  char* at = put_number(put_text(text, "Patch change found: ", 20), static_cast<uint32_t>(program + 1));
  at = put_number(put_text(at, " changed to ", 12), static_cast<uint32_t>(replacement + 1));
  *at++ = '\n';
  console_commit(static_cast<size_t>(at - text));
}

void log_exclusive_event() { console_print("System Exclusive event found\n"); }

void start_meta_line(LogLine& line, uint8_t type) {
  char head[META_HEAD_ROOM];
  line.add(head, static_cast<size_t>(put_meta_head(head, type) - head));
}

void add_meta_length(LogLine& line, uint32_t length) {
  char text[16];
  line.add(text, static_cast<size_t>(put_meta_length(text, length) - text));
}

void log_whole_meta_event(uint8_t type, uint8_t length, const uint8_t* data) {
  // Most are tempo changes, and with the texts of the text types they are
  // the bulk of the log.
  char* text = console_reserve(META_HEAD_ROOM + 8 + 255);
  char* at = put_meta_length(put_meta_head(text, type), length);
  if (is_text_meta(type)) {
    for (size_t i = 0; i < length; ++i) {
      *at = static_cast<char>(data[i]);
      at += is_shown_character(data[i]) ? 1 : 0;
    }
  }
  *at++ = '\n';
  console_commit(static_cast<size_t>(at - text));
}
