// A scratch current directory holding the identity table and a game
// directory, and runs of the built executable in it.
#ifndef HALVMT32_GAME_DIR_H_
#define HALVMT32_GAME_DIR_H_

#include <string>
#include <vector>

#include "test_support.h"

// The first lines of every run without options.
inline const std::string BANNER =
    "Halvorix MT-32 support!\n"
    "Version 1.0 10-05-1993\n"
    "Converts Halvorix sound file into a format that the MT-32 understands\n"
    "Written by the HALVMT32 team, 10/05/93\n"
    "Released as freeware: share it freely, use it at your own risk.\n";

// The built executable, or its twin linked with the shared C library where
// a call is made to fail.
std::string program_for(const RunOptions& options);

struct GameDir {
  explicit GameDir(const std::string& name = "game");
  std::string path() const { return cwd.path + "/" + dir; }
  std::string file(const std::string& name) const { return path() + "/" + name; }
  std::string table() const { return cwd.path + "/PATCHHLV.TXT"; }
  // The game directory's entries, sorted.
  std::vector<std::string> files() const;
  RunResult run(const std::string& input = "y", const RunOptions& options = {}) const {
    return run_with({dir}, input, options);
  }
  RunResult run_with(const std::vector<std::string>& args, const std::string& input,
                     const RunOptions& options = {}) const {
    return run_program(program_for(options), args, cwd.path, input, options);
  }
  ScratchDir cwd;
  std::string dir;
};

std::string text_of(const std::string& path);

// Standard error (or a terminal's text) without the warning of what a run
// without --parse-xmi would damage and without the verdict at a
// conversion's end, for the tests about something else.
std::string other_words(const std::string& errors);

#endif  // HALVMT32_GAME_DIR_H_
