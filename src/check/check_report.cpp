#include "check_report.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "backup_guard.h"
#include "byte_stream.h"
#include "console.h"
#include "files.h"
#include "channel_allocator.h"
#include "command_line.h"
#include "midi_bytes.h"
#include "mt32_sound.h"
#include "sequence_check.h"
#include "sequence_survey.h"
#include "xmi_reader.h"

namespace {

constexpr int CLEAN_STATUS = 0;
constexpr int WRONG_STATUS = 1;
constexpr int NO_MUSIC_STATUS = 3;
constexpr int NO_ARGUMENT_STATUS = -1;
constexpr int NO_ARCHIVE_STATUS = -2;
constexpr int NO_BACKUP_STATUS = -5;

const char ARCHIVE[] = "SOUND.TRE";
const char BACKUP[] = "SOUND.OLD";

// The channel event being read: judged once the reader says it is whole.
struct PendingEvent {
  uint8_t before = 0, after = 0;
  uint8_t program_before = 0, program_after = 0;
  uint64_t program_offset = 0;
  uint64_t start = 0;  // offset of its status byte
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

struct Tally {
  int found = 0, clean = 0, damaged = 0, left_as_gm = 0;
  bool other_problems = false;
};

struct Walk {
  XmiReader reader;
  bool compared = false;
  bool saw_xmi = false;  // a FORM or CAT header of XMI data
  bool in_sequence = false;
  // The sequence ended where its data stopped parsing; the rest of its
  // chunk, which a clean conversion leaves as it is, is still its own.
  bool ending = false;
  SequenceCheck sequence;
  // What is found between sequences goes into the next one's block.
  SequenceCheck waiting;
  PendingEvent event;
  // The original, read once more at each sequence's start for its plan.
  const ByteSource* original = nullptr;
  // As the conversion hears the original: its channels and sound.
  ChannelSlots expected_slots = {};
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
};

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
void judge_sound(Walk& walk, SequenceCheck& s, const PendingEvent& e, int output, uint64_t end) {
  uint8_t expected[2] = {e.data_before[0], e.data_before[1]};
  const SoundChange change = apply_sound(walk.tune, e.before, expected, output, e.start, end);
  const uint8_t kind = status_class(e.before);
  const bool as_said = std::memcmp(e.data_after, expected, sizeof expected) == 0;
  const bool as_original = std::memcmp(e.data_after, e.data_before, sizeof expected) == 0;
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

void commit_event(Walk& walk) {
  SequenceCheck& s = current(walk);
  const PendingEvent& e = walk.event;
  int ch = status_channel(e.before), out = status_channel(e.after);
  bool known = false;
  for (int i = 0; i < s.channels_seen; ++i) known = known || s.first_seen[i] == ch;
  if (!known) s.first_seen[s.channels_seen++] = static_cast<int8_t>(ch);
  PartCheck& part = s.parts[ch];
  part.outputs = static_cast<uint16_t>(part.outputs | 1u << out);
  const int expected_out = assign_channel(walk.expected_slots, ch);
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
    apply_sound(walk.tune, e.before, &program, out, e.start, walk.reader.offset);
  } else {
    judge_sound(walk, s, e, walk.compared ? out : expected_out, walk.reader.offset);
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

void take_notices(Walk& walk, uint8_t notices) {
  XmiReader& r = walk.reader;
  if (notices & NOTICE_HEADER) {
    walk.saw_xmi = true;
    claim_outside(walk);
  }
  if (notices & NOTICE_SEQUENCE_START) {
    walk.sequence = walk.waiting;
    walk.waiting = SequenceCheck{};
    walk.sequence.number = r.sequence_number;
    walk.sequence.offset = r.sequence_start;
    walk.sequence.length = r.chunk_end - r.sequence_start - 8;
    walk.in_sequence = true;
    const SequencePlan plan = survey_sequence(*walk.original, r.offset, r.chunk_end);
    walk.sequence.part_channels = plan.part_channels;
    walk.sequence.mt32_tune = plan.mt32_tune;
    free_all_slots(walk.expected_slots);
    walk.expected_slots.part_channels = plan.part_channels;
    start_tune_sound(walk.tune, plan.mt32_tune, true);
    walk.loop_depth = 0;
  }
  if (notices & NOTICE_EVENT) commit_event(walk);
  if (notices & NOTICE_META_START) pass_event(walk.tune, r.event_offset, r.offset);
  if ((notices & NOTICE_META_END) && walk.tune.group_end != NO_GROUP) walk.tune.group_end = r.offset;
  if (notices & NOTICE_NOT_PARSED) {
    SequenceCheck& s = current(walk);
    if (!s.unparsed) {
      s.unparsed = true;
      s.unparsed_offset = r.not_parsed_offset;
      s.unparsed_reason = r.not_parsed_reason;
    }
  }
  if ((notices & NOTICE_SEQUENCE_END) && walk.in_sequence) {
    if (notices & NOTICE_NOT_PARSED) {
      walk.ending = true;
    } else {
      end_sequence(walk);
    }
  }
}

void check_byte(Walk& walk, uint8_t before, uint8_t after) {
  XmiReader& r = walk.reader;
  const uint64_t offset = r.offset;
  walk.recent[offset % 16] = before;
  XmiStep step = xmi_step(r, before);
  if (walk.ending && step.role != XmiRole::UNPARSED) {
    walk.ending = false;
    end_sequence(walk);
  }
  const bool changed = before != after;
  PendingEvent& e = walk.event;
  switch (step.role) {
    case XmiRole::OUTSIDE:
      if (changed) remember_outside(walk, offset);
      break;
    case XmiRole::CHUNK_HEADER:
    case XmiRole::CHUNK_DATA:
      if (changed) container_changed(walk, step.role, offset);
      break;
    case XmiRole::STATUS:
      if (before < SYSTEM) {
        e = PendingEvent{};
        e.before = before;
        e.after = after;
        e.start = offset;
      } else if (changed) {
        ++current(walk).other_changed;
      }
      break;
    case XmiRole::DATA:
      if (e.data_count < 2) {
        e.data_before[e.data_count] = before;
        e.data_after[e.data_count] = after;
        ++e.data_count;
      }
      break;
    case XmiRole::PROGRAM:
      e.program_before = before;
      e.program_after = after;
      e.program_offset = offset;
      break;
    case XmiRole::DURATION:
      if (changed) e.duration_changed = true;
      break;
    case XmiRole::INTERVAL:
    case XmiRole::META_TYPE:
    case XmiRole::LENGTH:
    case XmiRole::EVENT_DATA:
    case XmiRole::AFTER_END:
      if (changed) ++current(walk).other_changed;
      break;
    case XmiRole::UNPARSED:
      if (changed) ++current(walk).unparsed_changed;
      break;
  }
  name_pending_ids(walk, offset);
  if (step.notices != 0) take_notices(walk, step.notices);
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
    console_print("  ! Container bytes changed: the %s %s at offset %s.\n", shown_name(rest.containers[i].chunk).c_str(),
                  rest.containers[i].part, std::to_string(rest.containers[i].offset).c_str());
  }
  if (report_unparsed(rest, walk.compared)) walk.tally.other_problems = true;
}

// Reads `archive` (and `backup` in step, when it is there) to the end.
bool walk_archive(Walk& walk, ByteSource& archive, ByteSource* backup) {
  ByteSource& original = backup != nullptr ? *backup : archive;
  walk.original = &original;
  xmi_start(walk.reader, original.total);
  for (;;) {
    int before = read_byte(original);
    if (before == END_OF_SOURCE) break;
    int after = backup != nullptr ? read_byte(archive) : before;
    if (after == END_OF_SOURCE) return false;
    check_byte(walk, static_cast<uint8_t>(before), static_cast<uint8_t>(after));
  }
  if (backup != nullptr && read_byte(archive) != END_OF_SOURCE) return false;
  uint8_t notices = xmi_finish(walk.reader);
  if (notices != 0) take_notices(walk, notices);
  if (walk.ending) end_sequence(walk);
  report_leftovers(walk);
  return archive.read_error == 0 && original.read_error == 0;
}

// The command that converts the game, to paste into the host's shell.
std::string parse_xmi_command(const std::string& game_dir) {
  return std::string("halvmt32 --parse-xmi ") + (game_dir[0] == '-' ? "-- " : "") + shell_quoted(game_dir);
}

// The last words: what the check found, and the ways on.
int summarise(const Walk& walk, const std::string& game_dir, const BackupPair* pair, std::FILE* backup) {
  const Tally& t = walk.tally;
  if (t.found == 0) {
    if (walk.saw_xmi) {
      console_print(
          "\nSOUND.TRE holds XMI data, but no sequence of it can be read whole (see above),\n"
          "so there is nothing to check.\n");
    } else {
      console_print(
          "\nNo XMI music was found in SOUND.TRE: it is empty or holds no XMI data,\n"
          "so there is nothing to check.\n");
    }
    if (backup != nullptr && pair->pairing != Pairing::IDENTICAL && can_be_original(backup)) {
      console_print("SOUND.OLD holds XMI music: to have it back, type \"COPY SOUND.OLD SOUND.TRE\".\n");
    }
    return NO_MUSIC_STATUS;
  }
  if (!walk.compared) {
    if (backup != nullptr) {
      console_print(
          "\nSequences found: %d. SOUND.TRE is SOUND.OLD byte for byte: the game has its\n"
          "original music (not converted, or restored).\n",
          t.found);
    } else {
      console_print("\nSequences found: %d, all of them General MIDI: SOUND.TRE has not been converted.\n", t.found);
    }
    if (t.damaged > 0 || t.other_problems) {
      console_print("Some of its data does not parse (see above): that part would be left as it is.\n");
      return WRONG_STATUS;
    }
    console_print("To convert it so that it comes out right, type\n  %s\n", parse_xmi_command(game_dir).c_str());
    if (backup != nullptr) console_print("To undo the conversion for good, delete SOUND.OLD as well.\n");
    return CLEAN_STATUS;
  }
  if (pair->pairing == Pairing::NOT_A_CONVERSION) {
    // Converting again would be refused: the advice is the guard's.
    console_print("\nSequences found: %d. ", t.found);
    explain_pairing(*pair, backup, "SOUND.OLD", "SOUND.TRE", "", "", Audience::CHECK);
    print_ways_on(backup);
    return WRONG_STATUS;
  }
  console_print("\nSequences found: %d, converted cleanly: %d, damaged: %d, left as General MIDI: %d.\n", t.found,
                t.clean, t.damaged, t.left_as_gm);
  if (t.damaged == 0 && t.left_as_gm == 0 && !t.other_problems) {
    console_print("Every sequence of SOUND.TRE is a clean conversion of SOUND.OLD.\n");
    return CLEAN_STATUS;
  }
  console_print(
      "To have the original music back, type \"COPY SOUND.OLD SOUND.TRE\" in the game\n"
      "directory (cp SOUND.OLD SOUND.TRE on Linux and macOS). To convert it so that\n"
      "it comes out right, run HALVMT32 with --parse-xmi (it converts from SOUND.OLD):\n"
      "  %s\n",
      parse_xmi_command(game_dir).c_str());
  return WRONG_STATUS;
}

}  // namespace

int run_check(const char* argument) {
  const std::string game_dir = argument != nullptr ? argument : "";
  if (game_dir.empty()) {
    console_note("halvmt32 --check: the game directory is missing.\nUsage: halvmt32 --check GAME-DIRECTORY\n");
    return NO_ARGUMENT_STATUS;
  }
  const std::string archive_path = join_path(game_dir, ARCHIVE), backup_path = join_path(game_dir, BACKUP);
  const std::string archive_name = game_file(game_dir, ARCHIVE), backup_name = game_file(game_dir, BACKUP);
  int error = 0;
  std::FILE* archive_file = open_for_reading(archive_name, &error);
  if (archive_file == nullptr) {
    console_print("I couldn't find the source file: \"%s\"!\nNo such file exists\n", archive_path.c_str());
    if (error != ENOENT) console_note("halvmt32: \"%s\" cannot be read: %s.\n", archive_path.c_str(), error_text(error));
    return NO_ARCHIVE_STATUS;
  }
  std::FILE* backup_file = open_for_reading(backup_name, &error);
  if (backup_file == nullptr && error != ENOENT) {
    console_print("The backup \"%s\" cannot be read: %s.\n", backup_path.c_str(), error_text(error));
    close_all_files();
    return NO_BACKUP_STATUS;
  }
  BackupPair pair;
  if (backup_file != nullptr) {
    pair = pair_backup(backup_file, archive_file);
    // Bytes that no conversion writes are shown one by one below.
    if (!pair_fits(pair) && pair.pairing != Pairing::NOT_A_CONVERSION) {
      explain_pairing(pair, backup_file, backup_path, archive_path, backup_name, archive_name, Audience::CHECK);
      close_all_files();
      return WRONG_STATUS;
    }
  }

  Walk walk;
  // SOUND.TRE that is SOUND.OLD byte for byte is looked at as it is.
  walk.compared = backup_file != nullptr && pair.pairing != Pairing::IDENTICAL;
  if (walk.compared) {
    console_print("Checking \"%s\" against its backup \"%s\"; nothing is changed.\n", archive_path.c_str(),
                  backup_path.c_str());
  } else if (backup_file != nullptr) {
    console_print("\"%s\" is its backup \"%s\" byte for byte: General MIDI; nothing is changed.\n",
                  archive_path.c_str(), backup_path.c_str());
  } else {
    console_print("No backup \"%s\": \"%s\" as it is, General MIDI; nothing is changed.\n", backup_path.c_str(),
                  archive_path.c_str());
  }
  ByteSource archive_source = source_from_file(archive_file, BLOCK_SIZE, Threads::NEVER);
  ByteSource backup_source = walk.compared ? source_from_file(backup_file, BLOCK_SIZE, Threads::NEVER) : ByteSource{};
  bool whole = walk_archive(walk, archive_source, walk.compared ? &backup_source : nullptr);
  if (!whole) {
    close_all_files();
    int read_error = archive_source.read_error != 0 ? archive_source.read_error : backup_source.read_error;
    console_print("\nThe files could not be read to their end%s%s.\n", read_error != 0 ? ": " : "",
                  read_error != 0 ? std::strerror(read_error) : "");
    return WRONG_STATUS;
  }
  const int status = summarise(walk, game_dir, backup_file != nullptr ? &pair : nullptr, backup_file);
  close_all_files();
  return status;
}
