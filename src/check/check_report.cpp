#include "check_report.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "backup_guard.h"
#include "byte_stream.h"
#include "console.h"
#include "files.h"
#include "midi_bytes.h"
#include "sequence_check.h"
#include "xmi_reader.h"

namespace {

constexpr int CLEAN_STATUS = 0;
constexpr int WRONG_STATUS = 1;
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
  bool data_changed = false, duration_changed = false;
};

struct Tally {
  int found = 0, clean = 0, damaged = 0, left_as_gm = 0;
  bool other_problems = false;
};

struct Walk {
  XmiReader reader;
  bool compared = false;
  bool in_sequence = false;
  SequenceCheck sequence;
  // What is found between sequences goes into the next one's block.
  SequenceCheck waiting;
  PendingEvent event;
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

void commit_event(Walk& walk) {
  SequenceCheck& s = current(walk);
  const PendingEvent& e = walk.event;
  int ch = status_channel(e.before), out = status_channel(e.after);
  bool known = false;
  for (int i = 0; i < s.channels_seen; ++i) known = known || s.first_seen[i] == ch;
  if (!known) s.first_seen[s.channels_seen++] = static_cast<int8_t>(ch);
  PartCheck& part = s.parts[ch];
  part.outputs = static_cast<uint16_t>(part.outputs | 1u << out);
  if (e.before != e.after) s.converted = true;
  if (status_class(e.before) != status_class(e.after)) ++s.other_changed;
  if (e.data_changed) ++s.other_changed;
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
  }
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
  if (notices & NOTICE_HEADER) claim_outside(walk);
  if (notices & NOTICE_SEQUENCE_START) {
    walk.sequence = walk.waiting;
    walk.waiting = SequenceCheck{};
    walk.sequence.number = r.sequence_number;
    walk.sequence.offset = r.sequence_start;
    walk.sequence.length = r.chunk_end - r.sequence_start - 8;
    walk.in_sequence = true;
  }
  if (notices & NOTICE_EVENT) commit_event(walk);
  if (notices & NOTICE_NOT_PARSED) {
    SequenceCheck& s = current(walk);
    if (!s.unparsed) {
      s.unparsed = true;
      s.unparsed_offset = r.not_parsed_offset;
      s.unparsed_reason = r.not_parsed_reason;
    }
  }
  if ((notices & NOTICE_SEQUENCE_END) && walk.in_sequence) end_sequence(walk);
}

void check_byte(Walk& walk, uint8_t before, uint8_t after) {
  XmiReader& r = walk.reader;
  const uint64_t offset = r.offset;
  walk.recent[offset % 16] = before;
  XmiStep step = xmi_step(r, before);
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
      } else if (changed) {
        ++current(walk).other_changed;
      }
      break;
    case XmiRole::DATA:
      if (changed) e.data_changed = true;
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
  walk.tally.other_problems = true;
  console_print("\nOutside the sequences:\n");
  if (walk.outside_changed > 0) {
    console_print("  ! Bytes outside the music changed: %u, the first at offset %s.\n",
                  static_cast<unsigned>(walk.outside_changed), std::to_string(walk.first_outside).c_str());
  }
  SequenceCheck block = rest;
  block.number = 0;
  for (int i = 0; i < block.container_count && i < MAX_SHOWN_CONTAINERS; ++i) {
    console_print("  ! Container bytes changed: the %s %s at offset %s.\n",
                  shown_name(block.containers[i].chunk).c_str(), block.containers[i].part,
                  std::to_string(block.containers[i].offset).c_str());
  }
  if (block.unparsed) {
    console_print("  ! The data at offset %s does not parse, and what follows is left:\n      %s\n",
                  std::to_string(block.unparsed_offset).c_str(), block.unparsed_reason.c_str());
  }
}

// Reads `archive` (and `backup` in step, when it is there) to the end.
bool walk_archive(Walk& walk, ByteSource& archive, ByteSource* backup) {
  ByteSource& original = backup != nullptr ? *backup : archive;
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
  report_leftovers(walk);
  return archive.read_error == 0 && original.read_error == 0;
}

int summarise(const Walk& walk, const std::string& game_dir) {
  const Tally& t = walk.tally;
  if (!walk.compared) {
    console_print("\nSequences found: %d, all of them General MIDI: SOUND.TRE has not been converted.\n", t.found);
    if (t.damaged > 0 || t.other_problems) {
      console_print("Some of its data does not parse (see above): that part would be left as it is.\n");
      return WRONG_STATUS;
    }
    if (t.found > 0)
      console_print("To convert it so that it comes out right, type\n  halvmt32 --parse-xmi %s\n", game_dir.c_str());
    return CLEAN_STATUS;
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
      "  halvmt32 --parse-xmi %s\n",
      game_dir.c_str());
  return WRONG_STATUS;
}

}  // namespace

int run_check(const char* argument) {
  const std::string game_dir = argument != nullptr ? argument : "";
  if (game_dir.empty()) {
    console_print("halvmt32 --check: the game directory is missing.\nUsage: halvmt32 --check GAME-DIRECTORY\n");
    return NO_ARGUMENT_STATUS;
  }
  const std::string archive_path = join_path(game_dir, ARCHIVE), backup_path = join_path(game_dir, BACKUP);
  int error = 0;
  std::FILE* archive_file = open_for_reading(game_file(game_dir, ARCHIVE), &error);
  if (archive_file == nullptr) {
    console_print("I couldn't find the source file: \"%s\"!\nNo such file exists\n", archive_path.c_str());
    return NO_ARCHIVE_STATUS;
  }
  FileIdentity backup;
  bool has_backup = identify_file(game_file(game_dir, BACKUP), &backup, &error);
  std::FILE* backup_file = has_backup ? open_for_reading(game_file(game_dir, BACKUP), &error) : nullptr;
  if (has_backup && backup_file == nullptr) {
    console_print("The backup \"%s\" cannot be read: %s.\n", backup_path.c_str(), std::strerror(error));
    close_all_files();
    return NO_BACKUP_STATUS;
  }
  if (has_backup) {
    const BackupPair pair = pair_backup(game_file(game_dir, BACKUP), game_file(game_dir, ARCHIVE));
    if (pair.pairing != Pairing::FITS) {
      explain_pairing(pair, backup_path, archive_path, Audience::CHECK);
      close_all_files();
      return WRONG_STATUS;
    }
  }

  Walk walk;
  walk.compared = has_backup;
  if (has_backup) {
    console_print("Checking \"%s\" against its backup \"%s\"; nothing is changed.\n", archive_path.c_str(),
                  backup_path.c_str());
  } else {
    console_print("No backup \"%s\": \"%s\" as it is, General MIDI; nothing is changed.\n", backup_path.c_str(),
                  archive_path.c_str());
  }
  ByteSource archive_source = source_from_file(archive_file, BLOCK_SIZE, Threads::NEVER);
  ByteSource backup_source = has_backup ? source_from_file(backup_file, BLOCK_SIZE, Threads::NEVER) : ByteSource{};
  bool whole = walk_archive(walk, archive_source, has_backup ? &backup_source : nullptr);
  close_all_files();
  if (!whole) {
    int read_error = archive_source.read_error != 0 ? archive_source.read_error : backup_source.read_error;
    console_print("\nThe files could not be read to their end%s%s.\n", read_error != 0 ? ": " : "",
                  read_error != 0 ? std::strerror(read_error) : "");
    return WRONG_STATUS;
  }
  return summarise(walk, game_dir);
}
