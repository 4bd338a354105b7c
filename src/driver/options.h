// The command line: options wherever they stand, then the game directory.
#ifndef HALVMT32_OPTIONS_H_
#define HALVMT32_OPTIONS_H_

#include <string>
#include <vector>

struct Options {
  bool parse_xmi = false;
  bool check = false;
  bool restore = false;  // --restore: SOUND.OLD back as SOUND.TRE
  bool yes = false;      // --yes, -y: the question is answered Y
  bool export_mid = false;  // --export-mid FOLDER: the tunes as standard MIDI files
  bool dropped = false;     // --dropped: the names were dropped on CONVERT.BAT or RESTORE.BAT
  std::string export_dir;
  bool help = false;
  bool version = false;
  bool mirror_pan = true;  // --no-pan-mirror: the synthesizer reverses its stereo itself
  std::string patch_table;  // --table FILE: the patch table, named outright
  std::string drum_table;   // --drum-table FILE
  std::string unknown;  // the first argument before "--" that starts with "-" and is no option
  std::string missing;  // an option whose file is missing
  bool has_game_dir = false;
  std::string game_dir;                 // the first other argument
  std::vector<std::string> extra;       // further ones, which are ignored
};

// "--" ends the options: everything after it is taken as it stands. -h and
// -? (and, on Windows, /? and /h) are --help, as people type it.
Options parse_options(const std::vector<std::string>& arguments);

// Why the options given make no run: one that does nothing in the run they
// ask for (said in one line), or "" where they do.
std::string pointless_option(const Options& options);

void print_help();
void print_version();
// On standard error, as every message of ours beside the 1993 transcript.
void print_unknown_option(const std::string& option);
void print_missing_file(const std::string& option);
void warn_of_extra_arguments(const std::vector<std::string>& extra);
// After the 1993 usage text: the way that converts real music right.
void point_at_the_options();

#endif  // HALVMT32_OPTIONS_H_
