// The turns on an export's folder, the same on every host: by the
// folder's name, as the game folder is locked, so that a folder this run
// holds already (the game folder itself, say) is not locked twice.
#include "folder.h"
#include "game_lock.h"

bool lock_open_folder(Folder& folder, bool* waited, int* error) {
  *waited = false;
  LockResult lock = lock_folder(folder.path, false, error);
  if (lock == LockResult::BUSY) {
    *waited = true;
    lock = lock_folder(folder.path, true, error);
  }
  return lock == LockResult::TAKEN;
}
