// What a run without --parse-xmi would do to the music, found before the
// question: the by-value conversion made aside and walked as --check walks
// a conversion, nothing shown and nothing of the game's files changed.
#ifndef HALVMT32_BY_VALUE_PREVIEW_H_
#define HALVMT32_BY_VALUE_PREVIEW_H_

#include <cstdio>
#include <string>

struct ByValuePreview {
  bool known = false;  // the conversion could be made aside and read
  int tunes = 0;
  int damaged = 0;         // the tunes that it damages
  int left_as_gm = 0;      // ... and that it leaves as they are
  bool containers = false;  // it changes bytes outside the tunes too
  int read_error = 0;       // of the original or of the conversion made aside: nothing is known
};

// `original` is the music a conversion reads (SOUND.OLD, or SOUND.TRE
// before there is a backup); the conversion, through patch_table, is made
// beside `archive` and removed again. The conversion's state is reset
// afterwards, its table too.
ByValuePreview preview_by_value(const std::string& original, const std::string& archive);

#endif  // HALVMT32_BY_VALUE_PREVIEW_H_
