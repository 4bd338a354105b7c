#include "reference_scanner.h"

#include "console.h"
#include "conversion_state.h"
#include "meta_events.h"
#include "midi_bytes.h"
#include "program_change.h"

namespace {

int reference_map_channel(int ch) {
  ConversionStats& stats = conversion_stats;
  stats.channel_events[ch] = static_cast<int16_t>(stats.channel_events[ch] + 1);
  if (ch == 0 || ch > 9) ++stats.nonavail_uses;
  ++stats.total_events;
  if (ch == 9 || ch == 12) return ch;
  for (int n = 8; n >= 1; --n) {
    if (channel_slots.slot[n] == ch) return n;
    if (channel_slots.slot[n] == SLOT_FREE) {
      channel_slots.slot[n] = static_cast<int16_t>(ch);
      ++channel_slots.lcu;
      return n;
    }
  }
  return OVERFLOW_CHANNEL;
}

}  // namespace

void reference_convert_stream(ByteSource& source, ByteSink& sink) {
  for (;;) {
    int next = read_byte(source);
    if (next == END_OF_SOURCE) return;
    ++conversion_stats.bytes_processed;
    uint8_t byte = static_cast<uint8_t>(next);
    if (!scan_state.in_sequence) {
      if (byte == static_cast<uint8_t>(TAG[scan_state.match_count])) {
        if (++scan_state.match_count == TAG_LENGTH) {
          scan_state.in_sequence = true;
          scan_state.match_count = 0;
          console_print("Start of XMI data found\n");
        }
      } else {
        scan_state.match_count = 0;
      }
      write_byte(sink, byte);
      continue;
    }
    if (byte < 0x80) {
      write_byte(sink, byte);
    } else if (byte < 0xC0 || (byte >= 0xD0 && byte < 0xF0)) {
      write_byte(sink, static_cast<uint8_t>((byte & 0xF0) + reference_map_channel(byte & 0x0F)));
    } else if (byte < 0xD0) {
      if (!translate_program_change(byte, source, sink)) return;
    } else if (byte == 0xFF) {
      if (!handle_meta_event(source, sink)) return;
    } else {
      if (byte == 0xF0 || byte == 0xF7) console_print("System Exclusive event found\n");
      write_byte(sink, byte);
    }
  }
}

