// What a run without --parse-xmi would do to the music, found before the
// question: the by-value conversion of each block made in memory beside
// the original and judged as --check judges a conversion, in the one walk
// of the music; nothing shown and nothing of the game's files changed.
#ifndef HALVMT32_BY_VALUE_PREVIEW_H_
#define HALVMT32_BY_VALUE_PREVIEW_H_

#include <cstdio>

#include "archive_walk.h"

struct ByValuePreview {
  bool known = false;  // the original was read to its end
  Tally tally;         // what --check says after the same conversion
  MusicCount count;    // what the original holds
  int read_error = 0;  // of the original: nothing is known
};

// `original` is open on the music a conversion reads (SOUND.OLD, or
// SOUND.TRE before there is a backup); read at its offsets, wherever it
// stands, through the tables loaded. The conversion's records are reset
// afterwards; the tables stay.
ByValuePreview preview_by_value(std::FILE* original);

#endif  // HALVMT32_BY_VALUE_PREVIEW_H_
