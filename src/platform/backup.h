// The one-time backup of the game's archive.
#ifndef HALVMT32_BACKUP_H_
#define HALVMT32_BACKUP_H_

#include <string>

#include "failure.h"

// Copies `from` byte for byte to a new file `to` in directory `dir`. The copy
// is made under a temporary name, flushed to the disk and only then given its
// name, so `to` never exists half-written; an existing `to` is never replaced.
// Returns the step that failed, if one did (nothing is left behind then):
// EEXIST in the last step where `to` was made meanwhile, by another run
// where runs cannot take turns.
Failure make_backup(const std::string& from, const std::string& dir, const std::string& to);

// Whether a backup could be made in `dir`: a temporary file is made there
// and removed again.
Failure check_backup_folder(const std::string& dir);

#endif  // HALVMT32_BACKUP_H_
