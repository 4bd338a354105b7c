// The scanner's fast part: long stretches that need no byte-by-byte care.
#ifndef HALVMT32_PLAIN_RUN_H_
#define HALVMT32_PLAIN_RUN_H_

#include "byte_stream.h"

// Converts, within the current source and sink blocks, the bytes that need
// no more than a copy or a new channel, with exactly the effect that the
// byte-at-a-time path would have on them. Stops before the first byte that
// path must handle itself: a partial tag, a program change, a meta event,
// an exclusive or other system byte.
void convert_plain_run(ByteSource& source, ByteSink& sink);

// Tests: false makes the scanner take its portable path where the host's
// vector instructions would serve.
void use_vector_path(bool wanted);

#endif  // HALVMT32_PLAIN_RUN_H_
