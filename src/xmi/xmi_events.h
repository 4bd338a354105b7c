// The one reader of the events inside an EVNT chunk, which --parse-xmi,
// --check and the plans share. It reads as many whole events as the bytes
// given it hold, notes where each one starts, counts what the sequence's
// plan needs, and says where and why the events end. It never writes.
#ifndef HALVMT32_XMI_EVENTS_H_
#define HALVMT32_XMI_EVENTS_H_

#include <cstddef>
#include <cstdint>

#include "midi_bytes.h"
#include "sequence_count.h"

enum class EventsEnd : uint8_t {
  OPEN,          // the events go on past the bytes read so far
  CHUNK_END,     // the chunk ended between events
  TRACK_END,     // End of Track came; what the chunk holds after it is no event
  NOT_PARSED,    // an event does not parse; the rest of the chunk is not read
  CUT,           // the chunk's end (or the input's) came inside an event
};

// Where the reading of one EVNT chunk stands, from one piece of its bytes
// to the next.
struct EventScan {
  uint64_t offset = 0;     // of the next byte to read
  uint64_t end = 0;        // of the chunk's data
  uint64_t data_left = 0;  // of a meta or exclusive event begun: its data runs on past the bytes read
  size_t continued = 0;    // the last read began with this many bytes of such data
  bool gap = false;        // intervals came since the last event
  bool ending = false;     // the event begun is End of Track
  EventsEnd state = EventsEnd::OPEN;
  uint64_t event_offset = 0;   // NOT_PARSED, CUT, and while data_left: of the event's status byte
  uint64_t unparsed_from = 0;  // NOT_PARSED: of the byte that does not parse, the first one left
  const char* reason = "";     // NOT_PARSED, CUT
  SequenceCount count;
};

// An event's record: where its status byte stands in the bytes given, and
// this bit where intervals came before it.
constexpr uint32_t AFTER_GAP = 1u << 31;
constexpr uint32_t RECORD_AT = AFTER_GAP - 1;

// The chunk's data runs from `offset` to `end`.
void start_events(EventScan& scan, uint64_t offset, uint64_t end);

inline bool events_open(const EventScan& scan) { return scan.state == EventsEnd::OPEN; }

// Reads the events in the `length` bytes at `data`, which hold the input
// from scan.offset on (no further than the chunk's end) and have
// WINDOW_SLACK readable bytes after them. An event that runs past them is
// left for the next read (with its bytes) but for the data of a meta or
// exclusive event, which it notes once its head is read. Records the
// events in `records`, which has room for length / 2 + 1 (an event is two
// bytes at the least), and their count in `count`. Returns the bytes read:
// the state tells whether the events go on.
size_t read_events(EventScan& scan, const uint8_t* data, size_t length, uint32_t* records, size_t& count);

// The input ended before the chunk did, `left` bytes after scan.offset: an
// event begun there is cut off.
void end_events_with_input(EventScan& scan, size_t left);

// A variable-length number, four bytes at the most, as durations and
// lengths are written: its value and its length in bytes (0: longer).
struct Number {
  uint32_t value;
  uint32_t length;
};
Number read_number(const uint8_t* bytes);

// What comes before the data of a meta (FF) or exclusive (F0, F7) event
// that read_events has read: its type (meta events), its data's length,
// and the bytes before the data.
struct EventHead {
  uint8_t type;
  uint32_t length;
  uint32_t head;
};
EventHead event_head(const uint8_t* event);

// The length of a channel event that read_events has read; a note's with
// its duration.
size_t channel_event_length(const uint8_t* event);

#endif  // HALVMT32_XMI_EVENTS_H_
