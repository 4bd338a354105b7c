// How --check judges each channel event of a sequence: where its bytes
// went against where a conversion sends them, and what the MT-32's sound
// rules make of its data.
#include <algorithm>
#include <cstring>

#include "channel_allocator.h"
#include "check_walk.h"
#include "meta_names.h"
#include "midi_bytes.h"
#include "sequence_plan.h"
#include "xmi_events.h"

namespace {

constexpr uint8_t FOR_LOOP = 116, NEXT_LOOP = 117;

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

// A byte that a conversion now, with the tables loaded, writes otherwise.
void differs_from_now(CheckWalk& walk, uint64_t offset) {
  if (walk.differing++ == 0) walk.first_differing = offset;
}

// Loops replay their bytes: where a part's bend range at the NEXT is not
// what it was at the FOR, and the part bent inside, the passes differ.
void follow_loops(CheckWalk& walk, SequenceCheck& s, const PendingEvent& e) {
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
void judge_sound(CheckWalk& walk, SequenceCheck& s, const PendingEvent& e, int output) {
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

void commit_event(CheckWalk& walk, const PendingEvent& e) {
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

// Where the files differ in the `count` bytes (64 at the most) from `from`
// of the windows: bit k for byte from + k.
uint64_t changes_from(const CheckWalk& walk, size_t from, size_t count) {
  if (!walk.compared || count == 0) return 0;
  const size_t w = from / 64, shift = from % 64;
  const std::vector<uint64_t>& differs = walk.music.differs;
  uint64_t bits = differs[w] >> shift;
  if (shift != 0) bits |= differs[w + 1] << (64 - shift);
  return count < 64 ? bits & ((uint64_t{1} << count) - 1) : bits;
}

}  // namespace

// Bytes that differ between the files, from `from` to `to` of the windows.
size_t count_changes(const CheckWalk& walk, size_t from, size_t to) {
  if (!walk.compared || from >= to) return 0;
  if (to - from <= 64) {
    // An event's bytes, or the intervals before it: mostly none changed.
    const uint64_t bits = changes_from(walk, from, to - from);
    return bits != 0 ? static_cast<size_t>(__builtin_popcountll(bits)) : 0;
  }
  size_t changed = 0;
  for (size_t w = from / 64; w <= (to - 1) / 64; ++w) {
    uint64_t bits = walk.music.differs[w];
    if (w == from / 64) bits &= ~uint64_t{0} << (from % 64);
    if (w == (to - 1) / 64 && to % 64 != 0) bits &= (uint64_t{1} << (to % 64)) - 1;
    if (bits != 0) changed += static_cast<size_t>(__builtin_popcountll(bits));
  }
  return changed;
}

void start_judging(CheckWalk& walk, const SequenceCount& count) {
  const XmiReader& r = walk.music.reader;
  walk.sequence = walk.waiting;
  walk.waiting = SequenceCheck{};
  walk.sequence.number = r.sequence_number;
  walk.sequence.offset = r.sequence_start;
  walk.sequence.length = r.chunk_end - r.sequence_start - 8;
  walk.in_sequence = true;
  const SequencePlan plan = plan_of(count);
  walk.sequence.part_channels = plan.part_channels;
  walk.sequence.mt32_tune = walk.music.file_mt32;
  walk.sequence.file_number = r.file_number;
  walk.sequence.file_sequence = r.file_sequence;
  free_all_slots(walk.expected_slots);
  walk.expected_slots.part_channels = plan.part_channels;
  walk.seen = 0;
  start_tune_sound(walk.tune, walk.music.file_mt32, true);
  walk.loop_depth = 0;
}

// The events of a piece of a sequence, from the windows' `from` on, of
// which the reader of events took `taken` bytes and recorded `count`
// events. Every changed byte of an interval, of a meta or exclusive event,
// is damage; a channel event is judged whole.
void judge_events(CheckWalk& walk, const EventScan& scan, size_t from, size_t taken, size_t count) {
  SequenceCheck& s = walk.sequence;
  const uint8_t* before = before_bytes(walk) + from;
  const uint8_t* after = after_bytes(walk) + from;
  size_t next = scan.continued;  // the rest of a meta or exclusive event begun before
  s.other_changed += static_cast<uint32_t>(count_changes(walk, from, from + next));
  for (size_t k = 0; k < count; ++k) {
    const size_t at = walk.music.records[k] & RECORD_AT;
    s.other_changed += static_cast<uint32_t>(count_changes(walk, from + next, from + at));
    for (size_t i = next; i < at; ++i) s.tick += before[i];  // intervals
    s.end_tick = std::max(s.end_tick, s.tick);
    next_event(walk.tune, (walk.music.records[k] & AFTER_GAP) != 0);
    const uint8_t* event = before + at;
    if (data_bytes_of(*event) == 0) {
      const EventHead head = event_head(event);
      next = std::min<size_t>(taken, at + head.head + head.length);
      s.other_changed += static_cast<uint32_t>(count_changes(walk, from + at, from + next));
      if (event[0] == META_EVENT && names_a_tune(head.type) && s.name.empty() && next >= at + head.head) {
        s.name = tune_name_of(event + head.head, next - at - head.head);
      }
      if (event[0] == META_EVENT && head.type == END_OF_TRACK) s.ended = true;
      continue;
    }
    if (status_class(event[0]) == 0x90 && !s.ended) {
      s.end_tick = std::max(s.end_tick, s.tick + read_number(event + 3).value);
    }
    PendingEvent e;
    e.offset = walk.music.window.base + from + at;
    e.before = event[0];
    e.after = after[at];
    const size_t fixed = 1 + static_cast<size_t>(data_bytes_of(event[0]));
    if (status_class(event[0]) == PROGRAM_CHANGE) {
      e.program_before = event[1];
      e.program_after = after[at + 1];
      e.program_offset = walk.music.window.base + from + at + 1;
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
    e.duration_changed = changes_from(walk, from + at + fixed, end - at - fixed) != 0;
    next = end;
    commit_event(walk, e);
  }
  s.other_changed += static_cast<uint32_t>(count_changes(walk, from + next, from + taken));
  for (size_t i = next; i < taken; ++i) s.tick += before[i];
}


bool damaged_early(CheckWalk& walk) {
  const SequenceCheck& block = walk.waiting;
  if (block.container_count > 0 || block.unparsed_changed > 0) return true;
  const MusicWalk& music = walk.music;
  if (!walk.compared) return false;
  // The events a piece at a time, from the sequence's start, until the
  // first damage: where a conversion damages a tune, that is near its start.
  constexpr size_t PIECE = 1024;
  if (walk.quick.size() < PIECE / 2 + 1) walk.quick.resize(PIECE / 2 + 1);
  const uint8_t* before = before_bytes(walk) + music.from;
  const uint8_t* after = after_bytes(walk) + music.from;
  const uint64_t start = music.window.base + music.from;
  const size_t length = static_cast<size_t>(std::min(music.scan.end, music.window.end()) - start);
  EventScan scan;
  start_events(scan, start, music.scan.end);
  size_t done = 0;
  while (events_open(scan) && done < length) {
    size_t count = 0;
    const size_t taken = read_events(scan, before + done, std::min(PIECE, length - done), walk.quick.data(), count);
    size_t next = done + scan.continued;
    if (count_changes(walk, music.from + done, music.from + next) > 0) return true;
    for (size_t k = 0; k < count; ++k) {
      const size_t at = done + (walk.quick[k] & RECORD_AT);
      if (count_changes(walk, music.from + next, music.from + at) > 0) return true;  // intervals
      const uint8_t* event = before + at;
      if (data_bytes_of(*event) == 0) {
        const EventHead head = event_head(event);
        next = std::min<size_t>(done + taken, at + head.head + head.length);
        if (count_changes(walk, music.from + at, music.from + next) > 0) return true;
        continue;
      }
      const size_t fixed = 1 + static_cast<size_t>(data_bytes_of(*event));
      next = at + channel_event_length(event);
      if (status_class(*event) != status_class(after[at])) return true;
      if (status_class(*event) == PROGRAM_CHANGE) {
        if (after[at + 1] >= 0x80) return true;
      } else if (count_changes(walk, music.from + at + 1, music.from + at + fixed) > 0) {
        return false;  // data that the sound rules may have changed: judged whole
      }
      if (count_changes(walk, music.from + at + fixed, music.from + next) > 0) return true;  // a duration
    }
    if (count_changes(walk, music.from + next, music.from + done + taken) > 0) return true;
    if (taken == 0) return false;
    done += taken;
  }
  // After End of Track, or the chunk's end, every changed byte is damage.
  const bool ended = scan.state == EventsEnd::TRACK_END || scan.state == EventsEnd::CHUNK_END;
  return ended && count_changes(walk, music.from + done, music.from + length) > 0;
}
