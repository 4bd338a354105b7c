/*
 * Copies a stream byte by byte until the letters INFO have passed, then treats each byte of 0x80
 * or more that it meets outside a program change or meta event as a status byte and remaps its
 * channel. An End of Track or a disallowed program byte frees the slots and returns to the search
 * for INFO. The search state, slots and counters are globals, so they carry over between calls,
 * and the patch table must be filled beforehand.
 */
#include "reference_scanner.h"

#include <cstdio>
#include <string>

#include "console.h"
#include "conversion_state.h"

namespace {

// Slots fill from 8 down and are freed only together, so a free slot proves that the channel has
// none further down. After a reset, channel 3 gets 8, channel 0 gets 7, and channel 3 again gets
// 8.
int reference_map_channel(int ch) {
  ConversionStats& stats = conversion_stats;
  stats.channel_events[ch] = static_cast<int16_t>(stats.channel_events[ch] + 1);
  // Channels count from zero here, so these are MIDI 1 and 11 to 16, including channel 12, which
  // passes unchanged below.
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

void reference_reset_slots() {
  for (int16_t& slot : channel_slots.slot) slot = SLOT_FREE;
  channel_slots.lcu = 1;
}

// One byte of the source, counted, or -1 at its end.
int next(ByteSource& source) {
  uint8_t byte;
  if (read_into(source, &byte, 1) == 0) return -1;
  ++conversion_stats.bytes_processed;
  return byte;
}

void put(ByteSink& sink, int byte) {
  const uint8_t b = static_cast<uint8_t>(byte);
  write_out(sink, &b, 1);
}

const char* meta_name(int type) {
  switch (type) {
    case 0x00: return "Sequence Number";
    case 0x01: return "Text";
    case 0x02: return "Copyright";
    case 0x03: return "Track Name";
    case 0x04: return "Instrument Name";
    case 0x05: return "Lyrics";
    case 0x06: return "Text Marker";
    case 0x07: return "Cue point";
    case 0x20: return "Channel Prefix";
    case 0x2F: return "End of Track";
    case 0x51: return "Tempo Change";
    case 0x54: return "SMPTE offset";
    case 0x58: return "Time Signature Change";
    case 0x59: return "Key Signature Change";
    case 0x7F: return "Sequencer Specific";
    default: return "Unknown";
  }
}

// False where the source ended inside the event.
bool program_change(int byte, ByteSource& source, ByteSink& sink) {
  const int ch = byte & 0x0F;
  // The status goes out before the program is read, so a source that ends here still leaves it in
  // the output.
  put(sink, 0xC0 + reference_map_channel(ch));
  if (ch == 0 || ch > 9) console_print("Uses N/A channel #%d\n", ch + 1);
  const int program = next(source);
  if (program < 0) return false;
  if (program < 0x80) {
    put(sink, patch_table.entry[program]);
    console_print("Patch change found: %d changed to %d\n", program + 1, patch_table.entry[program] + 1);
  } else {
    console_print("Nonallowed PC\n");
    put(sink, program);
    // The main loop copies what follows unchanged until the next INFO.
    scan_state.in_sequence = false;
    reference_reset_slots();
  }
  return true;
}

bool meta_event(ByteSource& source, ByteSink& sink) {
  put(sink, 0xFF);
  const int type = next(source);
  if (type < 0) return false;
  std::string line = std::string("Meta Event: ") + meta_name(type) + ", length ";
  if (type == 0x2F) {
    // The slots must be listed before the reset wipes them.
    for (int i = 0; i < 10; ++i) line += ";C:" + std::to_string(i + 1) + "=C:" + std::to_string(channel_slots.slot[i] + 1);
    reference_reset_slots();
    // The rest of this event is still copied below; the search for INFO starts with the byte after
    // it.
    scan_state.in_sequence = false;
  }
  put(sink, type);
  // A single byte taken as a plain count: 81 04 means 129 data bytes, the first of them 04.
  const int length = next(source);
  if (length < 0) {
    console_write(line.data(), line.size());
    return false;
  }
  put(sink, length);
  line += std::to_string(length) + " -";
  for (int i = 0; i < length; ++i) {
    const int byte = next(source);
    if (byte < 0) {
      console_write(line.data(), line.size());
      return false;
    }
    if (type >= 1 && type <= 6 && byte >= 0x20 && byte <= 0x7F) line += static_cast<char>(byte);
    put(sink, byte);
  }
  line += "\n";
  console_write(line.data(), line.size());
  return true;
}

}  // namespace

void reference_convert_stream(ByteSource& source, ByteSink& sink) {
  static const char TAG[] = "INFO";
  for (;;) {
    const int byte = next(source);
    if (byte < 0) return;
    if (!scan_state.in_sequence) {
      if (byte == static_cast<uint8_t>(TAG[scan_state.match_count])) {
        // The O that completes the tag is itself only copied; conversion starts with the byte
        // after it.
        if (++scan_state.match_count == 4) {
          scan_state.in_sequence = true;
          scan_state.match_count = 0;
          console_print("Start of XMI data found\n");
        }
      } else {
        scan_state.match_count = 0;
      }
      put(sink, byte);
      continue;
    }
    if (byte < 0x80) {
      put(sink, byte);
    } else if (byte < 0xC0 || (byte >= 0xD0 && byte < 0xF0)) {
      // The upper half of the status stays: 0x93 becomes 0x98 if channel 3 is the first to take a
      // slot.
      put(sink, (byte & 0xF0) + reference_map_channel(byte & 0x0F));
    } else if (byte < 0xD0) {
      if (!program_change(byte, source, sink)) return;
    } else if (byte == 0xFF) {
      if (!meta_event(source, sink)) return;
    } else {
      if (byte == 0xF0 || byte == 0xF7) console_print("System Exclusive event found\n");
      // Only this byte is handled here; the message's data returns to the loop as ordinary bytes.
      put(sink, byte);
    }
  }
}
