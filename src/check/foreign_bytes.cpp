#include "foreign_bytes.h"

#include <cstring>

namespace {

// The rule over a stretch of `count` bytes from `at`: whether any is
// foreign. Sixty-four at a time, a count the compiler's vectors take whole.
constexpr size_t STRETCH = 64;

inline uint8_t any_foreign(const uint8_t* old_bytes, const uint8_t* new_bytes, size_t at, size_t count) {
  uint8_t any = 0;
  const uint8_t* old_at = old_bytes + at;
  const uint8_t* back1 = old_at - 1;
  const uint8_t* back2 = old_at - 2;
  const uint8_t* new_at = new_bytes + at;
  for (size_t k = 0; k < count; ++k) any |= foreign_byte(back2[k], back1[k], old_at[k], new_at[k]);
  return any;
}

}  // namespace

size_t first_foreign(const uint8_t* old_bytes, const uint8_t* new_bytes, size_t length, bool& differs) {
  for (size_t at = 0; at < length; at += STRETCH) {
    const size_t count = length - at < STRETCH ? length - at : STRETCH;
    // Equal stretches, outside the music, go by at the C library's speed.
    if (std::memcmp(old_bytes + at, new_bytes + at, count) == 0) continue;
    differs = true;
    const uint8_t any = count == STRETCH ? any_foreign(old_bytes, new_bytes, at, STRETCH)
                                          : any_foreign(old_bytes, new_bytes, at, count);
    if (any == 0) continue;
    for (const uint8_t* old_at = old_bytes + at;; ++old_at) {
      const size_t k = static_cast<size_t>(old_at - old_bytes);
      if (foreign_byte(old_at[-2], old_at[-1], old_at[0], new_bytes[k]) != 0) return k;
    }
  }
  return length;
}
