#include "plain_run.h"

#include <algorithm>
#include <cstring>

#include "channel_allocator.h"
#include "conversion_state.h"
#include "midi_bytes.h"

namespace {

inline bool ends_plain_run(uint8_t kind) { return kind == PROGRAM_CHANGE || kind == SYSTEM; }

// One status byte of the fast path: a channel whose answer is known is only
// counted here (the caller adds the counts up); the first event of a channel
// in the sequence goes through map_channel.
struct Answers {
  int8_t output_of[16];  // a local copy: stores to the output cannot alias it
  uint32_t events[16];
};

inline uint8_t rewrite_channel_voice(uint8_t byte, Answers& answers) {
  int ch = status_channel(byte);
  int known = answers.output_of[ch];
  if (known < 0) {
    uint8_t rewritten = static_cast<uint8_t>(status_class(byte) + map_channel(ch));
    answers.output_of[ch] = channel_slots.output_of[ch];
    return rewritten;
  }
  ++answers.events[ch];
  return static_cast<uint8_t>(status_class(byte) + known);
}

// Inside a sequence: bytes are copied eight at a time, and the status bytes
// of each word are found from their high bits. Their positions come from the
// word already loaded, so no load waits for the previous event.
size_t convert_words(const uint8_t* in, uint8_t* out, size_t room, Answers& answers) {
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
      out[done + bit / 8] = rewrite_channel_voice(byte, answers);
    }
  }
#endif
  for (; done < room; ++done) {
    uint8_t byte = in[done];
    if (byte >= 0x80 && ends_plain_run(status_class(byte))) break;
    out[done] = byte < 0x80 ? byte : rewrite_channel_voice(byte, answers);
  }
  return done;
}

size_t convert_sequence_run(const uint8_t* in, uint8_t* out, size_t room) {
  Answers answers = {};
  std::memcpy(answers.output_of, channel_slots.output_of, sizeof answers.output_of);
  size_t done = convert_words(in, out, room, answers);
  count_channel_events(answers.events);
  return done;
}

}  // namespace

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
