/*
 * Tests exclusive messages for an MT-32 address until one matches; the flag then stays set.
 */
#include "sequence_count.h"

#include <algorithm>

#include "mt32_sound.h"

void count_exclusive(SequenceCount& count, const uint8_t* head, size_t length) {
  if (!count.mt32_tune) count.mt32_tune = addresses_mt32(head, std::min(length, EXCLUSIVE_HEAD));
}
