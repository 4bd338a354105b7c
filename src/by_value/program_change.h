// Program changes inside a sequence: new channel, program through the table.
#ifndef HALVMT32_PROGRAM_CHANGE_H_
#define HALVMT32_PROGRAM_CHANGE_H_

#include <cstdint>

#include "value_pass.h"

// Rewrites the status byte 0xC0 to 0xCF at `status`, just read, and the
// program byte after it. A program byte of 0x80 or more ends the sequence.
// Returns false when the source ended before the program byte.
bool translate_program_change(uint8_t* status, ValuePass& pass);

#endif  // HALVMT32_PROGRAM_CHANGE_H_
