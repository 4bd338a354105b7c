// --parse-xmi: copies the archive and rewrites only what the XMI structure
// shows to be events: the channel of each status byte, the program of each
// program change.
#ifndef HALVMT32_STRUCTURED_CONVERT_H_
#define HALVMT32_STRUCTURED_CONVERT_H_

#include <cstdint>

#include "byte_stream.h"

// One pass to the end of the source, whose whole length is `total`; every
// byte read is written once, in the same place.
void convert_structured(ByteSource& source, ByteSink& sink, uint64_t total);

// The same, with the reading and parsing of the file on a thread of its
// own, ahead of the rewrite: for large files.
// Blocks of half the sink's, so that one fits beside a pending event; tests
// pass others.
void convert_structured_ahead(ByteSource& source, ByteSink& sink, uint64_t total, size_t block_size = BLOCK_SIZE / 2);

// Tests: false makes the converter step every byte through the reader,
// without its fast way over whole events, as the reference to compare.
void use_fast_reader(bool wanted);

#endif  // HALVMT32_STRUCTURED_CONVERT_H_
