// What --parse-xmi (and --check) must know of a sequence before its first
// event: which channels get the MT-32's melodic parts, and whether the tune
// addresses an MT-32 already. Found by reading its EVNT chunk once more, from
// the source, so that nothing of it is held.
#ifndef HALVMT32_SEQUENCE_SURVEY_H_
#define HALVMT32_SEQUENCE_SURVEY_H_

#include <cstdint>

#include "byte_stream.h"

struct SequencePlan {
  uint16_t part_channels;  // as ChannelSlots takes it
  bool mt32_tune;          // it holds a Roland MT-32 exclusive message
};

// The events of the EVNT chunk whose data runs from `start` to `end` of the
// source's input. A read that fails gives the plan of no survey: every
// channel takes a part, as it comes (the run's own read then fails too).
SequencePlan survey_sequence(const ByteSource& source, uint64_t start, uint64_t end);

#endif  // HALVMT32_SEQUENCE_SURVEY_H_
