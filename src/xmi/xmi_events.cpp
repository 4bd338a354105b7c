#include "xmi_events.h"

#include <algorithm>

#include "meta_names.h"
#include "words.h"

namespace {

// What an event's bytes in reach make of it.
enum class Take : uint8_t {
  WHOLE,  // its length is known; a meta or exclusive event's data may run on past the bytes in reach
  MORE,   // it runs past the bytes in reach
  BAD,    // a byte of it does not parse
};

struct Parse {
  Take take;
  size_t length;       // WHOLE: the whole event's; BAD: where the byte that does not parse stands
  const char* reason;  // BAD
};

constexpr Parse whole(size_t length) { return {Take::WHOLE, length, ""}; }
constexpr Parse more() { return {Take::MORE, 0, ""}; }
constexpr Parse bad(size_t at, const char* reason) { return {Take::BAD, at, reason}; }

const char LONG_NUMBER[] = "a number longer than four bytes";

// A number at `at` of the event that has `avail` bytes in reach: past
// them, or longer than four bytes where its fourth byte is in reach.
inline Parse number_problem(size_t at, size_t avail) {
  return at + 3 < avail ? bad(at + 3, LONG_NUMBER) : more();
}

// The length of the number whose first bytes `word` holds, lowest first:
// up to the first byte whose high bit is clear; 0 where none of four is.
inline uint32_t number_length(uint64_t word) {
  const uint64_t ends = ~word & 0x80808080u;
  return ends == 0 ? 0 : first_high_byte(ends) + 1;
}

// What a status byte starts, as the word way takes it: its length before
// a note's duration (bits 0-3), the high bits that its data bytes must
// have clear (bits 15 and 23; bit 7, which every status byte has, for a
// byte that starts no channel event), and the bit of its channel among the
// channels with notes (bits 32-47) and with events (bits 48-63), as
// SequenceCount gathers them. And for a note, a mask that keeps its
// duration's length.
struct Shapes {
  uint64_t of[256] = {};
  uint64_t duration_mask[256] = {};
  constexpr Shapes() {
    for (int status = 0; status < 256; ++status) of[status] = 0x80;
    for (int status = 0x80; status < 0xF0; ++status) {
      const int data = data_bytes_of(static_cast<uint8_t>(status));
      const bool note = (status & 0xF0) == 0x90;
      const uint64_t channel = uint64_t{1} << (status & 0x0F);
      of[status] = (data == 1 ? 0x8000u | 2 : 0x808000u | 3) | (note ? channel << 32 : 0) | channel << 48;
      duration_mask[status] = note ? ~uint64_t{0} : 0;
    }
  }
};
constexpr Shapes SHAPES;

inline size_t fixed_length(uint64_t shape) { return shape & 0x0F; }
inline bool is_note(uint8_t status) { return SHAPES.duration_mask[status] != 0; }

// The length of the channel event at `event` where it is a whole one
// within `avail` bytes, else 0 (channel_problem says why): the one rule of
// a channel event's length. Notes and the rest come mixed, so it is put
// together without a branch, from the one word loaded: a note's duration
// is bytes 3 to 6, up to the first whose high bit is clear (5 where none
// is, which makes the length 8, longer than any event), taken for every
// event and kept for notes only.
inline size_t whole_channel_event(const uint8_t* event, size_t avail) {
  const uint64_t word = load_word(event);
  const uint64_t shape = SHAPES.of[word & 0xFF];
  const size_t duration = first_high_byte((~word & 0x0080808080000000ull) | 1ull << 63) - 2;
  const size_t length = fixed_length(shape) + (duration & SHAPES.duration_mask[word & 0xFF]);
  const bool whole = ((word & shape & 0xFFFF80u) == 0) & (length <= (avail < 7 ? avail : 7));
  return whole ? length : 0;
}

// Why the channel event at `event`, with `avail` bytes in reach, is not
// whole: a data byte of 0x80 or more, a duration too long, or the bytes
// in reach end first; its bytes are looked at in order.
Parse channel_problem(const uint8_t* event, size_t avail) {
  const size_t fixed = fixed_length(SHAPES.of[event[0]]);
  for (size_t at = 1; at < fixed; ++at) {
    if (at >= avail) return more();
    if (event[at] >= 0x80) return bad(at, "a data byte of 0x80 or more");
  }
  if (!is_note(event[0])) return more();
  return number_length(load_word(event) >> 24) == 0 ? number_problem(fixed, avail) : more();
}

// A meta or exclusive event: its type, the length of its data, the data.
// Its data is not needed in reach, but an exclusive message's first bytes
// are, which tell whether it addresses an MT-32. `chunk_left`: the bytes
// from its status byte to the chunk's end.
Parse long_event(const uint8_t* event, size_t avail, uint64_t chunk_left) {
  if (event[0] != META_EVENT && event[0] != EXCLUSIVE_START && event[0] != EXCLUSIVE_END) {
    return bad(0, "a status byte that starts no event");
  }
  size_t at = 1;
  if (event[0] == META_EVENT) {
    if (avail < 2) return more();
    if (event[1] >= 0x80) return bad(1, "a meta event type of 0x80 or more");
    at = 2;
  }
  const Number length = read_number(event + at);
  if (length.length == 0) return number_problem(at, avail);
  const size_t head = at + length.length;
  if (head > avail) return more();
  if (length.value > chunk_left - head) return bad(head - 1, "an event length that runs past its EVNT chunk");
  if (event[0] != META_EVENT && head + std::min<size_t>(length.value, EXCLUSIVE_HEAD) > avail) return more();
  return whole(head + length.value);
}

// Where the next status byte stands from `at`, or a place at `length` or
// beyond where none does before it. Runs of intervals go by eight at a
// time.
inline size_t next_status(const uint8_t* data, size_t at, size_t length) {
  uint64_t high;
  while ((high = load_word(data + at) & HIGH_BITS) == 0) {
    at += 8;
    if (at >= length) return at;
  }
  return at + first_high_byte(high);
}

}  // namespace

Number read_number(const uint8_t* bytes) {
  const uint32_t length = number_length(load_word(bytes));
  uint32_t value = 0;
  for (uint32_t k = 0; k < length; ++k) value = value << 7 | (bytes[k] & 0x7Fu);
  return {value, length};
}

EventHead event_head(const uint8_t* event) {
  const uint32_t at = event[0] == META_EVENT ? 2 : 1;
  const Number length = read_number(event + at);
  return {event[0] == META_EVENT ? event[1] : uint8_t{0}, length.value, at + length.length};
}

size_t channel_event_length(const uint8_t* event) { return whole_channel_event(event, 7); }

void start_events(EventScan& scan, uint64_t offset, uint64_t end) {
  scan = EventScan{};
  scan.offset = offset;
  scan.end = end;
  if (offset >= end) scan.state = EventsEnd::CHUNK_END;
}

namespace {

// A window of 64 bytes, as masks with a bit for each byte: which have the
// high bit set, and which of those start a note, and which start an event
// that the windows leave to the event-by-event way: a system event, or one
// of a single data byte (program changes and channel pressure, which are
// rare; one mask fewer took --parse-xmi in memory 0.96 of the time).
struct Window {
  uint64_t high = 0, note = 0, other = 0;
};

// The classes of status byte by their high four bits, as the window takes
// them, are those of the one table of event lengths: the rest have two
// data bytes.
constexpr bool window_classes_agree() {
  for (int status = 0x80; status < 0x100; ++status) {
    const int kind = status >> 4;
    const bool other = kind == 0xC || kind == 0xD || kind == 0xF;
    if (other != (data_bytes_of(static_cast<uint8_t>(status)) != 2)) return false;
  }
  return true;
}
static_assert(window_classes_agree(), "the window's classes of status byte follow data_bytes_of");

Window window_at(const uint8_t* bytes) {
  Window w;
  for (int k = 0; k < 8; ++k) {
    const uint64_t word = load_word(bytes + 8 * k);
    const uint64_t kind = word >> 4 & 0x0F0F0F0F0F0F0F0Full;  // the high four bits of each byte
    const int shift = 8 * k;
    w.high |= high_bits_of(word) << shift;
    w.note |= high_bits_of(bytes_equal(kind, 0x9)) << shift;
    w.other |= high_bits_of(bytes_equal(kind | 0x0101010101010101ull, 0xD) | bytes_equal(kind, 0xF)) << shift;
  }
  return w;
}

// The windows' masks come from those of the aligned 64-byte blocks that
// they straddle, each block's made once however many windows cover it
// (0.95 of the time in memory, against masks made for each window).
struct Blocks {
  size_t block = SIZE_MAX - 1;  // of `low` (none yet), `high` holding the next one
  Window low, high;
};

inline uint64_t straddle(uint64_t low, uint64_t high, unsigned shift) {
  return low >> shift | (high << 1) << (63 - shift);
}

inline Window window_from(Blocks& blocks, const uint8_t* data, size_t i) {
  const size_t block = i / 64;
  if (block != blocks.block) {
    blocks.low = block == blocks.block + 1 ? blocks.high : window_at(data + block * 64);
    blocks.high = window_at(data + block * 64 + 64);
    blocks.block = block;
  }
  const unsigned shift = static_cast<unsigned>(i % 64);
  Window w;
  w.high = straddle(blocks.low.high, blocks.high.high, shift);
  w.note = straddle(blocks.low.note, blocks.high.note, shift);
  w.other = straddle(blocks.low.other, blocks.high.other, shift);
  return w;
}

// A note's duration: from three bytes after its status byte (behind key and
// velocity), its bytes with the high bit set, three at the most, each bit
// a byte of the duration of a note in `notes`.
inline uint64_t durations_of(uint64_t notes, uint64_t high) {
  uint64_t duration = (notes << 3) & high;
  duration |= (duration << 1) & high;
  return duration | ((duration << 1) & high);
}

// Events that start in the first 58 bytes of 64 end in them: a note with
// the longest duration is seven bytes.
constexpr size_t WINDOW = 64;
constexpr size_t WINDOW_EVENTS = 58;

// The channel events in the window at data[i], where 64 bytes lie whole
// before the end: which bytes are status bytes, whether each event is
// whole, where it ends and what comes between, all from the masks, so that
// no event waits on the one before it and an event costs its record.
// Against reading them one after the other, --parse-xmi in memory on
// packed real music took 0.66 times as long (medians of 25 in turns).
// Whether a byte is a status byte depends only on the bytes before it, so
// the masks settle from the left in a few rounds. Returns the bytes the
// window went: to the first status byte it did not take (the caller takes
// that one), or past the events that start in its first 58 bytes and the
// intervals after them. `carried`: intervals came before data[i], and on
// return, before the place returned.
size_t window_events(const uint8_t* data, size_t i, Blocks& blocks, uint32_t*& record, uint64_t& gathered,
                     bool& carried) {
  const Window w = window_from(blocks, data, i);
  const uint64_t low = ~w.high;
  uint64_t status = w.high;
  for (;;) {
    const uint64_t settled = w.high & ~durations_of(status & w.note & (low >> 1) & (low >> 2), w.high);
    if (settled == status) break;
    status = settled;
  }
  // Where the windows stop: at an event they leave, a data byte with the
  // high bit set, a fourth byte of a duration that has it set.
  const uint64_t notes = status & w.note & (low >> 1) & (low >> 2);
  const uint64_t first = (notes << 3) & w.high, second = (first << 1) & w.high, third = (second << 1) & w.high;
  const uint64_t too_long = ((third << 1) & w.high) >> 6;
  const uint64_t stops = (status & w.other) | (status & (w.high >> 1)) | (status & (w.high >> 2)) | too_long;
  const size_t stop =
      std::min<size_t>(WINDOW_EVENTS, stops != 0 ? static_cast<size_t>(__builtin_ctzll(stops)) : WINDOW);
  const uint64_t take = status & ((uint64_t{1} << stop) - 1);
  // The bytes of the events taken; the low bytes that are none of them are
  // intervals.
  const uint64_t taken_notes = take & w.note;
  const uint64_t taken_durations = durations_of(taken_notes, w.high);
  const uint64_t data_bytes = take << 1 | take << 2 | (low & ((taken_notes << 3) | taken_durations << 1));
  const uint64_t intervals = low & ~data_bytes;
  const uint64_t gap_before = intervals << 1 | (carried ? 1 : 0);  // bit q: intervals right before byte q
  for (uint64_t left = take; left != 0; left &= left - 1) {
    const size_t q = static_cast<size_t>(__builtin_ctzll(left));
    *record++ = static_cast<uint32_t>(i + q) | static_cast<uint32_t>(gap_before >> q & 1) << 31;
    gathered |= SHAPES.of[data[i + q]];
  }
  // On to the first status byte not taken, or past the window.
  const uint64_t rest = status & ~take;
  const size_t next = rest != 0 ? static_cast<size_t>(__builtin_ctzll(rest)) : WINDOW;
  carried = (next == WINDOW ? intervals >> 63 : gap_before >> next) & 1;
  return next;
}

// The channel events from data[i] on, window by window where 64 bytes lie
// whole before `length`, into `records`: most of a sequence. Returns
// where the windows stopped: at a status byte that they leave to the
// caller, or where fewer than 64 bytes are left. `gap`: intervals came
// before data[i].
size_t read_channel_events(const uint8_t* data, size_t i, size_t length, Blocks& blocks, uint32_t* records,
                           size_t& count, uint32_t& channels, bool& gap) {
  uint32_t* record = records + count;
  uint64_t gathered = 0;
  while (length - i >= WINDOW) {
    const size_t went = window_events(data, i, blocks, record, gathered, gap);
    i += went;
    if (went < WINDOW_EVENTS) break;
  }
  count = static_cast<size_t>(record - records);
  channels |= static_cast<uint32_t>(gathered >> 32);
  return i;
}

}  // namespace

size_t read_events(EventScan& scan, const uint8_t* data, size_t length, uint32_t* records, size_t& count) {
  count = 0;
  scan.continued = 0;
  size_t i = 0;
  if (scan.data_left > 0) {
    i = static_cast<size_t>(std::min<uint64_t>(scan.data_left, length));
    scan.continued = i;
    scan.data_left -= i;
    if (scan.data_left == 0 && scan.ending) scan.state = EventsEnd::TRACK_END;
  }
  if (scan.state != EventsEnd::OPEN || scan.data_left > 0) {
    scan.offset += i;
    return i;
  }
  const uint64_t chunk_left = scan.end - scan.offset;  // from data[0]
  Parse parse = whole(0);
  Blocks blocks;
  for (;;) {
    i = read_channel_events(data, i, length, blocks, records, count, scan.count.channels, scan.gap);
    // What the windows leave, one event at a time.
    const size_t at = std::min(next_status(data, i, length), length);
    scan.gap = scan.gap || at != i;
    i = at;
    if (i == length) break;
    const uint8_t* event = data + i;
    if (data_bytes_of(event[0]) != 0) {
      const size_t event_length = whole_channel_event(event, length - i);
      if (event_length != 0) {
        records[count++] = static_cast<uint32_t>(i) | (scan.gap ? AFTER_GAP : 0);
        scan.gap = false;
        scan.count.channels |= static_cast<uint32_t>(SHAPES.of[event[0]] >> 32);
        i += event_length;
        continue;
      }
    }
    parse = data_bytes_of(event[0]) != 0 ? channel_problem(event, length - i)
                                         : long_event(event, length - i, chunk_left - i);
    if (parse.take != Take::WHOLE) break;
    records[count++] = static_cast<uint32_t>(i) | (scan.gap ? AFTER_GAP : 0);
    scan.gap = false;
    const EventHead head = event_head(event);
    if (event[0] != META_EVENT) count_exclusive(scan.count, event + head.head, head.length);
    scan.ending = event[0] == META_EVENT && head.type == END_OF_TRACK;
    if (parse.length > length - i) {
      // Its data runs on into the next bytes read.
      scan.data_left = parse.length - (length - i);
      scan.event_offset = scan.offset + i;
      i = length;
      break;
    }
    i += parse.length;
    if (scan.ending) {
      scan.state = EventsEnd::TRACK_END;
      break;
    }
  }
  if (i < length && parse.take == Take::BAD) {
    scan.state = EventsEnd::NOT_PARSED;
    scan.event_offset = scan.offset + i;
    scan.unparsed_from = scan.offset + i + parse.length;
    scan.reason = parse.reason;
  } else if (i < length && parse.take == Take::MORE && length == chunk_left) {
    scan.state = EventsEnd::CUT;
    scan.event_offset = scan.offset + i;
    scan.reason = "an event cut off by the end of its EVNT chunk";
  }
  scan.offset += i;
  if (scan.state == EventsEnd::OPEN && scan.offset == scan.end && scan.data_left == 0) {
    scan.state = EventsEnd::CHUNK_END;
  }
  return i;
}

void end_events_with_input(EventScan& scan, size_t left) {
  if (scan.state != EventsEnd::OPEN) return;
  if (scan.data_left == 0 && left == 0) {
    scan.state = EventsEnd::CHUNK_END;
    return;
  }
  scan.state = EventsEnd::CUT;
  scan.reason = "an event cut off by the end of the file";
  // Inside an event's data, event_offset is the event's already.
  if (scan.data_left == 0) scan.event_offset = scan.offset;
}
