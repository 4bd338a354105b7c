#include "archive_walk.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "channel_allocator.h"
#include "console.h"
#include "conversion_state.h"
#include "midi_bytes.h"
#include "mt32_sound.h"
#include "sequence_check.h"
#include "sequence_plan.h"
#include "words.h"
#include "xmi_events.h"
#include "xmi_reader.h"

namespace {

// A channel event of the original and the bytes in its place after.
struct PendingEvent {
  uint64_t offset = 0;  // of its status byte
  uint8_t before = 0, after = 0;
  uint8_t program_before = 0, program_after = 0;
  uint64_t program_offset = 0;
  uint8_t data_before[2] = {}, data_after[2] = {};
  int data_count = 0;
  bool duration_changed = false;
};

// A FOR loop (controller 116) open at the point reached: the parts' sound
// as its first pass began, and the channels that bent since.
constexpr int MAX_LOOPS = 4;  // AIL nests them four deep
constexpr uint8_t FOR_LOOP = 116, NEXT_LOOP = 117;
struct OpenLoop {
  PartSound part[16];
  uint16_t bent = 0;
};

// The two files in step: the same offsets of each in two windows.
struct Pair {
  ByteSource& original;    // SOUND.OLD, or SOUND.TRE as its own original
  ByteSource* converted;   // SOUND.TRE beside it; null: the same bytes
  Window old_bytes, new_bytes;
  size_t at = 0;           // the next byte in the windows
  bool apart = false;      // one file ended before the other
  // A bit for each byte the windows hold: where the files differ, marked
  // once a window is read, so that what changed in an event's bytes is
  // known from a mask.
  std::vector<uint64_t> changed;
  const uint8_t* before() { return old_bytes.data(); }
  const uint8_t* after() { return converted != nullptr ? new_bytes.data() : old_bytes.data(); }
  size_t used() const { return old_bytes.used; }
  uint64_t base() const { return old_bytes.base; }
};

struct Walk {
  XmiReader reader;
  bool compared = false;
  bool saw_xmi = false;  // a FORM or CAT header of XMI data
  bool in_sequence = false;
  SequenceCheck sequence;
  // What is found between sequences goes into the next one's block.
  SequenceCheck waiting;
  // As the conversion hears the original: its channels and sound.
  ChannelSlots expected_slots = {};
  int8_t expected_of[16] = {};  // each source channel's, once it has come; -1 before
  uint16_t seen = 0;            // the source channels that have come
  TuneSound tune = {};
  OpenLoop loops[MAX_LOOPS];
  int loop_depth = 0;
  uint8_t recent[16] = {};  // the original's last bytes, by offset mod 16
  // Changed bytes outside any chunk: they may turn out to be the header of
  // a FORM or CAT that the reader sees only at its end.
  uint64_t outside[12] = {};
  int outside_count = 0;
  uint32_t outside_changed = 0;
  uint64_t first_outside = 0;
  Tally tally;
  Cut cut;
  bool tables = false;  // the tables of a conversion now are loaded
  bool file_mt32 = false;  // the XMI file addresses an MT-32: its tunes are left as they are
  uint64_t differing = 0, first_differing = 0;
  std::vector<uint32_t> records;
};

// A byte that a conversion now, with the tables loaded, writes otherwise.
void differs_from_now(Walk& walk, uint64_t offset) {
  if (walk.differing++ == 0) walk.first_differing = offset;
}

void name_from_recent(const Walk& walk, uint64_t start, char (&name)[5]) {
  for (int i = 0; i < 4; ++i) name[i] = static_cast<char>(walk.recent[(start + static_cast<uint64_t>(i)) % 16]);
  name[4] = '\0';
}

const char* header_part(uint64_t offset, uint64_t start) {
  uint64_t at = offset - start;
  return at < 4 ? "id" : at < 8 ? "length" : "type";
}

SequenceCheck& current(Walk& walk) { return walk.in_sequence ? walk.sequence : walk.waiting; }

// A changed byte outside any chunk that is no chunk header after all.
void count_outside(Walk& walk, uint64_t offset) {
  if (walk.outside_changed++ == 0) walk.first_outside = offset;
}

void remember_outside(Walk& walk, uint64_t offset) {
  if (walk.outside_count == 12) {
    count_outside(walk, walk.outside[0]);
    std::memmove(walk.outside, walk.outside + 1, 11 * sizeof walk.outside[0]);
    --walk.outside_count;
  }
  walk.outside[walk.outside_count++] = offset;
}

// A FORM or CAT header ended: the changed bytes in it were its bytes.
void claim_outside(Walk& walk) {
  const XmiReader& r = walk.reader;
  for (int i = 0; i < walk.outside_count; ++i) {
    uint64_t offset = walk.outside[i];
    if (offset < r.chunk_start) {
      count_outside(walk, offset);
      continue;
    }
    ContainerChange change = {};
    for (int k = 0; k < 4; ++k) change.chunk[k] = static_cast<char>(r.window[k]);
    change.part = header_part(offset, r.chunk_start);
    change.offset = offset;
    add_container_change(current(walk), change);
  }
  walk.outside_count = 0;
}

void container_changed(Walk& walk, XmiRole role, uint64_t offset) {
  const XmiReader& r = walk.reader;
  ContainerChange change = {};
  change.offset = offset;
  if (role == XmiRole::CHUNK_DATA) {
    chunk_name(r.chunk_id, change.chunk);
    change.part = "data";
  } else {
    // The id's last bytes may not be read yet: named once they are.
    std::memcpy(change.chunk, "?", 2);
    change.part = header_part(offset, r.chunk_start);
    change.offset = offset;
  }
  add_container_change(current(walk), change);
  if (role != XmiRole::CHUNK_DATA && offset >= r.chunk_start + 4) {
    SequenceCheck& sequence = current(walk);
    int last = sequence.container_count - 1;
    if (last < MAX_SHOWN_CONTAINERS) name_from_recent(walk, r.chunk_start, sequence.containers[last].chunk);
  }
}

void name_pending_ids(Walk& walk, uint64_t offset) {
  SequenceCheck& sequence = current(walk);
  const XmiReader& r = walk.reader;
  for (int i = 0; i < sequence.container_count && i < MAX_SHOWN_CONTAINERS; ++i) {
    ContainerChange& change = sequence.containers[i];
    if (change.chunk[0] == '?' && offset >= r.chunk_start + 3 && change.offset >= r.chunk_start) {
      name_from_recent(walk, r.chunk_start, change.chunk);
    }
  }
}

// Loops replay their bytes: where a part's bend range at the NEXT is not
// what it was at the FOR, and the part bent inside, the passes differ.
void follow_loops(Walk& walk, SequenceCheck& s, const PendingEvent& e) {
  const int ch = status_channel(e.before);
  if (status_class(e.before) == PITCH_BEND) {
    for (int i = 0; i < walk.loop_depth; ++i) walk.loops[i].bent = static_cast<uint16_t>(walk.loops[i].bent | 1u << ch);
  }
  if (status_class(e.before) != 0xB0) return;
  if (e.data_before[0] == FOR_LOOP && walk.loop_depth < MAX_LOOPS) {
    OpenLoop& loop = walk.loops[walk.loop_depth++];
    std::memcpy(loop.part, walk.tune.part, sizeof loop.part);
    loop.bent = 0;
  } else if (e.data_before[0] == NEXT_LOOP && walk.loop_depth > 0) {
    const OpenLoop& loop = walk.loops[--walk.loop_depth];
    for (int part = 0; part < 16; ++part) {
      const PartSound &then = loop.part[part], &now = walk.tune.part[part];
      if ((loop.bent >> part & 1) != 0 && (then.tune_range != now.tune_range || then.mt32_range != now.mt32_range)) {
        ++s.loops_differing;
        break;
      }
    }
  }
}

// The data bytes against what the sound rules make of the original's:
// where they say, the rules did it; where they are the original's, the
// conversion went without the rules (a note); anything else is damage. A
// rhythm key may be any: the drum table is the user's.
void judge_sound(Walk& walk, SequenceCheck& s, const PendingEvent& e, int output) {
  uint8_t expected[2] = {e.data_before[0], e.data_before[1]};
  const SoundChange change = apply_sound(walk.tune, e.before, expected, output);
  const uint8_t kind = status_class(e.before);
  const bool as_said = std::memcmp(e.data_after, expected, sizeof expected) == 0;
  const bool as_original = std::memcmp(e.data_after, e.data_before, sizeof expected) == 0;
  // What tables and options choose: a rhythm key (the drum table), a pan
  // (mirrored or not); the rest any conversion writes alike.
  if (walk.tables && walk.compared) {
    if (is_rhythm_key_event(e.before) && e.data_after[0] != expected[0]) differs_from_now(walk, e.offset + 1);
    if (kind == 0xB0 && e.data_before[0] == PAN_CONTROLLER && e.data_after[1] != expected[1]) {
      differs_from_now(walk, e.offset + 2);
    }
  }
  if (is_rhythm_key_event(e.before)) {
    if (e.data_after[1] != e.data_before[1] && kind != 0xA0) ++s.other_changed;
    if (kind == 0x90) {
      ++s.rhythm_notes;
      if (!mt32_plays_key(e.data_before[0])) ++s.silent_before;
      if (!mt32_plays_key(e.data_after[0])) ++s.silent_after;
    }
  } else if (!as_said && !as_original) {
    ++s.other_changed;
  }
  const bool off_centre_bend = kind == PITCH_BEND && (e.data_before[0] | e.data_before[1] << 7) != 8192;
  if (off_centre_bend && walk.tune.rules && on_melodic_part(output)) {
    ++s.bends;
    // Compared: what the conversion did; a preview: what it would do.
    const bool done = as_said || !walk.compared;
    if ((change == SoundChange::BEND_RESCALED || change == SoundChange::BEND_CLAMPED) && done) ++s.bends_rescaled;
    if (change == SoundChange::BEND_CLAMPED && done) ++s.bends_clamped;
    if (change != SoundChange::NONE && as_original && walk.compared) ++s.bends_left;
  }
  if (kind == 0xB0 && e.data_before[0] == PAN_CONTROLLER && change == SoundChange::PAN_MIRRORED) {
    ++s.pans_off_centre;
    if (as_said) ++s.pans_mirrored;
    if (as_original) ++s.pans_left;
  }
  if (kind == 0xB0 && e.data_before[0] == DATA_ENTRY && bend_range_selected(walk.tune.part[status_channel(e.before)])) {
    s.tune_sets_range = true;
  }
}

void commit_event(Walk& walk, const PendingEvent& e) {
  SequenceCheck& s = current(walk);
  int ch = status_channel(e.before), out = status_channel(e.after);
  if ((walk.seen >> ch & 1) == 0) {
    // Its first event: its place among the channels, and the slot it takes.
    walk.seen = static_cast<uint16_t>(walk.seen | 1u << ch);
    s.first_seen[s.channels_seen++] = static_cast<int8_t>(ch);
    walk.expected_of[ch] = static_cast<int8_t>(s.mt32_tune ? ch : assign_channel(walk.expected_slots, ch));
  }
  PartCheck& part = s.parts[ch];
  part.outputs = static_cast<uint16_t>(part.outputs | 1u << out);
  const int expected_out = walk.expected_of[ch];
  if (e.before != e.after) s.converted = true;
  if (status_class(e.before) != status_class(e.after)) ++s.other_changed;
  if (status_class(e.before) == PROGRAM_CHANGE) {
    if (part.program_count < MAX_SHOWN_PROGRAMS)
      part.programs[part.program_count] = {e.program_before, e.program_after};
    ++part.program_count;
    if (e.program_before != e.program_after) s.converted = true;
    if (e.program_after >= 0x80 && !s.bad_program) {
      s.bad_program = true;
      s.bad_program_offset = e.program_offset;
      s.bad_program_value = e.program_after;
    }
    uint8_t program = e.program_before;
    apply_sound(walk.tune, e.before, &program, out);
    const uint8_t now = s.mt32_tune ? e.program_before : patch_table.entry[e.program_before];
    if (walk.tables && walk.compared && e.program_after != now) {
      differs_from_now(walk, e.program_offset);
    }
  } else {
    judge_sound(walk, s, e, walk.compared ? out : expected_out);
  }
  follow_loops(walk, s, e);
  if (status_class(e.before) == 0x90) {
    ++s.notes;
    ++part.notes;
    ++part.notes_on[out];
    if (e.duration_changed) ++s.durations_changed;
  }
}

void end_sequence(Walk& walk) {
  ++walk.tally.found;
  switch (report_sequence(walk.sequence, walk.compared)) {
    case Verdict::CLEAN:
      ++walk.tally.clean;
      break;
    case Verdict::DAMAGED:
      ++walk.tally.damaged;
      break;
    case Verdict::LEFT_AS_GM:
      ++walk.tally.left_as_gm;
      break;
  }
  walk.in_sequence = false;
}

// Marks where the files differ in the windows' bytes from `from` on (the
// bits of the words before it stay as they are).
void mark_changes(Pair& pair, size_t from) {
  if (pair.converted == nullptr) return;
  const size_t words = (pair.used() + 63) / 64;
  if (pair.changed.size() < words + 1) pair.changed.resize(words + 1);  // a word more, for changes_from
  for (size_t w = from / 64; w < words; ++w) {
    uint64_t bits = 0;
    for (size_t k = 0; k < 8; ++k) {
      const size_t i = 64 * w + 8 * k;
      bits |= high_bits_of(nonzero_bytes(load_word(pair.before() + i) ^ load_word(pair.after() + i))) << (8 * k);
    }
    pair.changed[w] = bits;
  }
}

// Where the files differ in the `count` bytes (64 at the most) from `from`
// of the windows: bit k for byte from + k.
uint64_t changes_from(const Pair& pair, size_t from, size_t count) {
  if (pair.converted == nullptr || count == 0) return 0;
  const size_t w = from / 64, shift = from % 64;
  uint64_t bits = pair.changed[w] >> shift;
  if (shift != 0) bits |= pair.changed[w + 1] << (64 - shift);
  return count < 64 ? bits & ((uint64_t{1} << count) - 1) : bits;
}

// Bytes that differ between the files, from `from` to `to` of the windows.
size_t count_changes(const Pair& pair, size_t from, size_t to) {
  if (pair.converted == nullptr || from >= to) return 0;
  if (to - from <= 64) {
    // An event's bytes, or the intervals before it: mostly none changed.
    const uint64_t bits = changes_from(pair, from, to - from);
    return bits != 0 ? static_cast<size_t>(__builtin_popcountll(bits)) : 0;
  }
  size_t changed = 0;
  for (size_t w = from / 64; w <= (to - 1) / 64; ++w) {
    uint64_t bits = pair.changed[w];
    if (w == from / 64) bits &= ~uint64_t{0} << (from % 64);
    if (w == (to - 1) / 64 && to % 64 != 0) bits &= (uint64_t{1} << (to % 64)) - 1;
    if (bits != 0) changed += static_cast<size_t>(__builtin_popcountll(bits));
  }
  return changed;
}

// What a changed byte of a chunk (or outside any) means.
void container_byte_changed(Walk& walk, XmiRole role, uint64_t offset) {
  switch (role) {
    case XmiRole::OUTSIDE:
      remember_outside(walk, offset);
      break;
    case XmiRole::CHUNK_HEADER:
    case XmiRole::CHUNK_DATA:
      container_changed(walk, role, offset);
      break;
    case XmiRole::UNPARSED:
      ++current(walk).unparsed_changed;
      break;
  }
}

// The changed bytes from `from` to `to` of the windows, which the reader
// has passed with one role.
void passed_bytes(Walk& walk, Pair& pair, XmiRole role, size_t from, size_t to) {
  if (pair.converted == nullptr) return;
  for (size_t i = from; i < to; ++i) {
    const size_t same = static_cast<size_t>(
        std::mismatch(pair.before() + i, pair.before() + to, pair.after() + i).first - pair.before());
    if (same == to) break;
    i = same;
    container_byte_changed(walk, role, pair.base() + i);
  }
}

// Reads on in both files; returns the bytes read, and where one ended
// before the other, 0 and pair.apart.
size_t advance_pair(Pair& pair, size_t done) {
  const size_t read = advance_window(pair.old_bytes, done, pair.original, nullptr);
  if (pair.converted == nullptr) {
    pair.at = 0;
    return read;
  }
  const size_t also = advance_window(pair.new_bytes, done, *pair.converted, nullptr);
  pair.at = 0;
  if (also != read) pair.apart = true;
  mark_changes(pair, 0);
  return pair.apart ? 0 : read;
}

// Both windows hold the input to `end`, where the files reach it.
void read_pair_to(Pair& pair, uint64_t end) {
  const size_t before = pair.used();
  read_window_to(pair.old_bytes, end, pair.original);
  if (pair.converted == nullptr) return;
  read_window_to(pair.new_bytes, end, *pair.converted);
  if (pair.new_bytes.used != pair.old_bytes.used) pair.apart = true;
  mark_changes(pair, before);
}

void start_sequence(Walk& walk, const SequenceCount& count) {
  const XmiReader& r = walk.reader;
  walk.sequence = walk.waiting;
  walk.waiting = SequenceCheck{};
  walk.sequence.number = r.sequence_number;
  walk.sequence.offset = r.sequence_start;
  walk.sequence.length = r.chunk_end - r.sequence_start - 8;
  walk.in_sequence = true;
  const SequencePlan plan = plan_of(count);
  walk.sequence.part_channels = plan.part_channels;
  walk.sequence.mt32_tune = walk.file_mt32;
  walk.sequence.file_number = r.file_number;
  walk.sequence.file_sequence = r.file_sequence;
  free_all_slots(walk.expected_slots);
  walk.expected_slots.part_channels = plan.part_channels;
  walk.seen = 0;
  start_tune_sound(walk.tune, walk.file_mt32, true);
  walk.loop_depth = 0;
}

// The events of a piece of a sequence, from the windows' `from` on, of
// which the reader of events took `taken` bytes and recorded `count`
// events. Every changed byte of an interval, of a meta or exclusive event,
// is damage; a channel event is judged whole.
void walk_events(Walk& walk, Pair& pair, const EventScan& scan, size_t from, size_t taken, size_t count) {
  SequenceCheck& s = walk.sequence;
  const uint8_t* before = pair.before() + from;
  const uint8_t* after = pair.after() + from;
  size_t next = scan.continued;  // the rest of a meta or exclusive event begun before
  s.other_changed += static_cast<uint32_t>(count_changes(pair, from, from + next));
  for (size_t k = 0; k < count; ++k) {
    const size_t at = walk.records[k] & RECORD_AT;
    s.other_changed += static_cast<uint32_t>(count_changes(pair, from + next, from + at));
    next_event(walk.tune, (walk.records[k] & AFTER_GAP) != 0);
    const uint8_t* event = before + at;
    if (data_bytes_of(*event) == 0) {
      const EventHead head = event_head(event);
      next = std::min<size_t>(taken, at + head.head + head.length);
      s.other_changed += static_cast<uint32_t>(count_changes(pair, from + at, from + next));
      continue;
    }
    PendingEvent e;
    e.offset = pair.base() + from + at;
    e.before = event[0];
    e.after = after[at];
    const size_t fixed = 1 + static_cast<size_t>(data_bytes_of(event[0]));
    if (status_class(event[0]) == PROGRAM_CHANGE) {
      e.program_before = event[1];
      e.program_after = after[at + 1];
      e.program_offset = pair.base() + from + at + 1;
    } else {
      e.data_count = static_cast<int>(fixed) - 1;
      e.data_before[0] = event[1];
      e.data_after[0] = after[at + 1];
      if (fixed == 3) {
        e.data_before[1] = event[2];
        e.data_after[1] = after[at + 2];
      }
    }
    const size_t end = at + channel_event_length(event);
    e.duration_changed = changes_from(pair, from + at + fixed, end - at - fixed) != 0;
    next = end;
    commit_event(walk, e);
  }
  s.other_changed += static_cast<uint32_t>(count_changes(pair, from + next, from + taken));
}

// Reads and walks what the windows hold of the sequence from pair.at on.
void walk_piece(Walk& walk, Pair& pair, EventScan& scan) {
  const size_t length = static_cast<size_t>(std::min(scan.end, pair.old_bytes.end()) - (pair.base() + pair.at));
  const size_t room = length / 2 + 1;  // an event is two bytes at the least
  if (walk.records.size() < room) walk.records.resize(room);
  size_t count = 0;
  const size_t taken = read_events(scan, pair.before() + pair.at, length, walk.records.data(), count);
  walk_events(walk, pair, scan, pair.at, taken, count);
  pair.at += taken;
}

// Changed bytes from pair.at to `end`, counted into `into`, reading on as
// far as they go.
void count_to(Pair& pair, uint64_t end, uint32_t& into) {
  for (;;) {
    const uint64_t stop = std::min(end, pair.old_bytes.end());
    into += static_cast<uint32_t>(count_changes(pair, pair.at, static_cast<size_t>(stop - pair.base())));
    pair.at = static_cast<size_t>(stop - pair.base());
    if (stop == end || advance_pair(pair, pair.at) == 0) return;
  }
}

// The EVNT chunk whose data starts at the reader's offset, read whole where
// it is short enough, else in pieces after a first read for its plan.
// False where the files could not be read or came apart.
bool check_sequence(Walk& walk, Pair& pair) {
  const uint64_t start = walk.reader.offset, end = walk.reader.chunk_end;
  EventScan scan;
  start_events(scan, start, end);
  const size_t capacity = pair.old_bytes.capacity;
  if (end - start <= 4 * capacity) {
    if (end > pair.base() + capacity) advance_pair(pair, pair.at);
    read_pair_to(pair, end);
    if (pair.apart) return false;
    const size_t length = static_cast<size_t>(std::min(end, pair.old_bytes.end()) - start);
    const size_t room = length / 2 + 1;
    if (walk.records.size() < room) walk.records.resize(room);
    size_t events = 0;
    const size_t taken = read_events(scan, pair.before() + pair.at, length, walk.records.data(), events);
    if (events_open(scan)) end_events_with_input(scan, length - taken);
    count_records(scan.count, pair.before() + pair.at, walk.records.data(), events, needs_note_counts(scan.count));
    start_sequence(walk, scan.count);
    walk_events(walk, pair, scan, pair.at, taken, events);
    pair.at += taken;
  } else {
    SequenceCount count;
    const int error = survey_sequence(pair.original, start, end, count);
    if (error != 0) {
      pair.original.read_error = error;
      return false;
    }
    start_sequence(walk, count);
    for (;;) {
      walk_piece(walk, pair, scan);
      if (!events_open(scan)) break;
      const bool more = advance_pair(pair, pair.at) > 0;
      if (pair.apart) return false;
      if (!more) {
        end_events_with_input(scan, pair.used());
        break;
      }
    }
  }
  SequenceCheck& s = walk.sequence;
  if (scan.state == EventsEnd::NOT_PARSED || scan.state == EventsEnd::CUT) {
    // The event that does not parse: a meta or exclusive event's bytes up
    // to the one that fails are its own, a channel event's are not judged;
    // from the byte that fails on, the rest of the chunk is left as it is.
    if (scan.data_left == 0) {
      const uint64_t failing =
          scan.state == EventsEnd::NOT_PARSED ? scan.unparsed_from : std::min(end, pair.old_bytes.end());
      const size_t to = static_cast<size_t>(failing - pair.base());
      if (data_bytes_of(pair.before()[pair.at]) == 0) {
        s.other_changed += static_cast<uint32_t>(count_changes(pair, pair.at, to));
      }
      pair.at = to;
    }
    // The first that does not parse is said: it may be a header before
    // the sequence, whose block this is too.
    if (!s.unparsed) {
      s.unparsed = true;
      s.unparsed_offset = scan.event_offset;
      s.unparsed_reason = scan.reason;
    }
    count_to(pair, end, s.unparsed_changed);
  } else {
    // What End of Track leaves of the chunk is no event.
    count_to(pair, end, s.other_changed);
  }
  if (pair.apart) return false;
  const bool reached = pair.base() + pair.at == end;
  end_sequence(walk);
  if (reached) {
    xmi_end_sequence(walk.reader);
  } else {
    xmi_finish(walk.reader);
  }
  return true;
}

// The container bytes: those the reader passes at once, then one stepped.
void step_container(Walk& walk, Pair& pair, bool& sequence) {
  XmiReader& r = walk.reader;
  const XmiRole passing = r.mode == XmiReader::Mode::SEARCH ? XmiRole::OUTSIDE : r.skip_role;
  const size_t passed = xmi_pass(r, pair.before() + pair.at, pair.used() - pair.at);
  passed_bytes(walk, pair, passing, pair.at, pair.at + passed);
  pair.at += passed;
  sequence = false;
  if (pair.at == pair.used()) return;
  const uint64_t offset = pair.base() + pair.at;
  const uint8_t before = pair.before()[pair.at], after = pair.after()[pair.at];
  ++pair.at;
  walk.recent[offset % 16] = before;
  const XmiStep step = xmi_step(r, before);
  if (before != after) container_byte_changed(walk, step.role, offset);
  name_pending_ids(walk, offset);
  if (step.notices & NOTICE_HEADER) {
    walk.saw_xmi = true;
    claim_outside(walk);
    if (xmi_music_begins(r)) {
      const int error = survey_file(pair.original, r.music_start, r.music_end, walk.file_mt32);
      if (error != 0) {
        pair.original.read_error = error;
        pair.original.ended = true;
      }
    }
  }
  if ((step.notices & NOTICE_NOT_PARSED) && r.cut && !walk.cut.found) {
    walk.cut.found = true;
    chunk_name(r.chunk_id, walk.cut.chunk);
    walk.cut.offset = r.not_parsed_offset;
    walk.cut.missing = r.chunk_end - r.total;
  }
  if (step.notices & NOTICE_NOT_PARSED) {
    SequenceCheck& s = current(walk);
    if (!s.unparsed) {
      s.unparsed = true;
      s.unparsed_offset = r.not_parsed_offset;
      s.unparsed_reason = r.not_parsed_reason;
    }
  }
  sequence = (step.notices & NOTICE_SEQUENCE_START) != 0;
}

// What no sequence's block took: changes between and outside the files.
void report_leftovers(Walk& walk) {
  for (int i = 0; i < walk.outside_count; ++i) count_outside(walk, walk.outside[i]);
  walk.outside_count = 0;
  const SequenceCheck& rest = walk.waiting;
  if (rest.container_count == 0 && !rest.unparsed && walk.outside_changed == 0) return;
  console_print("\nOutside the sequences:\n");
  if (walk.outside_changed > 0) {
    walk.tally.other_problems = true;
    console_print("  ! Bytes outside the music changed: %u, the first at offset %s.\n",
                  static_cast<unsigned>(walk.outside_changed), std::to_string(walk.first_outside).c_str());
  }
  for (int i = 0; i < rest.container_count && i < MAX_SHOWN_CONTAINERS; ++i) {
    walk.tally.other_problems = true;
    console_print("  ! Container bytes changed: the %s %s at offset %s.\n",
                  shown_name(rest.containers[i].chunk).c_str(), rest.containers[i].part,
                  std::to_string(rest.containers[i].offset).c_str());
  }
  if (report_unparsed(rest, walk.compared)) walk.tally.other_problems = true;
}

}  // namespace

WalkResult walk_archive(ByteSource& archive, ByteSource* backup, bool tables) {
  Walk walk;
  walk.compared = backup != nullptr;
  walk.tables = tables;
  Pair pair{backup != nullptr ? *backup : archive, backup != nullptr ? &archive : nullptr, {}, {}, 0, false, {}};
  const size_t capacity = std::max<size_t>(16, std::min(pair.original.block_size, BLOCK_SIZE));
  start_window(pair.old_bytes, capacity);
  if (pair.converted != nullptr) start_window(pair.new_bytes, capacity);
  xmi_start(walk.reader, pair.original.total);
  WalkResult result;
  bool whole = true;
  for (;;) {
    if (pair.at == pair.used() && advance_pair(pair, pair.at) == 0) break;
    bool sequence = false;
    step_container(walk, pair, sequence);
    if (pair.original.read_error != 0 || (sequence && !check_sequence(walk, pair))) {
      whole = false;
      break;
    }
  }
  whole = whole && !pair.apart;
  if (whole) {
    xmi_finish(walk.reader);
    report_leftovers(walk);
  }
  result.tally = walk.tally;
  result.saw_xmi = walk.saw_xmi;
  result.cut = walk.cut;
  result.differing = walk.differing;
  result.first_differing = walk.first_differing;
  result.whole = whole && archive.read_error == 0 && pair.original.read_error == 0;
  return result;
}
