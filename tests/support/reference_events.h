// The events of one EVNT chunk read a byte at a time, the plain way, apart
// from the product's reader of events, which the tests hold to it.
#ifndef HALVMT32_REFERENCE_EVENTS_H_
#define HALVMT32_REFERENCE_EVENTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

struct ReferenceEvent {
  uint64_t offset;   // of its status byte
  uint8_t status;
  uint8_t type;      // a meta event's
  uint8_t data[2];   // a channel event's
  uint32_t number;   // a note's duration; a meta or exclusive event's length
  uint64_t ticks;    // the intervals since the chunk's start
  bool after_gap;    // intervals came right before it
};

struct ReferenceRead {
  std::vector<ReferenceEvent> events;
  // "chunk end", "End of Track", or why the events stop parsing (the
  // reasons that the converter's log gives).
  std::string end = "chunk end";
  uint64_t event_offset = 0;   // of the event that stops them
  uint64_t unparsed_from = 0;  // the byte that does not parse
};

// The chunk's data runs from `offset` to `end` of `input`, which may end
// before it does.
ReferenceRead reference_events(const Bytes& input, uint64_t offset, uint64_t end);

// What the product's reader of events finds in the data of an EVNT chunk
// (`data`, the whole of it), read in pieces of `piece` bytes (16 or more),
// against the reference read byte by byte: where they differ, in words;
// empty where they find the same events at the same places, after
// intervals or not, and the same end.
std::string read_difference(const Bytes& data, size_t piece);

// Every EVNT chunk of an archive, found by the product's container reader:
// where its data starts and ends.
struct Chunk {
  uint64_t start, end;
};
std::vector<Chunk> evnt_chunks(const Bytes& archive);

#endif  // HALVMT32_REFERENCE_EVENTS_H_
