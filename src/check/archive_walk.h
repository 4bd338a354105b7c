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

struct WalkResult {
  Tally tally;
  bool saw_xmi = false;  // a FORM or CAT header of XMI data
  bool whole = false;    // both files were read to their ends, and end together
};

// Walks `archive` against `backup`, in step, to the end; where `backup` is
// null, `archive` is its own original and the walk is a preview of what a
// conversion would do.
WalkResult walk_archive(ByteSource& archive, ByteSource* backup);

#endif  // HALVMT32_ARCHIVE_WALK_H_
