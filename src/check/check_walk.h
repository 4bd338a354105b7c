// What --check's walk keeps while it goes: the sequence being judged, the
// changed container bytes that wait for their chunk, and the conversion's
// channels and sound as it must hear the original. Shared by the files of
// the walk (archive_walk, container_changes, event_judge).
#ifndef HALVMT32_CHECK_WALK_H_
#define HALVMT32_CHECK_WALK_H_

#include <cstdint>
#include <vector>

#include "archive_walk.h"
#include "conversion_state.h"
#include "mt32_sound.h"
#include "music_walk.h"
#include "sequence_check.h"

// A FOR loop (controller 116) open at the point reached: the parts' sound
// as its first pass began, and the channels that bent since.
constexpr int MAX_LOOPS = 4;  // AIL nests them four deep
struct OpenLoop {
  PartSound part[16];
  uint16_t bent = 0;
};

struct CheckWalk {
  MusicWalk music;
  bool compared = false;  // a second input beside the original
  bool shown = true;      // the report is printed
  bool in_sequence = false;
  SequenceCheck sequence;
  // What is found between sequences goes into the next one's block.
  SequenceCheck waiting;
  // As the conversion hears the original: its channels and sound.
  ChannelSlots expected_slots = {};
  int8_t expected_of[16] = {};  // each source channel's, once it has come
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
  bool tail_begun = false;  // the bytes after a sequence's events have begun
  bool skipping = false;    // the sequence is damaged already, and only counted
  std::vector<uint32_t> quick;  // records of damaged_early's pieces
  Tally tally;
  bool tables = false;  // the tables of a conversion now are loaded
  uint64_t differing = 0, first_differing = 0;
};

// The original's bytes and the second input's in the windows.
inline const uint8_t* before_bytes(const CheckWalk& walk) { return walk.music.window.bytes.data(); }
inline const uint8_t* after_bytes(const CheckWalk& walk) {
  return walk.compared ? walk.music.second.bytes.data() : walk.music.window.bytes.data();
}

inline SequenceCheck& current(CheckWalk& walk) { return walk.in_sequence ? walk.sequence : walk.waiting; }

// container_changes.cpp: a changed container byte at `offset`, of `role`;
// a header of a FORM or CAT that ended; a byte stepped; what no block took.
void container_byte_changed(CheckWalk& walk, XmiRole role, uint64_t offset);
void claim_outside(CheckWalk& walk);
void name_pending_ids(CheckWalk& walk, uint64_t offset);
void count_leftovers(CheckWalk& walk);

// event_judge.cpp: the sequence's start, and the events of a piece, from
// the windows' `from` on, of which the reader of events took `taken`
// bytes and recorded `count` events.
void start_judging(CheckWalk& walk, const SequenceCount& count);
void judge_events(CheckWalk& walk, const EventScan& scan, size_t from, size_t taken, size_t count);

// Where the report is not shown, at a held sequence's start: whether the
// sequence is damaged, told from its block and its first events alone.
// False where only its whole judgement can tell.
bool damaged_early(CheckWalk& walk);

// Bytes that differ between the inputs from `from` to `to` of the windows.
size_t count_changes(const CheckWalk& walk, size_t from, size_t to);

#endif  // HALVMT32_CHECK_WALK_H_
