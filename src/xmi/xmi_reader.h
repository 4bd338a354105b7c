// Finds XMI structure wherever it stands in a byte stream and tells, byte by
// byte, what each byte is: container, event, or neither. It never writes and
// knows nothing of channels, tables or the log; the structured converter
// and the check share it.
#ifndef HALVMT32_XMI_READER_H_
#define HALVMT32_XMI_READER_H_

#include <cstddef>
#include <cstdint>

enum class XmiRole : uint8_t {
  OUTSIDE,       // no XMI chunk around it
  CHUNK_HEADER,  // the id, length or type of a chunk
  CHUNK_DATA,    // data of a chunk that holds no events (INFO, TIMB, RBRN, ...), a pad byte
  INTERVAL,      // ticks between events
  STATUS,        // the status byte of an event
  DATA,          // a data byte of a channel event
  PROGRAM,       // the data byte of a program change
  DURATION,      // a note's duration
  META_TYPE,     // the type byte of a meta event
  LENGTH,        // the length of a meta or exclusive event
  EVENT_DATA,    // the data of a meta or exclusive event
  AFTER_END,     // what an EVNT chunk holds after its End of Track
  UNPARSED,      // the rest of a chunk whose data does not parse
};

// What a byte completes; several can come with one byte, and the caller
// takes them in this order.
enum XmiNotice : uint8_t {
  NOTICE_HEADER = 1 << 0,          // a top-level FORM or CAT header ends here
  NOTICE_SEQUENCE_START = 1 << 1,  // an EVNT chunk's header ends here
  NOTICE_EVENT = 1 << 2,           // a channel event ends here
  NOTICE_META_START = 1 << 3,      // a meta or exclusive event's length ends here
  NOTICE_TEXT = 1 << 4,            // a data byte of a text meta event
  NOTICE_META_END = 1 << 5,        // a meta or exclusive event ends here
  NOTICE_NOT_PARSED = 1 << 6,      // see not_parsed_*: the rest of a chunk is copied as it is
  NOTICE_SEQUENCE_END = 1 << 7,    // the EVNT chunk ends here
};

constexpr int MAX_OPEN_CHUNKS = 4;  // FORM XDIR or CAT, FORM XMID, and a child

struct XmiReader {
  enum class Mode : uint8_t {
    SEARCH,        // for a FORM or CAT header, the window holds the last bytes
    CHILD_HEADER,  // the id and length of the next chunk inside a container
    FORM_TYPE,     // the type of a FORM inside a CAT
    SKIP,          // chunk data (or slack, or the unparsed rest) up to skip_end
    EVENTS,        // inside an EVNT chunk
  };
  enum class Event : uint8_t {
    BETWEEN,   // an interval or a status byte comes next
    DATA,      // data_left data bytes of a channel event
    DURATION,  // a note's duration
    META_TYPE,
    LENGTH,      // the variable-length length of a meta or exclusive event
    EVENT_DATA,  // data_left bytes of a meta or exclusive event
    ENDED,       // after End of Track
  };
  struct Container {
    uint64_t end;
    uint32_t type;  // XDIR, XMID (CAT) or XMID (FORM)
    uint32_t id;    // FORM or CAT
    bool odd;       // its length is odd: a pad byte follows it
  };

  uint64_t offset = 0;  // of the next byte
  uint64_t total = 0;   // the length of the whole input

  Mode mode = Mode::SEARCH;
  uint8_t window[12] = {};  // SEARCH: the last bytes, newest last
  int window_used = 0;
  Container open[MAX_OPEN_CHUNKS] = {};
  int depth = 0;

  // The chunk whose header or data is being read.
  uint8_t header[8] = {};
  int header_used = 0;
  uint32_t chunk_id = 0;
  uint64_t chunk_start = 0;  // offset of its header
  uint64_t chunk_end = 0;    // of its data, before any pad byte
  uint64_t skip_end = 0;
  XmiRole skip_role = XmiRole::CHUNK_DATA;
  bool skip_ends_child = false;  // a pad byte may follow the skipped bytes

  // Inside an EVNT chunk.
  Event event = Event::BETWEEN;
  uint64_t sequence_start = 0;  // offset of the EVNT header
  int sequence_number = 0;      // 1 for the first EVNT met
  uint64_t event_offset = 0;    // of the status byte of the event being read
  uint8_t status = 0;
  uint8_t data[2] = {};
  int data_used = 0;
  int data_left = 0;
  uint32_t quantity = 0;  // the duration or length read so far
  int quantity_bytes = 0;
  uint32_t duration = 0;  // of the note just ended
  uint8_t meta_type = 0;
  uint32_t meta_length = 0;

  // Set with NOTICE_NOT_PARSED.
  uint64_t not_parsed_offset = 0;
  const char* not_parsed_reason = "";
  uint32_t not_parsed_chunk = 0;  // the id of the chunk whose rest is copied
};

// A reader for an input of `total` bytes.
void xmi_start(XmiReader& reader, uint64_t total);

// A reader for the events of one EVNT chunk alone, whose data runs from
// `offset` to `end`: for a second look at a sequence.
void xmi_start_events(XmiReader& reader, uint64_t offset, uint64_t end);

struct XmiStep {
  XmiRole role;
  uint8_t notices;
};

// The next byte of the input.
XmiStep xmi_step(XmiReader& reader, uint8_t byte);

// The events that xmi_advance passed over, whole: the offsets of their
// status bytes within the bytes it was given, in order. They are channel
// events, and meta events (0xFF) other than End of Track whose length
// takes one byte.
constexpr size_t XMI_BATCH = 1024;
struct XmiEvents {
  size_t count = 0;
  uint32_t at[XMI_BATCH];
};

// Passes over the bytes at the start of `data` that bring no notice but
// whole channel events, exactly as xmi_step would, and fills `events` with
// those (from its start). Returns how many bytes it passed; the caller
// steps the next one itself. Stops early when `events` is full. Inside the
// data of a text event (xmi_in_text) it passes text, each byte of which
// brings NOTICE_TEXT, but the last.
size_t xmi_advance(XmiReader& reader, const uint8_t* data, size_t length, XmiEvents& events);
// The same into `at`, which has room for XMI_BATCH offsets; `count` tells
// how many it holds.
size_t xmi_advance_into(XmiReader& reader, const uint8_t* data, size_t length, uint32_t* at, size_t& count);

// At the end of the input: the notices that its end brings (an EVNT cut off
// before its length ran out).
uint8_t xmi_finish(XmiReader& reader);

// True inside the data of a text meta event.
bool xmi_in_text(const XmiReader& reader);

// The offset of the status byte of a channel event that has begun and not
// ended, or UINT64_MAX: bytes from there on may still change.
uint64_t xmi_pending_event(const XmiReader& reader);

// "FORM", "CAT ", "EVNT" as text.
void chunk_name(uint32_t id, char (&name)[5]);

#endif  // HALVMT32_XMI_READER_H_
