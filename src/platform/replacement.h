// The new SOUND.TRE is written beside the old one and takes its place in
// one step, so the game's file is at every moment either the old file or
// the whole new one.
#ifndef HALVMT32_REPLACEMENT_H_
#define HALVMT32_REPLACEMENT_H_

#include <cstdio>
#include <string>

#include "failure.h"

struct Replacement {
  std::FILE* file = nullptr;
  std::string temp;    // the new file's name until it takes the old one's place
  std::string target;  // the file replaced: the path itself, or the file its link leads to
  int folder_error = 0;  // once it is in place: the errno of a folder that could not be flushed to the disk
};

// The steps of finish_replacement that flush the new file to the disk and
// that put it in place.
constexpr char SYNC_STEP[] = "flushing the new file to the disk";
constexpr char RENAME_STEP[] = "putting the new file in its place";

// Creates an empty temporary file beside the file that `path` names, with
// that file's permission bits and owner. Fails where rewriting `path` in
// place would (a SOUND.TRE that may not be written is refused).
Failure begin_replacement(const std::string& path, Replacement* replacement);

// The folder that the new file is written in: the game directory, or the
// folder of the file that a link SOUND.TRE leads to.
std::string replacement_folder(const std::string& path);

// Flushes the new file to the disk, closes it, renames it over the target
// and flushes the folder. On a failure before the rename the new file is
// removed and the target left as it was; a folder that could not be flushed
// after it is no failure (the name holds the old file or the new one, both
// whole), only noted in folder_error.
Failure finish_replacement(Replacement& replacement);

// Closes and removes the new file; the target stays as it was.
void abandon_replacement(Replacement& replacement);

#endif  // HALVMT32_REPLACEMENT_H_
