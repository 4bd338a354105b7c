#include "plain_run.h"

#include <cstring>

#include "channel_allocator.h"
#include "conversion_state.h"
#include "event_log.h"
#include "meta_events.h"
#include "midi_bytes.h"
#include "words.h"

namespace {

inline bool ends_plain_run(uint8_t byte) {
  return status_class(byte) == PROGRAM_CHANGE || status_class(byte) == SYSTEM;
}

// Outside sequences only the tag is looked for. A mismatch starts the match
// afresh from the next byte, so "IINFO" is missed. Where no match is under
// way, only the tag's first letter can start one: the bytes before it go
// by at once. Returns where it stopped: at `end`, or just after the tag.
size_t search_tag(const uint8_t* in, size_t at, size_t end, bool logging) {
  ScanState& scan = scan_state;
  while (at < end) {
    if (scan.match_count == 0) {
      const void* letter = std::memchr(in + at, TAG[0], end - at);
      if (letter == nullptr) return end;
      at = static_cast<size_t>(static_cast<const uint8_t*>(letter) - in);
    }
    if (in[at++] != static_cast<uint8_t>(TAG[scan.match_count])) {
      scan.match_count = 0;
    } else if (++scan.match_count == TAG_LENGTH) {
      scan.in_sequence = true;
      scan.match_count = 0;
      if (logging) log_sequence_start();
      return at;
    }
  }
  return end;
}

// Inside a sequence: the status bytes of each word are found from their
// high bits, and no load waits for the previous event. A whole meta event
// is taken on the spot: real music has a tempo event every 35 bytes or so.
size_t convert_sequence_run(uint8_t* in, size_t at, size_t end, Answers& answers) {
  while (at < end) {
    size_t next = at + 8;
    for (uint64_t high = load_word(in + at) & HIGH_BITS; high != 0; high &= high - 1) {
      const size_t k = at + first_high_byte(high);
      if (k >= end) return end;
      if (!ends_plain_run(in[k])) {
        in[k] = rewrite_channel_voice(in[k], answers);
        continue;
      }
      if (in[k] != META_EVENT) return k;
      const size_t taken = take_whole_meta_event(in + k + 1, end - k - 1, answers.logging);
      if (taken == 0) return k;
      next = k + 1 + taken;
      break;
    }
    at = next;
  }
  return end;
}

}  // namespace

uint8_t rewrite_channel_voice(uint8_t byte, Answers& answers) {
  const int ch = status_channel(byte);
  const int known = answers.output_of[ch];
  if (known < 0) {
    // Its first event takes a slot; until the slots change, that is its answer.
    const int output = map_channel(ch);
    answers.output_of[ch] = static_cast<int8_t>(output);
    return static_cast<uint8_t>(status_class(byte) + output);
  }
  ++answers.events[ch];
  return static_cast<uint8_t>(status_class(byte) + known);
}

size_t convert_plain_run(uint8_t* in, size_t at, size_t end, Answers& answers) {
  if (!scan_state.in_sequence) {
    at = search_tag(in, at, end, answers.logging);
    if (!scan_state.in_sequence) return at;
  }
  if (answers.stale) {
    for (int ch = 0; ch < 16; ++ch) answers.output_of[ch] = static_cast<int8_t>(settled_answer(channel_slots, ch));
    answers.stale = false;
  }
  return convert_sequence_run(in, at, end, answers);
}
