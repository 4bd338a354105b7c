#include "archive_walk.h"

#include <algorithm>
#include <string>

#include "check_walk.h"
#include "console.h"
#include "files.h"
#include "message.h"

namespace {

// SOUND.TRE, read beside SOUND.OLD as the walk reads that; `apart`: it
// ended before SOUND.OLD did, or could not be read.
struct FileBeside {
  ByteSource* source;
  bool apart = false;
};

void fill_from_file(void* context, uint8_t* into, const uint8_t*, uint64_t, size_t count) {
  FileBeside& beside = *static_cast<FileBeside*>(context);
  const size_t got = read_into(*beside.source, into, count);
  if (got < count) {
    beside.apart = true;
    std::fill(into + got, into + count, uint8_t{0});
  }
}

void end_sequence(CheckWalk& walk) {
  ++walk.tally.found;
  switch (report_sequence(walk.sequence, walk.compared, walk.shown)) {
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

// The container byte the walk stepped.
void stepped(CheckWalk& walk) {
  const MusicWalk& music = walk.music;
  const uint64_t offset = music.window.base + music.from;
  const uint8_t before = before_bytes(walk)[music.from], after = after_bytes(walk)[music.from];
  walk.recent[offset % 16] = before;
  if (before != after) container_byte_changed(walk, music.step.role, offset);
  name_pending_ids(walk, offset);
  if (music.step.notices & NOTICE_HEADER) claim_outside(walk);
  if (music.step.notices & NOTICE_NOT_PARSED) {
    SequenceCheck& s = current(walk);
    if (!s.unparsed) {
      s.unparsed = true;
      s.unparsed_offset = music.reader.not_parsed_offset;
      s.unparsed_reason = music.reader.not_parsed_reason;
    }
  }
}

// Container bytes the walk passed with one role.
void passed(CheckWalk& walk) {
  if (!walk.compared) return;
  const MusicWalk& music = walk.music;
  for (size_t i = music.from; i < music.to; ++i) {
    if (!differs_at(music, i)) continue;
    container_byte_changed(walk, music.role, music.window.base + i);
  }
}

// What the EVNT chunk holds after its events. Where an event does not
// parse, its bytes up to the one that fails are its own (damage where a
// meta or exclusive event's changed), and from that byte on the rest of
// the chunk is left as it is.
void tail(CheckWalk& walk) {
  const MusicWalk& music = walk.music;
  const EventScan& scan = music.scan;
  SequenceCheck& s = walk.sequence;
  const bool unparsed = scan.state == EventsEnd::NOT_PARSED || scan.state == EventsEnd::CUT;
  size_t from = music.from;
  if (!walk.tail_begun && unparsed && scan.data_left == 0) {
    const uint64_t failing = scan.state == EventsEnd::NOT_PARSED ? scan.unparsed_from : music.window.base + music.to;
    const size_t to = std::min(music.to, static_cast<size_t>(failing - music.window.base));
    if (data_bytes_of(before_bytes(walk)[from]) == 0) s.other_changed += static_cast<uint32_t>(count_changes(walk, from, to));
    from = to;
  }
  walk.tail_begun = true;
  (unparsed ? s.unparsed_changed : s.other_changed) += static_cast<uint32_t>(count_changes(walk, from, music.to));
}

// A sequence found damaged before its events were judged: counted only.
void skip_sequence(CheckWalk& walk) {
  walk.sequence = walk.waiting;
  walk.waiting = SequenceCheck{};
  walk.in_sequence = true;
  walk.skipping = true;
}

void sequence_ended(CheckWalk& walk) {
  if (walk.skipping) {
    walk.skipping = false;
    walk.in_sequence = false;
    ++walk.tally.found;
    ++walk.tally.damaged;
    return;
  }
  const EventScan& scan = walk.music.scan;
  SequenceCheck& s = walk.sequence;
  // The first that does not parse is said: it may be a header before the
  // sequence, whose block this is too.
  if ((scan.state == EventsEnd::NOT_PARSED || scan.state == EventsEnd::CUT) && !s.unparsed) {
    s.unparsed = true;
    s.unparsed_offset = scan.event_offset;
    s.unparsed_reason = scan.reason;
  }
  end_sequence(walk);
}

// What no sequence's block took: changes between and outside the files.
void report_leftovers(CheckWalk& walk) {
  count_leftovers(walk);
  const SequenceCheck& rest = walk.waiting;
  if (rest.container_count == 0 && !rest.unparsed && walk.outside_changed == 0) return;
  const bool shown = walk.shown;
  if (shown) print_wrapped("\nOutside the sequences:\n");
  if (walk.outside_changed > 0) {
    walk.tally.other_problems = true;
    if (shown) {
      print_wrapped("  ! Bytes outside the music changed: %u, the first at offset %s.\n",
                    static_cast<unsigned>(walk.outside_changed), std::to_string(walk.first_outside).c_str());
    }
  }
  for (int i = 0; i < rest.container_count && i < MAX_SHOWN_CONTAINERS; ++i) {
    walk.tally.other_problems = true;
    if (shown) {
      print_wrapped("  ! Container bytes changed: the %s %s at offset %s.\n", shown_name(rest.containers[i].chunk).c_str(),
                    rest.containers[i].part, std::to_string(rest.containers[i].offset).c_str());
    }
  }
  if (report_unparsed(rest, walk.compared, shown)) walk.tally.other_problems = true;
}

WalkResult walk_with(ByteSource& original, const Beside* beside, const bool* apart, const CheckSettings& settings) {
  CheckWalk walk;
  walk.compared = beside != nullptr;
  walk.shown = settings.shown;
  walk.tables = settings.tables;
  MusicWalk& music = walk.music;
  start_walk(music, original, nullptr, beside, true);
  music.lazy = !settings.shown;
  bool whole = true;
  for (bool going = true; going;) {
    switch (walk_on(music)) {
      case Found::PASSED:
        passed(walk);
        break;
      case Found::STEPPED:
        stepped(walk);
        break;
      case Found::EVENTS:
        if (music.first && music.unread && damaged_early(walk)) {
          skip_sequence(walk);
          break;
        }
        if (music.first) {
          read_held_events(music);
          start_judging(walk, music.plan);
          walk.tail_begun = false;
        }
        judge_events(walk, music.scan, music.from, music.taken, music.events);
        break;
      case Found::TAIL:
        if (!walk.skipping) tail(walk);
        break;
      case Found::SEQUENCE_END:
        sequence_ended(walk);
        break;
      case Found::END:
        going = false;
        break;
    }
    if (apart != nullptr && *apart) {
      whole = false;
      going = false;
    }
  }
  WalkResult result;
  result.whole = whole && original.read_error == 0;
  if (result.whole) report_leftovers(walk);
  result.tally = walk.tally;
  result.count = music.count;
  result.differing = walk.differing;
  result.first_differing = walk.first_differing;
  return result;
}

}  // namespace

WalkResult walk_archive(ByteSource& original, ByteSource* archive, const CheckSettings& settings) {
  if (archive == nullptr) return walk_with(original, nullptr, nullptr, settings);
  FileBeside file{archive};
  const Beside beside{fill_from_file, &file};
  WalkResult result = walk_with(original, &beside, &file.apart, settings);
  // Both files end together, or they came apart.
  uint8_t more = 0;
  if (result.whole && read_into(*archive, &more, 1) > 0) file.apart = true;
  result.apart = file.apart && archive->read_error == 0;
  result.whole = result.whole && !file.apart && archive->read_error == 0;
  return result;
}

WalkResult walk_beside(ByteSource& original, const Beside& beside, const CheckSettings& settings) {
  return walk_with(original, &beside, nullptr, settings);
}
