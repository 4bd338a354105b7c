// The command line: options wherever they stand, then the game directory.
#ifndef HALVMT32_OPTIONS_H_
#define HALVMT32_OPTIONS_H_

#include <string>
#include <vector>

struct Options {
  bool parse_xmi = false;
  bool mirror_pan = true;  // --no-pan-mirror: the synthesizer reverses its stereo itself
  bool check = false;
  bool help = false;
  bool version = false;
  std::string unknown;  // the first argument that starts with "--" and is no option
  bool has_game_dir = false;
  std::string game_dir;  // the first other argument; further ones are ignored
};

// "--" ends the options: everything after it is taken as it stands.
Options parse_options(const std::vector<std::string>& arguments);

void print_help();
void print_version();
void print_unknown_option(const std::string& option);

#endif  // HALVMT32_OPTIONS_H_
