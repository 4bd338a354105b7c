#include "stream_scanner.h"

#include <algorithm>
#include <cstring>

#include "channel_allocator.h"
#include "console.h"
#include "conversion_state.h"
#include "meta_events.h"
#include "midi_bytes.h"
#include "program_change.h"

namespace {

// Outside sequences only the tag is looked for. A mismatch starts the match
// afresh from the next byte, so "IINFO" is missed.
void match_tag(uint8_t byte, ByteSink& sink) {
  ScanState& scan = scan_state;
  if (byte == static_cast<uint8_t>(TAG[scan.match_count])) {
    if (++scan.match_count == TAG_LENGTH) {
      scan.in_sequence = true;
      scan.match_count = 0;
      console_print("Start of XMI data found\n");
    }
  } else {
    scan.match_count = 0;
  }
  write_byte(sink, byte);
}

// The archive is never parsed: inside a sequence a byte of 0x80 or more is a
// status byte wherever it stands, also inside a duration or a chunk header.
// Returns false when the source ended inside an event.
bool rewrite_sequence_byte(uint8_t byte, ByteSource& source, ByteSink& sink) {
  switch (status_class(byte)) {
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xD0:
    case 0xE0:
      write_byte(sink, static_cast<uint8_t>(status_class(byte) + map_channel(status_channel(byte))));
      return true;
    case PROGRAM_CHANGE:
      return translate_program_change(byte, source, sink);
    case SYSTEM:
      if (byte == META_EVENT) return handle_meta_event(source, sink);
      if (byte == EXCLUSIVE_START || byte == EXCLUSIVE_END) {
        console_print("System Exclusive event found\n");
      }
      write_byte(sink, byte);
      return true;
    default:
      write_byte(sink, byte);
      return true;
  }
}

inline bool ends_plain_run(uint8_t kind) { return kind == PROGRAM_CHANGE || kind == SYSTEM; }

// One status byte of the fast path: a channel whose answer is known is only
// counted here (the caller adds the counts up); the first event of a channel
// in the sequence goes through map_channel.
inline uint8_t rewrite_channel_voice(uint8_t byte, uint32_t (&events)[16]) {
  int ch = status_channel(byte);
  int known = channel_slots.output_of[ch];
  if (known < 0) return static_cast<uint8_t>(status_class(byte) + map_channel(ch));
  ++events[ch];
  return static_cast<uint8_t>(status_class(byte) + known);
}

// Inside a sequence: bytes are copied eight at a time, and the status bytes
// of each word are found from their high bits. Their positions come from the
// word already loaded, so no load waits for the previous event.
size_t convert_words(const uint8_t* in, uint8_t* out, size_t room, uint32_t (&events)[16]) {
  size_t done = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;
  for (; done + 8 <= room; done += 8) {
    uint64_t word;
    std::memcpy(&word, in + done, 8);
    std::memcpy(out + done, &word, 8);  // status bytes are overwritten below
    for (uint64_t high = word & HIGH_BITS; high != 0; high &= high - 1) {
      unsigned bit = static_cast<unsigned>(__builtin_ctzll(high));  // bit 7 of byte bit / 8
      uint8_t byte = static_cast<uint8_t>(word >> (bit - 7));
      if (ends_plain_run(status_class(byte))) return done + bit / 8;
      out[done + bit / 8] = rewrite_channel_voice(byte, events);
    }
  }
#endif
  for (; done < room; ++done) {
    uint8_t byte = in[done];
    if (byte >= 0x80 && ends_plain_run(status_class(byte))) break;
    out[done] = byte < 0x80 ? byte : rewrite_channel_voice(byte, events);
  }
  return done;
}

size_t convert_sequence_run(const uint8_t* in, uint8_t* out, size_t room) {
  uint32_t events[16] = {};
  size_t done = convert_words(in, out, room, events);
  count_channel_events(events);
  return done;
}

// The fast part: copies, within the current source and sink blocks, the
// bytes that need no more than a copy or a new channel, and stops before the
// first byte that the byte-at-a-time path must handle (a partial tag, a
// program change, a meta event, an exclusive or other system byte).
void convert_plain_run(ByteSource& source, ByteSink& sink) {
  const uint8_t* in = source.data + source.position;
  uint8_t* out = sink.block.data() + sink.used;
  size_t room = std::min(source.length - source.position, sink.block.size() - sink.used);
  size_t done = 0;
  if (!scan_state.in_sequence) {
    // Only the tag's first letter can start anything while searching.
    if (scan_state.match_count == 0) {
      const void* letter = std::memchr(in, TAG[0], room);
      done = letter != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(letter) - in) : room;
      std::memcpy(out, in, done);
    }
  } else {
    done = convert_sequence_run(in, out, room);
  }
  source.position += done;
  sink.used += done;
  conversion_stats.bytes_processed += static_cast<uint32_t>(done);
}

}  // namespace

void convert_stream(ByteSource& source, ByteSink& sink) {
  for (;;) {
    if (source.position == source.length && !refill_source(source)) return;
    if (sink.used == sink.block.size()) drain_sink(sink);
    convert_plain_run(source, sink);
    if (source.position == source.length || sink.used == sink.block.size()) continue;
    int next = read_byte(source);
    if (next == END_OF_SOURCE) return;
    ++conversion_stats.bytes_processed;
    uint8_t byte = static_cast<uint8_t>(next);
    if (!scan_state.in_sequence) {
      match_tag(byte, sink);
    } else if (!rewrite_sequence_byte(byte, source, sink)) {
      return;
    }
  }
}
