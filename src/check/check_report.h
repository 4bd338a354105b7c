// --check: what a conversion did to each tune. Reads SOUND.TRE and, where
// there is one, SOUND.OLD; asks nothing, writes nothing.
#ifndef HALVMT32_CHECK_REPORT_H_
#define HALVMT32_CHECK_REPORT_H_

#include <string>

// game_dir is the first argument (null when absent); the tables, where
// named, are those that a conversion now would use. Returns the status: 0
// when every sequence is a clean conversion (or, without a backup, when
// the archive parses), 1 when anything is wrong.
int run_check(const char* game_dir, const std::string& patch_file = "", const std::string& drum_file = "");

#endif  // HALVMT32_CHECK_REPORT_H_
