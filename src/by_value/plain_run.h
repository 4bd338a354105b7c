// The scanner's fast part: long stretches that need no byte-by-byte care.
#ifndef HALVMT32_PLAIN_RUN_H_
#define HALVMT32_PLAIN_RUN_H_

#include <cstddef>
#include <cstdint>

// What map_channel answers each source channel while the slots stay as
// they are (-1 where it would take a slot), and the events counted here
// rather than by map_channel.
struct Answers {
  int8_t output_of[16];
  uint32_t events[16];
  bool stale;    // the slots may have changed since the answers were taken
  bool logging;  // the log of a conversion; a conversion made only to be judged logs nothing
};

// The byte `byte` of 0x80 to 0xEF other than a program change, rewritten
// with its channel's output channel; counts it.
uint8_t rewrite_channel_voice(uint8_t byte, Answers& answers);

// Rewrites, in place, the bytes of `in` from `at` up to `end` that need no
// more than a new channel, and finds the tag where the scanner searches
// for it, with exactly the effect of taking them one at a time. Returns
// where it stopped: at `end`, or inside a sequence at a byte that the
// scanner takes itself (a program change, or a system byte that is no
// whole meta event other than End of Track). `in` has eight readable bytes
// past `end`.
size_t convert_plain_run(uint8_t* in, size_t at, size_t end, Answers& answers);

#endif  // HALVMT32_PLAIN_RUN_H_
