// The tables that the conversion goes through, read from their text files:
// PATCHHLV.TXT (General MIDI program in, MT-32 preset out) and, for
// --parse-xmi, DRUMHLV.TXT (General MIDI rhythm key in, MT-32 key out).
#ifndef HALVMT32_PATCH_TABLE_H_
#define HALVMT32_PATCH_TABLE_H_

#include <cstdio>
#include <string>

#include "exit_status.h"

// A table file is the one named outright (`named`), or else the first of
// its name in the current folder, beside the program, and in the folder
// the tables are installed in. Every message about it names the file it
// read (on standard error beside the 1993 texts), or every place it looked.

// Fills all 128 entries of the patch table from PATCHHLV.TXT and returns 0,
// or prints why it cannot and returns the exit status for that (-4: no
// file; -5: too short or out of range).
int load_patch_table(const std::string& named = "");

// The same from a stream that is open already; the caller closes it.
int read_patch_table(std::FILE* file);

// The drum table from DRUMHLV.TXT where there is one, else the built-in
// default; 0, or -5 where the file is too short or holds an entry that is
// no key number from 0 to 127 (said as for PATCHHLV.TXT).
int load_drum_table(const std::string& named = "");

// The same from a stream that is open already; the caller closes it.
int read_drum_table(std::FILE* file);

#endif  // HALVMT32_PATCH_TABLE_H_
