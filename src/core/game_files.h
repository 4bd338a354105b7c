// The game's files as the messages name them.
#ifndef HALVMT32_GAME_FILES_H_
#define HALVMT32_GAME_FILES_H_

#include <string>

constexpr char ARCHIVE[] = "SOUND.TRE";
constexpr char BACKUP[] = "SOUND.OLD";

// There is no SOUND.TRE at `path` that can be read: the 1993 text (which
// says "No such file exists" of anything that would not open), then on
// standard error what it is where the name is there. `line_end`: the text
// ends its line (--check), else it runs on as version 1.0's does.
void report_no_archive(const std::string& path, int error, bool line_end);

#endif  // HALVMT32_GAME_FILES_H_
