// The notes and events of every sequence in an archive, as the reference
// reader of events finds them (support/reference_events.h).
#ifndef HALVMT32_XMI_NOTES_H_
#define HALVMT32_XMI_NOTES_H_

#include <cstdint>
#include <vector>

#include "test_support.h"

struct DecodedNote {
  int sequence;
  uint64_t onset;  // ticks from the start of its sequence
  int channel, key, velocity;
  uint32_t duration;
  bool operator==(const DecodedNote& other) const {
    return sequence == other.sequence && onset == other.onset && channel == other.channel && key == other.key &&
           velocity == other.velocity && duration == other.duration;
  }
};

std::vector<DecodedNote> decode_notes(const Bytes& archive);

// Every channel event of every sequence, in order.
struct DecodedEvent {
  int sequence;
  uint64_t onset;
  uint8_t status;
  uint8_t data[2];
};

std::vector<DecodedEvent> decode_events(const Bytes& archive);

// For each sequence, the source channels in the order of their first event.
std::vector<std::vector<int>> channel_order(const Bytes& archive);

#endif  // HALVMT32_XMI_NOTES_H_
