// The end of a run: event counts, then success or the reason it failed.
#ifndef HALVMT32_REPORT_H_
#define HALVMT32_REPORT_H_

#include <string>

// The counts, the completion line and the closing reminder.
void print_report(const std::string& dest_path);

// The counts, then in place of the completion line what failed on which file
// and that the original is still safe in SOUND.OLD, with the command that
// puts it back.
void print_failed_report(const char* failed_action, const std::string& path, int error, const std::string& game_dir,
                         bool dropped);

#endif  // HALVMT32_REPORT_H_
