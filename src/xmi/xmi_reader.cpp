#include "xmi_reader.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "meta_names.h"
#include "midi_bytes.h"

namespace {

using Mode = XmiReader::Mode;
using Event = XmiReader::Event;

constexpr uint32_t id_of(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint8_t>(text[3]);
}

constexpr uint32_t FORM = id_of("FORM");
constexpr uint32_t CAT = id_of("CAT ");
constexpr uint32_t XDIR = id_of("XDIR");
constexpr uint32_t XMID = id_of("XMID");
constexpr uint32_t EVNT = id_of("EVNT");

constexpr int HEADER_LENGTH = 8;       // id and big-endian length
constexpr int MAX_QUANTITY_BYTES = 4;  // 28 bits, as in standard MIDI files

uint32_t be32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

bool is_id(const uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) {
    if (bytes[i] < 0x20 || bytes[i] > 0x7E) return false;
  }
  return true;
}

// Intervals and data bytes are below 0x80; status bytes are not.
inline bool is_data(uint8_t byte) { return byte < 0x80; }

XmiReader::Container& innermost(XmiReader& r) { return r.open[r.depth - 1]; }

void skip_to(XmiReader& r, uint64_t end, XmiRole role, bool ends_child) {
  r.mode = Mode::SKIP;
  r.skip_end = end;
  r.skip_role = role;
  r.skip_ends_child = ends_child;
}

// What comes after a container's child, or after the container itself:
// a closed container of odd length leaves a pad byte in the one around it.
void next_in_container(XmiReader& r) {
  while (r.depth > 0 && r.offset >= innermost(r).end) {
    bool odd = innermost(r).odd;
    --r.depth;
    if (odd && r.depth > 0 && r.offset < innermost(r).end) {
      skip_to(r, r.offset + 1, XmiRole::CHUNK_DATA, false);
      return;
    }
  }
  if (r.depth == 0) {
    r.mode = Mode::SEARCH;
    r.window_used = 0;
    return;
  }
  r.mode = Mode::CHILD_HEADER;
  r.header_used = 0;
}

// After a child's data: its pad byte, where the container has room for it.
void end_of_child(XmiReader& r) {
  bool odd = (r.chunk_end - r.chunk_start) % 2 != 0;
  if (odd && r.depth > 0 && r.offset < innermost(r).end) {
    skip_to(r, r.offset + 1, XmiRole::CHUNK_DATA, false);
    return;
  }
  next_in_container(r);
}

void note_not_parsed(XmiReader& r, uint64_t where, const char* reason, uint32_t chunk) {
  r.not_parsed_offset = where;
  r.not_parsed_reason = reason;
  r.not_parsed_chunk = chunk;
}

// A chunk header that does not parse: the rest of its container is copied
// as it is, never guessed at.
uint8_t bad_header(XmiReader& r, const char* reason) {
  XmiReader::Container& parent = innermost(r);
  note_not_parsed(r, r.chunk_start, reason, parent.id);
  if (r.offset < parent.end) {
    skip_to(r, parent.end, XmiRole::UNPARSED, false);
  } else {
    next_in_container(r);
  }
  return NOTICE_NOT_PARSED;
}

// An event that does not parse ends the sequence; the rest of its EVNT
// chunk is copied as it is.
uint8_t bad_event(XmiReader& r, uint64_t where, const char* reason) {
  note_not_parsed(r, where, reason, EVNT);
  if (r.offset < r.chunk_end) {
    skip_to(r, r.chunk_end, XmiRole::UNPARSED, true);
  } else {
    end_of_child(r);
  }
  return NOTICE_NOT_PARSED | NOTICE_SEQUENCE_END;
}

bool open_container(XmiReader& r, uint32_t id, uint32_t type, uint64_t end, bool odd) {
  if (end <= r.offset) return false;
  r.open[r.depth++] = XmiReader::Container{end, type, id, odd};
  r.mode = Mode::CHILD_HEADER;
  r.header_used = 0;
  return true;
}

void push_window(XmiReader& r, uint8_t byte) {
  if (r.window_used == 12) {
    for (int i = 0; i < 11; ++i) r.window[i] = r.window[i + 1];
    r.window[11] = byte;
  } else {
    r.window[r.window_used++] = byte;
  }
}

// XMI structure is found wherever it stands: a FORM of type XDIR or XMID,
// or a CAT of type XMID, with room for its type.
uint8_t search(XmiReader& r) {
  if (r.window_used < 12) return 0;
  uint32_t id = be32(r.window), length = be32(r.window + 4), type = be32(r.window + 8);
  bool xmi = (id == FORM && (type == XDIR || type == XMID)) || (id == CAT && type == XMID);
  if (!xmi || length < 4) return 0;
  r.chunk_start = r.offset - 12;
  // A container's length may run past the end of the file (real files do
  // this); the chunks inside are each held to their own lengths.
  uint64_t end = r.chunk_start + HEADER_LENGTH + length;
  if (end > r.total) end = r.total;
  if (!open_container(r, id, type, end, false)) r.window_used = 0;
  return NOTICE_HEADER;
}

uint8_t start_sequence(XmiReader& r) {
  r.mode = Mode::EVENTS;
  r.event = Event::BETWEEN;
  r.sequence_start = r.chunk_start;
  ++r.sequence_number;
  if (r.offset < r.chunk_end) return NOTICE_SEQUENCE_START;
  end_of_child(r);
  return NOTICE_SEQUENCE_START | NOTICE_SEQUENCE_END;
}

uint8_t child_header(XmiReader& r, uint8_t byte) {
  XmiReader::Container& parent = innermost(r);
  if (r.header_used == 0) {
    r.chunk_start = r.offset - 1;
    // Fewer bytes than a header before the container's end: slack.
    if (r.chunk_start + HEADER_LENGTH > parent.end) {
      skip_to(r, parent.end, XmiRole::CHUNK_DATA, false);
      if (r.offset >= parent.end) next_in_container(r);
      return 0;
    }
  }
  r.header[r.header_used++] = byte;
  if (r.header_used < HEADER_LENGTH) return 0;
  r.chunk_id = be32(r.header);
  if (!is_id(r.header)) return bad_header(r, "a chunk id that is no id");
  r.chunk_end = r.offset + be32(r.header + 4);
  if (r.chunk_end > r.total) return bad_header(r, "a chunk length that runs past the end of the file");
  // A chunk may run past the length that its container gives (real files
  // do): it is read by its own length, and the containers end after it.
  for (int i = 0; i < r.depth; ++i) {
    if (r.open[i].end < r.chunk_end) r.open[i].end = r.chunk_end;
  }
  if (r.chunk_id == EVNT && parent.id == FORM && parent.type == XMID) return start_sequence(r);
  if (r.chunk_id == FORM && parent.id == CAT && r.chunk_end - r.offset >= 4) {
    r.mode = Mode::FORM_TYPE;
    r.header_used = 0;
    return 0;
  }
  if (r.offset < r.chunk_end) {
    skip_to(r, r.chunk_end, XmiRole::CHUNK_DATA, true);
  } else {
    end_of_child(r);
  }
  return 0;
}

void form_type(XmiReader& r, uint8_t byte) {
  r.header[r.header_used++] = byte;
  if (r.header_used < 4) return;
  bool odd = (r.chunk_end - r.chunk_start) % 2 != 0;
  if (be32(r.header) == XMID && r.depth < MAX_OPEN_CHUNKS && open_container(r, FORM, XMID, r.chunk_end, odd)) return;
  if (r.offset < r.chunk_end) {
    skip_to(r, r.chunk_end, XmiRole::CHUNK_DATA, true);
  } else {
    end_of_child(r);
  }
}

void start_quantity(XmiReader& r, Event event) {
  r.event = event;
  r.quantity = 0;
  r.quantity_bytes = 0;
}

Event after_meta(const XmiReader& r) {
  return r.status == META_EVENT && r.meta_type == END_OF_TRACK ? Event::ENDED : Event::BETWEEN;
}

// One byte of an EVNT chunk's events.
XmiStep event_byte(XmiReader& r, uint8_t byte) {
  const uint64_t at = r.offset - 1;
  XmiStep step = {XmiRole::STATUS, 0};
  switch (r.event) {
    case Event::BETWEEN:
      if (is_data(byte)) {
        step.role = XmiRole::INTERVAL;
        break;
      }
      r.event_offset = at;
      r.status = byte;
      r.data_used = 0;
      if (int data = data_bytes_of(byte)) {
        r.event = Event::DATA;
        r.data_left = data;
      } else if (byte == META_EVENT) {
        r.event = Event::META_TYPE;
      } else if (byte == EXCLUSIVE_START || byte == EXCLUSIVE_END) {
        start_quantity(r, Event::LENGTH);
      } else {
        return {XmiRole::UNPARSED, bad_event(r, at, "a status byte that starts no event")};
      }
      break;
    case Event::DATA:
      if (!is_data(byte)) return {XmiRole::UNPARSED, bad_event(r, r.event_offset, "a data byte of 0x80 or more")};
      step.role = status_class(r.status) == PROGRAM_CHANGE ? XmiRole::PROGRAM : XmiRole::DATA;
      r.data[r.data_used++] = byte;
      if (--r.data_left > 0) break;
      if (status_class(r.status) == 0x90) {
        start_quantity(r, Event::DURATION);
      } else {
        r.event = Event::BETWEEN;
        step.notices = NOTICE_EVENT;
      }
      break;
    case Event::DURATION:
    case Event::LENGTH: {
      const bool duration = r.event == Event::DURATION;
      step.role = duration ? XmiRole::DURATION : XmiRole::LENGTH;
      r.quantity = r.quantity << 7 | (byte & 0x7F);
      if (!is_data(byte)) {
        if (++r.quantity_bytes == MAX_QUANTITY_BYTES) {
          return {XmiRole::UNPARSED, bad_event(r, r.event_offset, "a number longer than four bytes")};
        }
        break;
      }
      if (duration) {
        r.duration = r.quantity;
        r.event = Event::BETWEEN;
        step.notices = NOTICE_EVENT;
        break;
      }
      if (r.quantity > r.chunk_end - r.offset) {
        return {XmiRole::UNPARSED, bad_event(r, r.event_offset, "an event length that runs past its EVNT chunk")};
      }
      r.meta_length = r.quantity;
      r.data_left = static_cast<int>(r.quantity);  // at most 28 bits
      step.notices = NOTICE_META_START;
      if (r.data_left > 0) {
        r.event = Event::EVENT_DATA;
      } else {
        step.notices |= NOTICE_META_END;
        r.event = after_meta(r);
      }
      break;
    }
    case Event::META_TYPE:
      if (!is_data(byte)) {
        return {XmiRole::UNPARSED, bad_event(r, r.event_offset, "a meta event type of 0x80 or more")};
      }
      step.role = XmiRole::META_TYPE;
      r.meta_type = byte;
      start_quantity(r, Event::LENGTH);
      break;
    case Event::EVENT_DATA:
      step.role = XmiRole::EVENT_DATA;
      if (r.status == META_EVENT && is_text_meta(r.meta_type)) step.notices = NOTICE_TEXT;
      if (--r.data_left > 0) break;
      step.notices |= NOTICE_META_END;
      r.event = after_meta(r);
      break;
    case Event::ENDED:
      step.role = XmiRole::AFTER_END;
      break;
  }
  if (r.offset == r.chunk_end) {
    if (r.event != Event::BETWEEN && r.event != Event::ENDED) {
      note_not_parsed(r, r.event_offset, "an event cut off by the end of its EVNT chunk", EVNT);
      step.notices |= NOTICE_NOT_PARSED;
    }
    step.notices |= NOTICE_SEQUENCE_END;
    end_of_child(r);
  }
  return step;
}

}  // namespace

void xmi_start(XmiReader& reader, uint64_t total) {
  reader = XmiReader{};
  reader.total = total;
}

void xmi_start_events(XmiReader& reader, uint64_t offset, uint64_t end) {
  xmi_start(reader, end);
  reader.offset = offset;
  reader.mode = Mode::EVENTS;
  reader.event = Event::BETWEEN;
  reader.chunk_start = offset >= HEADER_LENGTH ? offset - HEADER_LENGTH : 0;
  reader.chunk_end = end;
}

XmiStep xmi_step(XmiReader& r, uint8_t byte) {
  ++r.offset;
  switch (r.mode) {
    case Mode::SEARCH:
      push_window(r, byte);
      return {XmiRole::OUTSIDE, search(r)};
    case Mode::CHILD_HEADER: {
      uint8_t notices = child_header(r, byte);
      return {notices & NOTICE_NOT_PARSED ? XmiRole::UNPARSED : XmiRole::CHUNK_HEADER, notices};
    }
    case Mode::FORM_TYPE:
      form_type(r, byte);
      return {XmiRole::CHUNK_HEADER, 0};
    case Mode::SKIP: {
      XmiRole role = r.skip_role;
      if (r.offset >= r.skip_end) {
        if (r.skip_ends_child) {
          end_of_child(r);
        } else {
          next_in_container(r);
        }
      }
      return {role, 0};
    }
    case Mode::EVENTS:
      return event_byte(r, byte);
  }
  return {XmiRole::OUTSIDE, 0};
}

namespace {

// The length of the channel event whose status byte is data[0], if it is a
// whole event within `room` bytes and needs nothing but a new channel (or
// program); 0 for anything else, which xmi_step then handles.
size_t whole_event(const uint8_t* data, size_t room) {
  const size_t fixed = 1 + static_cast<size_t>(data_bytes_of(data[0]));
  if (fixed == 1 || room < fixed) return 0;
  for (size_t k = 1; k < fixed; ++k) {
    if (!is_data(data[k])) return 0;
  }
  if (status_class(data[0]) != 0x90) return fixed;
  for (size_t k = fixed; k < fixed + MAX_QUANTITY_BYTES && k < room; ++k) {
    if (is_data(data[k])) return k + 1;  // the duration's last byte
  }
  return 0;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && defined(__GNUC__)
#define HALVMT32_WORDS 1
constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;

// What a status byte starts, for the word loop: its length without a
// note's duration (bits 0-3), whether it is a note (bit 4), and the high
// bits that its data bytes must have clear (bits 15 and 23). 0: anything
// that xmi_step must see.
struct EventShapes {
  uint32_t of[256] = {};
  constexpr EventShapes() {
    for (int status = 0x80; status < 0xF0; ++status) {
      const int data = data_bytes_of(static_cast<uint8_t>(status));
      of[status] = (data == 1 ? 0x8000u | 2 : 0x808000u | 3) | (status_class(static_cast<uint8_t>(status)) == 0x90 ? 0x10u : 0);
    }
  }
};
constexpr EventShapes SHAPES;

// whole_event from the eight bytes that start at the status byte.
inline size_t whole_event_in_word(uint64_t word) {
  const uint32_t shape = SHAPES.of[word & 0xFF];
  const size_t fixed = shape & 0x0F;
  const uint64_t data_bits = shape & 0xFFFF00u;
  // A note's duration: bytes 3 to 6, up to the first whose high bit is clear.
  const uint64_t ends = ~word & 0x0080808080000000ull;
  const size_t note = (shape >> 4) & 1;
  if (fixed == 0 || (word & data_bits) != 0 || (note != 0 && ends == 0)) return 0;
  const size_t duration = static_cast<size_t>(__builtin_ctzll(ends | (1ull << 63))) / 8 - 2;
  return fixed + note * duration;
}
#endif

#if HALVMT32_WORDS && defined(__SSE2__)
#define HALVMT32_WINDOWS 1
constexpr size_t WINDOW = 64;
// Events are taken from the window's first 58 bytes only: one that starts
// there ends in it, since a note with the longest duration that the window
// takes is seven bytes. Up from 48: --parse-xmi on packed real music 13.32
// to 12.98 instructions a byte, the generated archive 12.34 to 11.89.
constexpr size_t WINDOW_EVENTS = 58;

// The whole channel events of 64 bytes at once, from bit masks: which
// bytes have the high bit, which are note, one-data-byte or system status
// values. The status bytes are the high bytes but a note's duration, which
// starts three bytes after the note's status, behind key and velocity;
// whether a byte is a status depends only on the bytes before it, so the
// masks settle from the left in a few rounds. `window` starts where an
// interval or a status may come. Adds the events that start in the first
// 58 bytes to `at` and returns how far the window went: to the first status
// byte that it did not take, which xmi_step or the word way takes when it is
// no whole channel event (a meta or exclusive event, a data byte of 0x80 or
// more, a duration longer than four bytes). 0 where it went nowhere.
// Status bytes with one data byte are those that `pair_bits` finds.
constexpr bool one_data_byte_by_bits() {
  for (int status = 0x80; status < 0xF0; ++status) {
    if (((status & 0xE0) == 0xC0) != (data_bytes_of(static_cast<uint8_t>(status)) == 1)) return false;
  }
  return true;
}
static_assert(one_data_byte_by_bits(), "the window's mask of one-data-byte events follows data_bytes_of");

size_t events_in_window(const uint8_t* window, size_t base, uint32_t* at, size_t& count) {
  const __m128i kind_bits = _mm_set1_epi8(static_cast<char>(0xF0));
  const __m128i pair_bits = _mm_set1_epi8(static_cast<char>(0xE0));
  uint64_t high = 0, note = 0, one_data = 0, system = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16 * i));
    const __m128i kind = _mm_and_si128(bytes, kind_bits);
    auto bits = [](__m128i flags) { return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(flags))); };
    const int shift = 16 * i;
    high |= bits(bytes) << shift;
    note |= bits(_mm_cmpeq_epi8(kind, _mm_set1_epi8(static_cast<char>(0x90)))) << shift;
    one_data |= bits(_mm_cmpeq_epi8(_mm_and_si128(bytes, pair_bits), _mm_set1_epi8(static_cast<char>(0xC0)))) << shift;
    system |= bits(_mm_cmpeq_epi8(kind, kind_bits)) << shift;
  }
  const uint64_t low = ~high;
  uint64_t status = high;
  for (int round = 0;; ++round) {
    const uint64_t notes = status & note & (low >> 1) & (low >> 2);
    uint64_t duration = (notes << 3) & high;
    duration |= (duration << 1) & high;
    duration |= (duration << 1) & high;
    const uint64_t settled = high & ~duration;
    if (settled == status) break;
    if (round == 8) return 0;
    status = settled;
  }
  const uint64_t stops = status & (system | (high >> 1) | ((high >> 2) & ~one_data) |
                                   (note & (high >> 3) & (high >> 4) & (high >> 5) & (high >> 6)));
  size_t limit = stops != 0 ? static_cast<size_t>(__builtin_ctzll(stops)) : WINDOW_EVENTS;
  if (limit > WINDOW_EVENTS) limit = WINDOW_EVENTS;
  const uint64_t before_limit = (1ull << limit) - 1;
  for (uint64_t taken = status & before_limit; taken != 0; taken &= taken - 1) {
    at[count++] = static_cast<uint32_t>(base + static_cast<size_t>(__builtin_ctzll(taken)));
  }
  // What lies between the events taken and the next status byte is
  // intervals; a duration's high bytes are no status.
  const uint64_t rest = status & ~before_limit;
  return rest != 0 ? static_cast<size_t>(__builtin_ctzll(rest)) : WINDOW;
}
#endif

// The length of the meta event at data[0], if it is whole within `room`
// bytes, has a length of one byte and is no End of Track; else 0.
size_t whole_meta_event(const uint8_t* data, size_t room) {
  if (data[0] != META_EVENT || room < 3 || !is_data(data[1]) || data[1] == END_OF_TRACK || !is_data(data[2])) return 0;
  size_t length = 3u + data[2];
  return length <= room ? length : 0;
}

void slide_window(XmiReader& r, const uint8_t* data, size_t passed) {
  if (passed >= 12) {
    for (int i = 0; i < 12; ++i) r.window[i] = data[passed - 12 + static_cast<size_t>(i)];
    r.window_used = 12;
    return;
  }
  for (size_t i = 0; i < passed; ++i) push_window(r, data[i]);
}

// The next whole event from `done` on, past its intervals: its offset in
// *at, and its length; 0 where xmi_step must take over at *at (or at the
// end of `room`, all intervals). Channel events and meta events with a
// one-byte length other than End of Track.
size_t next_whole_event(const uint8_t* data, size_t done, size_t room, size_t* at) {
#if HALVMT32_WORDS
  // Eight bytes at a time: a run of intervals in one step, an event by its
  // high bits, taken out of the sixteen bytes loaded.
  while (done + 16 <= room) {
    uint64_t low_word, high_word;
    std::memcpy(&low_word, data + done, 8);
    std::memcpy(&high_word, data + done + 8, 8);
    const uint64_t high = low_word & HIGH_BITS;
    if (high == 0) {
      done += 8;
      continue;
    }
    // Two shifts, so that no interval (a shift of 0) needs no branch.
    const unsigned skip = static_cast<unsigned>(__builtin_ctzll(high)) & ~7u;
    *at = done + skip / 8;
    const uint64_t word = low_word >> skip | (high_word << 1) << (63 - skip);
    const size_t event = whole_event_in_word(word);
    return event != 0 ? event : whole_meta_event(data + *at, room - *at);
  }
#endif
  while (done < room && is_data(data[done])) ++done;
  *at = done;
  if (done == room) return 0;
  const size_t event = whole_event(data + done, room - done);
  return event != 0 ? event : whole_meta_event(data + done, room - done);
}

}  // namespace

size_t xmi_advance(XmiReader& reader, const uint8_t* data, size_t length, XmiEvents& events) {
  return xmi_advance_into(reader, data, length, events.at, events.count);
}

size_t xmi_advance_into(XmiReader& r, const uint8_t* data, size_t length, uint32_t* events, size_t& found) {
  found = 0;
  size_t done = 0;
  switch (r.mode) {
    case Mode::SEARCH: {
      // A header ends three bytes after the X of its type: the bytes before
      // an X (and three past the window's tail) cannot end one.
      if (r.window_used > 0 && r.window_used < 12) return 0;
      size_t stop = length;
      for (size_t i = 0; i < length; ++i) {
        if (data[i] == 'X') {
          stop = i;
          break;
        }
      }
      // The window's last bytes may hold the start of a type.
      if (r.window_used == 12) {
        for (int tail = 9; tail < 12; ++tail) {
          if (r.window[tail] == 'X') stop = 0;
        }
      }
      done = stop;
      slide_window(r, data, done);
      break;
    }
    case Mode::SKIP:
      // The last byte is left to xmi_step, which moves on from it.
      if (r.skip_end - r.offset > 1) done = static_cast<size_t>(std::min<uint64_t>(length, r.skip_end - r.offset - 1));
      break;
    case Mode::EVENTS: {
      const uint64_t left_in_chunk = r.chunk_end - r.offset;
      // Leave the chunk's last byte to xmi_step, which ends the sequence.
      size_t room = static_cast<size_t>(std::min<uint64_t>(length, left_in_chunk > 0 ? left_in_chunk - 1 : 0));
      if (r.event == Event::EVENT_DATA) {
        done = std::min(room, static_cast<size_t>(r.data_left - 1));
        r.data_left -= static_cast<int>(done);
      } else if (r.event == Event::ENDED) {
        done = room;
      } else if (r.event == Event::BETWEEN) {
        size_t count = 0;
        int word_events = 0;  // events the word way takes before a window is tried again
        while (count < XMI_BATCH) {
#if HALVMT32_WINDOWS
          // 64 bytes at a time where they hold nothing but channel events:
          // took --parse-xmi on the packed samples from 24.7 to 18.1
          // instructions a byte. Where meta events come every few bytes a
          // window goes only as far as the next one; then the word way takes
          // a few events before windows are tried again (19.6 without).
          if (word_events == 0 && done + WINDOW <= room && count + WINDOW_EVENTS <= XMI_BATCH) {
            size_t went = events_in_window(data + done, done, events, count);
            done += went;
            if (went >= WINDOW / 4) continue;
            word_events = 8;
          }
          if (word_events > 0) --word_events;
#endif
          size_t at = done;
          size_t event = next_whole_event(data, done, room, &at);
          done = at;
          if (event == 0) break;
          events[count++] = static_cast<uint32_t>(at);
          done = at + event;
        }
        found = count;
      }
      break;
    }
    case Mode::CHILD_HEADER:
    case Mode::FORM_TYPE:
      break;
  }
  r.offset += done;
  return done;
}

uint8_t xmi_finish(XmiReader& r) {
  if (r.mode != Mode::EVENTS) return 0;
  uint8_t notices = NOTICE_SEQUENCE_END;
  if (r.event != Event::BETWEEN && r.event != Event::ENDED) {
    note_not_parsed(r, r.event_offset, "an event cut off by the end of the file", EVNT);
    notices |= NOTICE_NOT_PARSED;
  }
  r.mode = Mode::SEARCH;
  return notices;
}

bool xmi_in_text(const XmiReader& r) {
  return r.mode == Mode::EVENTS && r.event == Event::EVENT_DATA && r.status == META_EVENT && is_text_meta(r.meta_type);
}

uint64_t xmi_pending_event(const XmiReader& r) {
  bool channel_event = r.mode == Mode::EVENTS && (r.event == Event::DATA || r.event == Event::DURATION);
  return channel_event ? r.event_offset : UINT64_MAX;
}

void chunk_name(uint32_t id, char (&name)[5]) {
  for (int i = 0; i < 4; ++i) name[i] = static_cast<char>(id >> (24 - 8 * i));
  name[4] = '\0';
}
