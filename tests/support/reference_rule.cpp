/*
 * Compares two buffers position by position, judging a differing byte from its two values and at
 * most two old bytes before it, without parsing events.
 */
#include "reference_rule.h"

bool written_by_a_conversion(const uint8_t* old_bytes, const uint8_t* new_bytes, size_t i) {
  const int a = old_bytes[i], b = new_bytes[i];
  const int one = i >= 1 ? old_bytes[i - 1] : 0, two = i >= 2 ? old_bytes[i - 2] : 0;
  if (a >= 0x80) return a < 0xF0 && b >= 0x80 && (a >> 4) == (b >> 4);
  if (b >= 0x80) return false;
  if (one >= 0xC0 && one < 0xD0) return true;
  if (one >= 0xE0 && one < 0xF0) return true;
  if (one == 0x89 || one == 0x99 || one == 0xA9) return true;
  if (two >= 0xE0 && two < 0xF0 && one < 0x80) return true;
  // In B3 0A 40 the 40 may change, but the 0A may not, since B3 before it opens none of the cases
  // above.
  return two >= 0xB0 && two < 0xC0 && one == 10;
}

size_t reference_first_foreign(const uint8_t* old_bytes, const uint8_t* new_bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (old_bytes[i] != new_bytes[i] && !written_by_a_conversion(old_bytes, new_bytes, i)) return i;
  }
  return length;
}
