#include "foreign_bytes.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define HALVMT32_GUARD_AVX2 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "channel_allocator.h"
#include "midi_bytes.h"
#include "mt32_sound.h"
#include "processors.h"

namespace {

bool wide_vectors_wanted = true;

// Where SOUND.TRE differs from SOUND.OLD at a byte that one of the
// conversions writes, whatever table it used: the channel of a status byte
// (by value, a byte of 0x80 to 0xEF wherever it stands; structured, a real
// event's), and the data bytes that a conversion rewrites, known from the
// status byte before them in SOUND.OLD: a program, a rhythm key (MIDI 10),
// a pan value, a pitch bend. A byte that the rule lets by without being an
// event's is one that a conversion leaves as it is, so it lets by only
// what cannot lose the music. `back2` and `back1` are the two bytes before
// in SOUND.OLD.
bool conversion_writes(uint8_t back2, uint8_t back1, uint8_t old_byte, uint8_t new_byte) {
  if (old_byte >= 0x80) {
    return old_byte < SYSTEM && new_byte >= 0x80 && status_class(new_byte) == status_class(old_byte);
  }
  if (new_byte >= 0x80) return false;
  const bool after_status = back1 >= 0x80;
  if (after_status && status_class(back1) == PROGRAM_CHANGE) return true;
  if (after_status && status_class(back1) == PITCH_BEND) return true;
  if (after_status && is_rhythm_key_event(back1)) return true;
  if (back2 >= 0x80 && status_class(back2) == PITCH_BEND && back1 < 0x80) return true;
  return back2 >= 0x80 && status_class(back2) == 0xB0 && back1 == PAN_CONTROLLER;
}

#if HALVMT32_GUARD_AVX2
__attribute__((target("avx2"))) inline __m256i has(__m256i flags, char flag) {
  const __m256i bit = _mm256_set1_epi8(flag);
  return _mm256_cmpeq_epi8(_mm256_and_si256(flags, bit), bit);
}

// The rule above on 32 bytes at once, without a branch: bit k is set where
// byte at + k differs and the rule lets it by nowhere. What a byte two or
// one before may make of a data byte comes from a table on its high four
// bits, which gives data bytes nothing.
__attribute__((target("avx2"))) inline uint32_t foreign_bits(const uint8_t* old_bytes, const uint8_t* new_bytes,
                                                             size_t at) {
  constexpr char ANY_DATA = 1, KEY = 2, BEND = 4, CONTROLLER = 8;  // what a status class lets change after it
  const __m256i classes = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, KEY, KEY, KEY, CONTROLLER, ANY_DATA, 0,
                                           ANY_DATA | BEND, 0, 0, 0, 0, 0, 0, 0, 0, 0, KEY, KEY, KEY, CONTROLLER,
                                           ANY_DATA, 0, ANY_DATA | BEND, 0);
  const __m256i low_bits = _mm256_set1_epi8(0x0F), high_bits = _mm256_set1_epi8(static_cast<char>(0xF0));
  const __m256i data_byte = _mm256_set1_epi8(-1);  // x > -1: the high bit clear
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(old_bytes + at));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(new_bytes + at));
  const __m256i one = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(old_bytes + at - 1));
  const __m256i two = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(old_bytes + at - 2));
  const __m256i one_class = _mm256_shuffle_epi8(classes, _mm256_and_si256(_mm256_srli_epi16(one, 4), low_bits));
  const __m256i two_class = _mm256_shuffle_epi8(classes, _mm256_and_si256(_mm256_srli_epi16(two, 4), low_bits));
  // A status byte below 0xF0 whose channel alone changed.
  const __m256i kind = _mm256_and_si256(a, high_bits);
  const __m256i status =
      _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpgt_epi8(a, data_byte), _mm256_cmpeq_epi8(kind, high_bits)),
                          _mm256_cmpeq_epi8(kind, _mm256_and_si256(b, high_bits)));
  // A data byte that stays one, after a program change or a bend's status
  // byte, a rhythm key event's, a bend's two before, or a pan's.
  const __m256i rhythm_key =
      _mm256_and_si256(has(one_class, KEY), _mm256_cmpeq_epi8(_mm256_and_si256(one, low_bits),
                                                              _mm256_set1_epi8(RHYTHM_CHANNEL)));
  const __m256i after_two = _mm256_or_si256(
      _mm256_and_si256(has(two_class, BEND), _mm256_cmpgt_epi8(one, data_byte)),
      _mm256_and_si256(has(two_class, CONTROLLER), _mm256_cmpeq_epi8(one, _mm256_set1_epi8(PAN_CONTROLLER))));
  const __m256i written = _mm256_or_si256(_mm256_or_si256(has(one_class, ANY_DATA), rhythm_key), after_two);
  const __m256i data = _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_or_si256(a, b), data_byte), written);
  const __m256i allowed = _mm256_or_si256(_mm256_cmpeq_epi8(a, b), _mm256_or_si256(status, data));
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(allowed));
}

// first_foreign's way sixty-four bytes at a time, up to the last whole
// sixty-four: the offset of the first byte that no conversion writes, or
// SIZE_MAX with *done set to how far it went. One branch for sixty-four
// equal bytes, which the two kinds of stretch (equal outside the music,
// changed inside) predict, and one for a byte that the rule does not let
// by, which a conversion never has. Against the sixteen bytes below, whose
// branches a --parse-xmi SOUND.TRE (its bends and drums) leaves hard to
// predict: a 1 MiB pair 0.42 to 0.30 ms after --parse-xmi, 0.22 as before
// after the default way (one processor, medians of 200); a --parse-xmi run
// on 1 MiB 0.93 of the time, a default run 0.98 (medians of 40).
__attribute__((target("avx2"))) size_t first_foreign_avx2(const uint8_t* old_bytes, const uint8_t* new_bytes,
                                                          size_t length, bool& differs, size_t* done) {
  size_t i = 0;
  for (; i + 64 <= length; i += 64) {
    const __m256i same = _mm256_and_si256(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(old_bytes + i)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(new_bytes + i))),
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(old_bytes + i + 32)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(new_bytes + i + 32))));
    if (static_cast<uint32_t>(_mm256_movemask_epi8(same)) == 0xFFFFFFFFu) continue;
    differs = true;
    uint64_t foreign = foreign_bits(old_bytes, new_bytes, i) |
                       static_cast<uint64_t>(foreign_bits(old_bytes, new_bytes, i + 32)) << 32;
    for (; foreign != 0; foreign &= foreign - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctzll(foreign));
      if (!conversion_writes(old_bytes[at - 2], old_bytes[at - 1], old_bytes[at], new_bytes[at])) return at;
    }
  }
  *done = i;
  return SIZE_MAX;
}
#endif

}  // namespace

size_t first_foreign(const uint8_t* old_bytes, const uint8_t* new_bytes, size_t length, bool& differs) {
  size_t i = 0;
#if HALVMT32_GUARD_AVX2
  static const bool avx2 = processor_has_avx2();
  if (avx2 && wide_vectors_wanted) {
    const size_t foreign = first_foreign_avx2(old_bytes, new_bytes, length, differs, &i);
    if (foreign != SIZE_MAX) return foreign;
  }
#endif
#if defined(__SSE2__)
  // Sixteen bytes at a time, the rule above in vectors: only a byte that
  // it lets by nowhere is looked at alone. A converted archive has a
  // changed byte every few, so this keeps its check near the speed of a
  // plain compare: 256 MiB of packed real music after the default way went
  // from 0.10 to 0.02 s. Looking at the data's rules only where a byte
  // other than a status byte changed, and at sixty-four equal bytes with
  // one branch, then took a 1 MiB pair from 0.44 to 0.32 ms (medians of 300).
  const __m128i kind_bits = _mm_set1_epi8(static_cast<char>(0xF0));
  auto kind_is = [&kind_bits](__m128i bytes, int kind) {
    return _mm_cmpeq_epi8(_mm_and_si128(bytes, kind_bits), _mm_set1_epi8(static_cast<char>(kind)));
  };
  const __m128i zero = _mm_setzero_si128();
  const __m128i rhythm = _mm_set1_epi8(RHYTHM_CHANNEL);
  const __m128i pan = _mm_set1_epi8(static_cast<char>(PAN_CONTROLLER));
  for (; i + 16 <= length; i += 16) {
    // Sixty-four equal bytes at once: one branch for each, which the two
    // kinds of stretch (equal outside the music, changed inside) predict.
    if ((i & 63) == 0 && i + 64 <= length) {
      __m128i same = _mm_set1_epi8(-1);
      for (size_t k = 0; k < 64; k += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(old_bytes + i + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(new_bytes + i + k));
        same = _mm_and_si128(same, _mm_cmpeq_epi8(a, b));
      }
      if (_mm_movemask_epi8(same) == 0xFFFF) {
        i += 48;
        continue;
      }
    }
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(old_bytes + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(new_bytes + i));
    const unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
    if (equal == 0xFFFF) continue;
    differs = true;
    // A status byte below 0xF0 whose channel alone changed: most changed
    // bytes of a converted archive, and the rest is not looked at for them.
    const __m128i channel = _mm_andnot_si128(kind_is(a, SYSTEM), _mm_cmpeq_epi8(_mm_and_si128(a, kind_bits),
                                                                               _mm_and_si128(b, kind_bits)));
    const unsigned statuses = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmplt_epi8(a, zero), channel)));
    if ((~equal & ~statuses & 0xFFFF) == 0) continue;
    const __m128i one = _mm_loadu_si128(reinterpret_cast<const __m128i*>(old_bytes + i - 1));
    const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(old_bytes + i - 2));
    const __m128i one_status = _mm_cmplt_epi8(one, zero), two_status = _mm_cmplt_epi8(two, zero);
    // A data byte that stays one, after the status bytes that make it a
    // program, a bend, a rhythm key or a pan value.
    const __m128i rhythm_key = _mm_and_si128(_mm_cmpeq_epi8(_mm_andnot_si128(kind_bits, one), rhythm),
                                             _mm_or_si128(_mm_or_si128(kind_is(one, NOTE_OFF), kind_is(one, 0x90)),
                                                          kind_is(one, 0xA0)));
    const __m128i after_one =
        _mm_and_si128(one_status, _mm_or_si128(_mm_or_si128(kind_is(one, PROGRAM_CHANGE), kind_is(one, PITCH_BEND)),
                                               rhythm_key));
    const __m128i after_two = _mm_and_si128(
        two_status, _mm_or_si128(_mm_andnot_si128(one_status, kind_is(two, PITCH_BEND)),
                                 _mm_and_si128(kind_is(two, 0xB0), _mm_cmpeq_epi8(one, pan))));
    const __m128i data = _mm_andnot_si128(_mm_or_si128(a, b), _mm_set1_epi8(static_cast<char>(0x80)));
    const __m128i allowed_data = _mm_and_si128(_mm_cmpeq_epi8(data, _mm_set1_epi8(static_cast<char>(0x80))),
                                               _mm_or_si128(after_one, after_two));
    const unsigned candidates = ~equal & ~statuses & ~static_cast<unsigned>(_mm_movemask_epi8(allowed_data)) & 0xFFFF;
    for (unsigned left = candidates; left != 0; left &= left - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(left));
      if (!conversion_writes(old_bytes[at - 2], old_bytes[at - 1], old_bytes[at], new_bytes[at])) return at;
    }
  }
#endif
  for (; i < length; ++i) {
    if (old_bytes[i] == new_bytes[i]) continue;
    differs = true;
    if (!conversion_writes(old_bytes[i - 2], old_bytes[i - 1], old_bytes[i], new_bytes[i])) return i;
  }
  return length;
}

void use_wide_vectors(bool wanted) { wide_vectors_wanted = wanted; }
