// Runs on one game directory take turns: every run that may change the
// game's files holds the folder's lock from its first look at them to its
// end (and the lock of the folder its new SOUND.TRE is written in, where a
// link leads it elsewhere).
#ifndef HALVMT32_TURNS_H_
#define HALVMT32_TURNS_H_

#include <string>
#include <vector>

#include "message.h"

// The game directory, and the folder the new SOUND.TRE is written in where
// a link leads it elsewhere; the one that waits says so. Returns the
// folders locked: where one cannot be locked (a network file system
// without locks, say), the run goes on and says so.
std::vector<std::string> take_turns(const std::string& game_dir, const std::string& archive,
                                    Way way = Way::CONVERSION);

// A locked folder is cleaned of what killed runs left, once the player
// has said that the run may change things.
void clean_up_after_killed_runs(const std::vector<std::string>& locked);

#endif  // HALVMT32_TURNS_H_
