// What the reader of events gathers of a sequence as it goes, and the
// records add to afterwards: the channels that play, in which order, with
// how many notes, and whether the sequence addresses an MT-32 already.
#ifndef HALVMT32_SEQUENCE_COUNT_H_
#define HALVMT32_SEQUENCE_COUNT_H_

#include <cstddef>
#include <cstdint>

struct SequenceCount {
  // What the reader of events gathers: bit ch, channel ch has notes; bit
  // 16 + ch, it has events.
  uint32_t channels = 0;
  bool mt32_tune = false;
  // What the records give: the channels in the order of their first
  // event, the rank of each one's first note, and the notes of each.
  int8_t order[16] = {};
  int channels_seen = 0;
  uint16_t seen = 0;
  int8_t first_note[16] = {};
  uint16_t noted = 0;
  int channels_with_notes = 0;
  uint32_t notes[16] = {};
  bool notes_counted = false;
};

// An exclusive event (F0 or F7) whose data starts with the `length` bytes
// at `head` (its first four are enough).
void count_exclusive(SequenceCount& count, const uint8_t* head, size_t length);
constexpr size_t EXCLUSIVE_HEAD = 4;  // enough of an exclusive message to tell a Roland MT-32 one

#endif  // HALVMT32_SEQUENCE_COUNT_H_
