// Loads PATCHHLV.TXT from the current directory into the patch table.
#ifndef HALVMT32_PATCH_TABLE_H_
#define HALVMT32_PATCH_TABLE_H_

#include <cstdio>

constexpr int TABLE_MISSING_STATUS = -4;
constexpr int TABLE_BAD_STATUS = -5;

// Fills all 128 entries and returns 0, or prints why it cannot and returns
// the exit status for that (-4: no file; -5: too short or out of range).
int load_patch_table();

// The same from a stream that is open already; the caller closes it.
int read_patch_table(std::FILE* file);

#endif  // HALVMT32_PATCH_TABLE_H_
