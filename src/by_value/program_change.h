// Program changes inside a sequence: new channel, program through the table.
#ifndef HALVMT32_PROGRAM_CHANGE_H_
#define HALVMT32_PROGRAM_CHANGE_H_

#include <cstdint>

#include "byte_stream.h"

// Handles the status byte 0xC0 to 0xCF just read and the program byte after
// it. A program byte of 0x80 or more ends the sequence. Returns false when
// the source ended before the program byte.
bool translate_program_change(uint8_t status, ByteSource& source, ByteSink& sink);

#endif  // HALVMT32_PROGRAM_CHANGE_H_
