// Program changes inside a sequence: new channel, program through the table.
#ifndef HALVMT32_PROGRAM_CHANGE_H_
#define HALVMT32_PROGRAM_CHANGE_H_

#include <cstdint>

#include "value_run.h"

// Rewrites the status byte 0xC0 to 0xCF at `status`, just taken; the
// program byte after it waits (run.wait).
void translate_program_change(uint8_t* status, ValueRun& run);

// The program byte at `program`: through the table. A program byte of
// 0x80 or more ends the sequence.
void translate_program(uint8_t* program, ValueRun& run);

#endif  // HALVMT32_PROGRAM_CHANGE_H_
