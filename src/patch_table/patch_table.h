// The tables that the conversion goes through, read from their text files:
// PATCHHLV.TXT (General MIDI program in, MT-32 preset out) and, for
// --parse-xmi, DRUMHLV.TXT (General MIDI rhythm key in, MT-32 key out).
#ifndef HALVMT32_PATCH_TABLE_H_
#define HALVMT32_PATCH_TABLE_H_

#include <cstdio>
#include <string>

#include "exit_status.h"
#include "message.h"

#include <vector>

// A table file is the one named outright (`named`), or else the first of
// its name in the current folder, beside the program, and in the folder
// the tables are installed in. Every message about it names the file it
// read (on standard error beside the 1993 texts), or every place it looked.

// What loading a table has to say: the 1993 texts for the log, and ours.
struct TableWords {
  enum class Kind : unsigned char { LOG, NOTE, SAY };  // the log; standard error as it stands, or a message
  struct Part {
    Kind kind;
    std::string text;
  };
  std::vector<Part> parts;
};

// Says the words in their order, ours as messages of `way`.
void say_table_words(const TableWords& words, Way way);

// Fills all 128 entries of the patch table from PATCHHLV.TXT and returns 0,
// or says why it cannot and returns the exit status for that (-4: no
// file; -5: too short or out of range). Where `words` is given, they are
// kept there to be said later, in their place in the run.
int load_patch_table(const std::string& named = "", TableWords* words = nullptr);

// The same from a stream that is open already; the caller closes it.
int read_patch_table(std::FILE* file);

// The drum table from DRUMHLV.TXT where there is one, else the built-in
// default; 0, or -5 where the file is too short or holds an entry that is
// no key number from 0 to 127 (said as for PATCHHLV.TXT).
int load_drum_table(const std::string& named = "", TableWords* words = nullptr);

// The same from a stream that is open already; the caller closes it.
int read_drum_table(std::FILE* file);

// The tables a --parse-xmi conversion uses: the patch table, then (where
// it loaded, and `drums`) the drum table; 0, or the first one's status.
int load_tables(const std::string& patch_named, const std::string& drum_named, TableWords* words, bool drums = true);

#endif  // HALVMT32_PATCH_TABLE_H_
