/*
 * Takes the locks that let runs on one game directory follow each other, and cleans up under them.
 * A busy folder is waited for; one that cannot be locked costs a message, not the run. The list
 * that take_turns returns is what clean_up_after_killed_runs must be given, so temporary files go
 * only from folders this run holds.
 */
#include "turns.h"

#include <cstring>

#include "console.h"
#include "message.h"
#include "game_lock.h"
#include "replacement.h"
#include "temp_files.h"

namespace {

// True where the folder is locked. One that cannot be locked leaves the
// temporary files there alone: another run may be writing them.
bool take_turn(const std::string& folder, Way way) {
  int error = 0;
  LockResult lock = lock_folder(folder, false, &error);
  if (lock == LockResult::BUSY) {
    say(way, "\nanother run is converting this game directory: waiting for it to end.\n");
    lock = lock_folder(folder, true, &error);
  }
  if (lock == LockResult::TAKEN) return true;
  say(way,
      "\nthe folder \"%s\" cannot be locked (%s): a second run at the same time is not kept waiting, and temporary "
      "files that killed runs left there stay.\n",
      folder.c_str(), std::strerror(error));
  return false;
}

}  // namespace

std::vector<std::string> take_turns(const std::string& game_dir, const std::string& archive, Way way) {
  std::vector<std::string> locked;
  if (take_turn(game_dir, way)) locked.push_back(game_dir);
  const std::string folder = replacement_folder(archive);
  // The paths are compared as text; where they match, the folder is already dealt with.
  if (folder != game_dir && take_turn(folder, way)) locked.push_back(folder);
  return locked;
}

void clean_up_after_killed_runs(const std::vector<std::string>& locked) {
  for (const std::string& folder : locked) remove_stale_temp_files(folder);
}
