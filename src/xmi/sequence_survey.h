// What --parse-xmi (and --check) must know of a sequence before its first
// event: which channels get the MT-32's melodic parts, and whether the tune
// addresses an MT-32 already. Counted from its events where the reader meets
// them all at once; else found by reading its EVNT chunk once more, from the
// source, so that nothing of it is held.
#ifndef HALVMT32_SEQUENCE_SURVEY_H_
#define HALVMT32_SEQUENCE_SURVEY_H_

#include <cstddef>
#include <cstdint>

#include "byte_stream.h"
#include "midi_bytes.h"

struct SequencePlan {
  uint16_t part_channels;  // as ChannelSlots takes it
  bool mt32_tune;          // it holds a Roland MT-32 exclusive message
};

// What a survey counts of a sequence's events, for a reader that meets them
// itself and so needs no second read.
struct SequenceCount {
  uint32_t notes[16] = {};
  int first_note[16] = {};
  int channels_with_notes = 0;
  bool mt32_tune = false;
};

inline void count_note(SequenceCount& count, uint8_t status) {
  if (status_class(status) != 0x90) return;
  const int ch = status_channel(status);
  if (count.notes[ch]++ == 0) count.first_note[ch] = count.channels_with_notes++;
}

// An exclusive event (F0 or F7) whose data starts with the `length` bytes
// at `head` (its first four are enough).
void count_exclusive(SequenceCount& count, const uint8_t* head, size_t length);

SequencePlan plan_of(const SequenceCount& count);

// The events of the EVNT chunk whose data runs from `start` to `end` of the
// source's input. A read that fails gives the plan of no survey: every
// channel takes a part, as it comes (the run's own read then fails too).
SequencePlan survey_sequence(const ByteSource& source, uint64_t start, uint64_t end);

#endif  // HALVMT32_SEQUENCE_SURVEY_H_
