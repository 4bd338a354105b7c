// --check's judgement of SOUND.TRE beside its original, tune by tune: what
// each tune's events, and the container bytes around them, became. The
// walk of the music hands it the two inputs in step; each tune's block of
// the report is printed as its chunk ends, where the report is shown.
#ifndef HALVMT32_ARCHIVE_WALK_H_
#define HALVMT32_ARCHIVE_WALK_H_

#include <cstdint>

#include "byte_stream.h"
#include "music_count.h"
#include "music_walk.h"

struct Tally {
  int found = 0, clean = 0, damaged = 0, left_as_gm = 0;
  bool other_problems = false;
};

struct CheckSettings {
  bool shown = true;    // the report is printed; else only counted
  bool tables = false;  // patch_table and drum_table hold the tables that a conversion now would use
};

struct WalkResult {
  Tally tally;
  MusicCount count;    // what the original holds
  bool whole = false;  // both inputs were read to their ends, and end together
  bool apart = false;  // SOUND.TRE ended before SOUND.OLD, or after it
  // Where the tables are given: the bytes of SOUND.TRE that a conversion
  // now writes otherwise (programs, rhythm keys, pans), and the first.
  uint64_t differing = 0, first_differing = 0;
};

// Walks `archive` (SOUND.TRE) against `original` (SOUND.OLD), in step, to
// the end; where `archive` is null, `original` is looked at alone, as a
// preview of what a conversion would do.
WalkResult walk_archive(ByteSource& original, ByteSource* archive, const CheckSettings& settings);

// The same with the second input made by `beside`: what a conversion
// would make of the original (the warning before a run without
// --parse-xmi).
WalkResult walk_beside(ByteSource& original, const Beside& beside, const CheckSettings& settings);

#endif  // HALVMT32_ARCHIVE_WALK_H_
