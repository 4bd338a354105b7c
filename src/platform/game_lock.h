// Runs on one game directory take turns: a conversion holds the directory's
// lock from its backup to its end. The lock goes with the process, however
// it ends, and leaves nothing behind.
#ifndef HALVMT32_GAME_LOCK_H_
#define HALVMT32_GAME_LOCK_H_

#include <string>

enum class LockResult {
  TAKEN,
  BUSY,         // another run holds it (only when not waiting)
  UNAVAILABLE,  // the directory cannot be locked; the run goes on without
};

LockResult lock_game_directory(const std::string& dir, bool wait);

#endif  // HALVMT32_GAME_LOCK_H_
