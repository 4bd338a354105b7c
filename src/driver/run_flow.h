// The whole run, from the command line to the exit status.
#ifndef HALVMT32_RUN_FLOW_H_
#define HALVMT32_RUN_FLOW_H_

#include <string>

enum class Conversion {
  BY_VALUE,    // the 1993 scanner: every byte after a tag taken by its value
  STRUCTURED,  // --parse-xmi: only the events that the XMI structure holds
};

struct RunSettings {
  Conversion conversion = Conversion::BY_VALUE;
  bool mirror_pan = true;   // --parse-xmi: false with --no-pan-mirror
  std::string patch_table;  // named outright, or "" to look for it
  std::string drum_table;
  bool yes = false;  // --yes: the question is answered Y
  bool dropped = false;  // the player dropped the folder on CONVERT.BAT: advice in terms of the drop
};

// game_dir is the first argument (null when absent). Returns the status.
int run_halvmt32(const char* game_dir, const RunSettings& settings = {});

#endif  // HALVMT32_RUN_FLOW_H_
