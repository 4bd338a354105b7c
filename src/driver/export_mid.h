// --export-mid DIR: every tune of the game's music as two standard MIDI
// files, the General MIDI original and the MT-32 conversion, so that a
// player can hear them before the game plays them. The game folder is only
// read.
#ifndef HALVMT32_EXPORT_MID_H_
#define HALVMT32_EXPORT_MID_H_

#include <string>

struct ExportSettings {
  std::string dir;  // where the files go; made if absent
  bool mirror_pan = true;
  std::string patch_table, drum_table;
};

// game_dir is the first argument (null when absent). Returns the status.
int run_export(const char* game_dir, const ExportSettings& settings);

#endif  // HALVMT32_EXPORT_MID_H_
