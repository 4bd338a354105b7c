// --check's walk over SOUND.TRE beside its original: what each tune's
// events, and the container bytes around them, became. Each sequence's
// block of the report is printed as its chunk ends.
#ifndef HALVMT32_ARCHIVE_WALK_H_
#define HALVMT32_ARCHIVE_WALK_H_

#include "byte_stream.h"

struct Tally {
  int found = 0, clean = 0, damaged = 0, left_as_gm = 0;
  bool other_problems = false;
};

// A chunk that runs past the end of the file: the file was cut off.
struct Cut {
  bool found = false;
  char chunk[5] = {};
  uint64_t offset = 0;   // of its header
  uint64_t missing = 0;  // the bytes that its length wants beyond the end
};

struct WalkResult {
  Tally tally;
  bool saw_xmi = false;  // a FORM or CAT header of XMI data
  bool whole = false;    // both files were read to their ends, and end together
  Cut cut;               // the first one
  // Where the tables are given: the bytes of SOUND.TRE that a conversion
  // now writes otherwise (programs, rhythm keys, pans), and the first.
  uint64_t differing = 0, first_differing = 0;
};

// Walks `archive` against `backup`, in step, to the end; where `backup` is
// null, `archive` is its own original and the walk is a preview of what a
// conversion would do. `tables`: patch_table and drum_table hold the
// tables that a conversion now would use.
WalkResult walk_archive(ByteSource& archive, ByteSource* backup, bool tables);

#endif  // HALVMT32_ARCHIVE_WALK_H_
