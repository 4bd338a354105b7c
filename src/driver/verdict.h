// The last words of a conversion, on standard error: how many tunes came
// out right, damaged or as they were, where the original is, and the one
// command that undoes it (and, for the way of version 1.0, the one that
// converts right).
#ifndef HALVMT32_VERDICT_H_
#define HALVMT32_VERDICT_H_

#include "game_survey.h"
#include "music_count.h"

struct Converted {
  bool structured = false;  // --parse-xmi
  MusicCount count;         // what the original holds
  int damaged = 0;          // without --parse-xmi: the tunes it damaged, as --check says
  int left_as_gm = 0;       // ... and those it never reached
  bool known = false;       // ... where that could be told
  bool backed_up = false;   // SOUND.OLD was there before this run
  bool dropped = false;     // the folder was dropped on CONVERT.BAT
};

void say_verdict(const GameFiles& files, const Converted& converted);

// "1 tune", "3 tunes".
std::string tunes_word(int count);

#endif  // HALVMT32_VERDICT_H_
