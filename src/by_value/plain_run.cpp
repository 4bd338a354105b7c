#include "plain_run.h"

#include <algorithm>
#include <cstring>

#include "channel_allocator.h"
#include "conversion_state.h"
#include "meta_events.h"
#include "midi_bytes.h"
#include "processors.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define HALVMT32_VECTORS 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline bool ends_plain_run(uint8_t kind) { return kind == PROGRAM_CHANGE || kind == SYSTEM; }

// One status byte of the fast path: a channel whose answer is known is only
// counted here (the caller adds the counts up); the first event of a channel
// in the sequence goes through map_channel.
struct Answers {
  int8_t output_of[16];  // a local copy: stores to the output cannot alias it
  uint32_t events[16];
  uint32_t counted;  // bit ch: events[ch] may be other than 0
};

inline uint8_t rewrite_channel_voice(uint8_t byte, Answers& answers) {
  int ch = status_channel(byte);
  int known = answers.output_of[ch];
  if (known < 0) {
    // Its first event takes a slot; until the next reset that is its answer.
    int output = map_channel(ch);
    answers.output_of[ch] = static_cast<int8_t>(output);
    return static_cast<uint8_t>(status_class(byte) + output);
  }
  ++answers.events[ch];
  answers.counted |= 1u << ch;
  return static_cast<uint8_t>(status_class(byte) + known);
}

// One byte at a time from `done`; returns where the run ends.
size_t convert_bytes(const uint8_t* in, uint8_t* out, size_t done, size_t end, Answers& answers) {
  for (; done < end; ++done) {
    uint8_t byte = in[done];
    if (byte >= 0x80 && ends_plain_run(status_class(byte))) break;
    out[done] = byte < 0x80 ? byte : rewrite_channel_voice(byte, answers);
  }
  return done;
}

// Bytes are copied eight at a time, and the status bytes of each word are
// found from their high bits. Their positions come from the word already
// loaded, so no load waits for the previous event. Stops before the first
// byte that ends a plain run, or at `limit`.
size_t convert_words_until_stop(const uint8_t* in, uint8_t* out, size_t done, size_t limit, Answers& answers) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;
  for (; done + 8 <= limit; done += 8) {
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
  return convert_bytes(in, out, done, limit, answers);
}

// A meta event whose 0xFF stands at in[at] and that lies whole within
// `room` is copied and logged without leaving the fast path: inside a
// sequence, real music has a tempo event every 35 bytes or so. Returns the
// bytes taken, or 0 where the byte path must take it.
inline size_t take_meta_event(const uint8_t* in, uint8_t* out, size_t at, size_t room) {
  if (in[at] != META_EVENT) return 0;
  size_t taken = copy_whole_meta_event(in + at + 1, room - at - 1, out + at, room - at);
  return taken == 0 ? 0 : 1 + taken;
}

// The portable fast path, from `done` until the run ends, or until `enough`
// bytes are done (the vectors take over from there).
size_t convert_words(const uint8_t* in, uint8_t* out, size_t done, size_t room, size_t enough, Answers& answers) {
  while (done < enough) {
    const size_t limit = std::min(room, enough);
    done = convert_words_until_stop(in, out, done, limit, answers);
    if (done == limit) break;
    size_t taken = take_meta_event(in, out, done, room);
    if (taken == 0) break;
    done += taken;
  }
  return done;
}

#if HALVMT32_VECTORS
constexpr size_t VECTOR = 32;

bool vectors_wanted = true;

// The channels that the vectors count: only those with a known answer can
// be met in a run, since the first event of any other ends it.
struct Counted {
  int channel[16];
  int count = 0;
};

// Counters are four bits wide, two channels to a byte, and are emptied into
// byte counters before they can wrap; those are added into the 32-bit
// counts before they can wrap in turn.
constexpr int VECTORS_PER_NIBBLE = 15;
constexpr int NIBBLES_PER_BYTE = 17;

// Moves the four-bit counts into the byte counters of their channels.
template <int PAIRS>
__attribute__((target("avx2"))) inline void empty_nibbles(__m256i (&nibbles)[PAIRS], __m256i (&low)[PAIRS],
                                                          __m256i (&high)[PAIRS]) {
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  for (int p = 0; p < PAIRS; ++p) {
    low[p] = _mm256_add_epi8(low[p], _mm256_and_si256(nibbles[p], low_nibble));
    high[p] = _mm256_add_epi8(high[p], _mm256_and_si256(_mm256_srli_epi16(nibbles[p], 4), low_nibble));
    nibbles[p] = _mm256_setzero_si256();
  }
}

// Adds the byte counters into the channels' counts and empties them.
template <int PAIRS>
__attribute__((target("avx2"))) inline void add_counts(__m256i (&low)[PAIRS], __m256i (&high)[PAIRS],
                                                       const Counted& counted, Answers& answers) {
  const __m256i zero = _mm256_setzero_si256();
  for (int i = 0; i < counted.count; ++i) {
    answers.counted |= 1u << counted.channel[i];
    __m256i sums = _mm256_sad_epu8(i % 2 == 0 ? low[i / 2] : high[i / 2], zero);
    answers.events[counted.channel[i]] +=
        static_cast<uint32_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                              _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
  }
  for (int p = 0; p < PAIRS; ++p) low[p] = high[p] = zero;
}

// 32 bytes at a time, without a branch per status byte: a status byte of a
// known channel gets its new channel from a 16-entry table and is counted,
// by a second table lookup, in the counter of its channel and position. A
// block that holds anything else (a program change, a system byte, a
// channel's first event) is done up to that byte; a whole meta event there
// is taken on the spot and the vectors go on after it. Anything else ends
// the run. PAIRS, the counter pairs kept, follows the count of known
// channels, so that few channels cost few instructions.
template <int PAIRS>
__attribute__((target("avx2"))) size_t convert_vectors(const uint8_t* in, uint8_t* out, size_t done, size_t room,
                                                       const Counted& counted, Answers& answers) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  const __m256i high_nibble = _mm256_set1_epi8(static_cast<char>(0xF0));
  const __m256i program_change = _mm256_set1_epi8(static_cast<char>(PROGRAM_CHANGE));
  const __m256i system = _mm256_set1_epi8(static_cast<char>(SYSTEM));
  const __m256i lanes = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                         22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  const __m256i output_of =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(answers.output_of)));
  // Pair p counts channel 2p in the low four bits of a byte, 2p + 1 in the high.
  __m256i increments[PAIRS];
  for (int p = 0; p < PAIRS; ++p) {
    alignas(16) uint8_t table[16] = {};
    if (2 * p < counted.count) table[counted.channel[2 * p]] = 0x01;
    if (2 * p + 1 < counted.count) table[counted.channel[2 * p + 1]] = 0x10;
    increments[p] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
  }
  __m256i nibbles[PAIRS], low[PAIRS], high[PAIRS];
  for (int p = 0; p < PAIRS; ++p) nibbles[p] = low[p] = high[p] = zero;
  int until_emptied = VECTORS_PER_NIBBLE;
  int until_added = NIBBLES_PER_BYTE;
  while (done + VECTOR <= room) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done));
    __m256i status = _mm256_cmpgt_epi8(zero, bytes);
    __m256i channel = _mm256_and_si256(bytes, low_nibble);
    __m256i kind = _mm256_and_si256(bytes, high_nibble);
    __m256i output = _mm256_shuffle_epi8(output_of, channel);
    __m256i special =
        _mm256_or_si256(_mm256_cmpgt_epi8(zero, output),
                        _mm256_or_si256(_mm256_cmpeq_epi8(kind, program_change), _mm256_cmpeq_epi8(kind, system)));
    const uint32_t stops = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(special, status)));
    __m256i rewritten = _mm256_blendv_epi8(bytes, _mm256_or_si256(kind, output), status);
    // What follows a stop is written again by whoever takes it.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done), rewritten);
    // Data bytes, and the bytes from a stop on, get the key 0xFF, for
    // which the lookup gives 0.
    __m256i key = _mm256_or_si256(channel, _mm256_andnot_si256(status, _mm256_set1_epi8(-1)));
    size_t advance = VECTOR;
    if (stops != 0) {
      advance = static_cast<size_t>(__builtin_ctz(stops));
      key = _mm256_or_si256(key, _mm256_cmpgt_epi8(lanes, _mm256_set1_epi8(static_cast<char>(advance - 1))));
    }
    for (int p = 0; p < PAIRS; ++p) {
      nibbles[p] = _mm256_add_epi8(nibbles[p], _mm256_shuffle_epi8(increments[p], key));
    }
    if (--until_emptied == 0) {
      empty_nibbles(nibbles, low, high);
      until_emptied = VECTORS_PER_NIBBLE;
      if (--until_added == 0) {
        add_counts(low, high, counted, answers);
        until_added = NIBBLES_PER_BYTE;
      }
    }
    done += advance;
    if (stops == 0) continue;
    size_t taken = take_meta_event(in, out, done, room);
    if (taken == 0) break;
    done += taken;
  }
  empty_nibbles(nibbles, low, high);
  add_counts(low, high, counted, answers);
  return done;
}

__attribute__((target("avx2"))) size_t convert_with_vectors(const uint8_t* in, uint8_t* out, size_t done, size_t room,
                                                            Answers& answers) {
  Counted counted;
  for (int ch = 0; ch < 16; ++ch) {
    if (answers.output_of[ch] >= 0) counted.channel[counted.count++] = ch;
  }
  if (counted.count <= 4) return convert_vectors<2>(in, out, done, room, counted, answers);
  if (counted.count <= 8) return convert_vectors<4>(in, out, done, room, counted, answers);
  if (counted.count <= 12) return convert_vectors<6>(in, out, done, room, counted, answers);
  return convert_vectors<8>(in, out, done, room, counted, answers);
}
#endif

// How many bytes of the tag stand at in[at], up to `room`: 1 to 4.
inline size_t tag_matched(const uint8_t* in, size_t at, size_t room) {
  size_t matched = 1;
  while (matched < TAG_LENGTH && at + matched < room && in[at + matched] == static_cast<uint8_t>(TAG[matched])) {
    ++matched;
  }
  return matched;
}

// Outside sequences: copies `in` to `out` and returns where the byte path
// must take over, at a tag or at a letter of one that the block's end cuts
// short, or `room`. Only the tag's first letter can start anything here.
// The letter and the byte that breaks its match go by: that byte is not
// compared again, so "IINFO" is missed, as the byte path misses it. The
// bytes are copied as they are looked at, 64 at a time, and the letters
// that start no tag are passed over inside the loop: against memchr and a
// separate memcpy, a 256 MiB run of packed real music went from 0.42 to
// 0.35 s (the C library's long copy is slow on the EPYC it was measured on).
size_t search_run(const uint8_t* in, uint8_t* out, size_t room) {
  size_t from = 0;
  size_t resume = 0;  // the bytes before it went by with a letter's match
#if defined(__SSE2__)
  const __m128i letter = _mm_set1_epi8(TAG[0]);
  for (; from + 64 <= room; from += 64) {
    __m128i hits[4];
    __m128i any = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + from + 16 * i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + from + 16 * i), bytes);
      hits[i] = _mm_cmpeq_epi8(bytes, letter);
      any = _mm_or_si128(any, hits[i]);
    }
    if (_mm_movemask_epi8(any) == 0) continue;
    uint64_t letters = 0;
    for (int i = 0; i < 4; ++i) {
      letters |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hits[i]))) << (16 * i);
    }
    for (;;) {
      if (resume > from) letters &= resume - from >= 64 ? 0 : ~0ull << (resume - from);
      if (letters == 0) break;
      const size_t at = from + static_cast<size_t>(__builtin_ctzll(letters));
      const size_t matched = tag_matched(in, at, room);
      if (matched == TAG_LENGTH || at + matched == room) return at;
      resume = at + matched + 1;
    }
  }
#endif
  while (from < room) {
    if (from < resume || in[from] != static_cast<uint8_t>(TAG[0])) {
      out[from] = in[from];
      ++from;
      continue;
    }
    const size_t matched = tag_matched(in, from, room);
    if (matched == TAG_LENGTH || from + matched == room) return from;
    resume = from + matched + 1;
  }
  return room;
}

size_t convert_sequence_run(const uint8_t* in, uint8_t* out, size_t room) {
  // The channel answers of the fast path, taken anew from the slots only
  // once they have changed.
  static ChannelAnswers cached;
  refresh_answers(cached);
  Answers answers = {};
  std::memcpy(answers.output_of, cached.output_of, sizeof answers.output_of);
  size_t done = 0;
#if HALVMT32_VECTORS
  // Many runs end within a few dozen bytes (a program change, a channel's
  // first event), too soon for the vectors' set-up to pay: the words go
  // first, and the vectors take over only a run that goes on. 256 bytes of
  // words first: 5.87 instructions a byte on the generated archive, against
  // 9.89 with 64 and 6.75 with 1024.
  static const bool have_avx2 = processor_has_avx2();
  constexpr size_t WORDS_FIRST = 256;
  if (have_avx2 && vectors_wanted && room > WORDS_FIRST) {
    done = convert_words(in, out, 0, room, WORDS_FIRST, answers);
    if (done >= WORDS_FIRST) done = convert_with_vectors(in, out, done, room, answers);
  }
#endif
  // The tail shorter than a vector; where the run ended earlier, this stops
  // at once on the same byte.
  done = convert_words(in, out, done, room, room, answers);
  count_channel_events(answers.events, answers.counted);
  return done;
}

}  // namespace

void use_vector_path(bool wanted) {
#if HALVMT32_VECTORS
  vectors_wanted = wanted;
#else
  (void)wanted;
#endif
}

void convert_plain_run(ByteSource& source, ByteSink& sink) {
  const uint8_t* in = source.data + source.position;
  uint8_t* out = sink.block.data() + sink.used;
  size_t room = std::min(source.length - source.position, sink.block.size() - sink.used);
  size_t done = 0;
  if (!scan_state.in_sequence) {
    // A partial tag from the block before is the byte path's.
    if (scan_state.match_count == 0) done = search_run(in, out, room);
  } else {
    done = convert_sequence_run(in, out, room);
  }
  source.position += done;
  sink.used += done;
  conversion_stats.bytes_processed += done;
}
