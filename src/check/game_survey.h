// The one survey of the game folder that every way starts from: the game's
// files as the disk spells them, open, and how SOUND.TRE pairs with
// SOUND.OLD; which of them is the original music.
#ifndef HALVMT32_GAME_SURVEY_H_
#define HALVMT32_GAME_SURVEY_H_

#include <cstdio>
#include <string>

#include "backup_guard.h"
#include "message.h"
#include "music_count.h"

struct GameFiles {
  std::string dir;                        // as the user gave it
  std::string archive_path, backup_path;  // as messages name them: dir, a separator, SOUND.TRE
  std::string archive, backup;            // the same as the disk spells them (DOS names are case-blind)
};

GameFiles find_game_files(const std::string& dir);

struct Survey {
  std::FILE* archive = nullptr;  // SOUND.TRE open for reading, or null and why
  int archive_error = 0;         // (ENOENT: there is none)
  std::FILE* backup = nullptr;   // SOUND.OLD
  int backup_error = 0;
  bool paired = false;  // both opened, and `pair` says how they pair
  BackupPair pair;
};

// Opens SOUND.TRE and SOUND.OLD, and pairs them where both open and `pair`.
Survey survey_game(const GameFiles& files, bool pair = true);
void close_survey(Survey& survey);

// The original music: SOUND.OLD where SOUND.TRE is SOUND.OLD or a
// conversion of it; SOUND.TRE where there is no SOUND.OLD; null where
// neither can be told to be (they do not pair, or one cannot be read).
std::FILE* original_of(const Survey& survey);

// What `file` holds, walked to its end (its events are not read); 0, or
// the errno of a read that failed.
int count_music(std::FILE* file, MusicCount& count);

// The same up to its first tune, which is enough to tell whether it holds
// any music.
int first_tune(std::FILE* file, MusicCount& count);

// Who is told why the pair does not fit: a run that would convert or
// restore (on standard error, with the ways on), or --check (its report).
enum class Audience { CONVERSION, CHECK };

// Why SOUND.OLD is not the original of SOUND.TRE (the survey paired them
// and they do not fit), and what to do.
// `dropped`: the folder was dropped on CONVERT.BAT, and the advice says so.
void explain_pairing(const Survey& survey, const GameFiles& files, Audience audience, bool dropped = false);

// What to do where SOUND.OLD is not the original of SOUND.TRE: put it back,
// where it holds music (with --restore where SOUND.TRE holds none), or
// move it away.
void print_ways_on(const Survey& survey, const GameFiles& files, Audience audience, bool dropped = false);

#endif  // HALVMT32_GAME_SURVEY_H_
