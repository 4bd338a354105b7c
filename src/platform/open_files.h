// Host sides register each stream they open, for the final close-all.
#ifndef HALVMT32_OPEN_FILES_H_
#define HALVMT32_OPEN_FILES_H_

#include <cstdio>

void hold_file(std::FILE* file);

#endif  // HALVMT32_OPEN_FILES_H_
