// What a player drops on CONVERT.BAT or RESTORE.BAT: each name whole, and
// the game folder that it means.
#ifndef HALVMT32_DROP_H_
#define HALVMT32_DROP_H_

#include <string>
#include <vector>

#include "options.h"

// The names dropped. Explorer quotes only names with blanks, and the
// command interpreter cuts an unquoted name at & (and takes ^ away) before
// the batch file sees it, so they are taken from the interpreter's own
// command line (`parent_line`) where that runs a batch file of the
// program's folder and them; else they are the arguments as they came.
std::vector<std::string> dropped_names(const std::string& parent_line, const std::string& program_folder,
                                       const std::vector<std::string>& arguments);

// The game folder that a dropped name means: a folder that holds
// SOUND.TRE, the folder of SOUND.TRE itself, or the one folder inside the
// name that holds it. "" with `why` where there is none.
std::string game_folder_of(const std::string& name, std::string& why);

// --dropped: converts with --parse-xmi (or, with --restore, restores) the
// game folder of each name dropped, and says at the end whether it worked.
int run_drop(const Options& options);

#endif  // HALVMT32_DROP_H_
