// Runs on one game directory take turns: a conversion holds the directory's
// lock from its backup to its end (and the lock of the folder its new
// SOUND.TRE is written in, where a link leads it elsewhere). A lock goes
// with the process, however it ends, and leaves nothing behind.
#ifndef HALVMT32_GAME_LOCK_H_
#define HALVMT32_GAME_LOCK_H_

#include <string>

enum class LockResult {
  TAKEN,
  BUSY,         // another run holds it (only when not waiting)
  UNAVAILABLE,  // the folder cannot be locked (*error says why); the run goes on without
};

LockResult lock_folder(const std::string& dir, bool wait, int* error);

#endif  // HALVMT32_GAME_LOCK_H_
