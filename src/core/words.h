// Eight bytes at a time: the readers find status bytes (those with the
// high bit set) in a word instead of byte by byte.
#ifndef HALVMT32_WORDS_H_
#define HALVMT32_WORDS_H_

#include <cstdint>
#include <cstring>

constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;

// bytes[0] in the lowest eight bits, whatever the host's byte order.
inline uint64_t load_word(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

// The index of the lowest byte whose high bit `high` has set (high != 0).
inline unsigned first_high_byte(uint64_t high) { return static_cast<unsigned>(__builtin_ctzll(high)) / 8; }

// Bit k of the result: byte k of `word` has its high bit set. The multiply
// moves the eight high bits into the top byte, each to its own place.
inline uint64_t high_bits_of(uint64_t word) { return ((word & HIGH_BITS) * 0x0002040810204081ull) >> 56; }

// The high bit of each byte of `word` that is not zero.
inline uint64_t nonzero_bytes(uint64_t word) { return (((word & ~HIGH_BITS) + ~HIGH_BITS) | word) & HIGH_BITS; }

// How many bytes of `word` are not zero.
inline unsigned count_nonzero_bytes(uint64_t word) {
  return static_cast<unsigned>(((nonzero_bytes(word) >> 7) * 0x0101010101010101ull) >> 56);
}

// The high bit of each byte of `nibbles` (each byte a value below 16)
// that equals `value`: a byte that differs carries into its own high bit.
inline uint64_t bytes_equal(uint64_t nibbles, uint8_t value) {
  return ~((nibbles ^ (value * 0x0101010101010101ull)) + 0x7F7F7F7F7F7F7F7Full) & HIGH_BITS;
}

#endif  // HALVMT32_WORDS_H_
