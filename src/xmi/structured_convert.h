// --parse-xmi: copies the archive and rewrites only what the XMI structure
// shows to be events: the channel of each status byte, the program of each
// program change.
#ifndef HALVMT32_STRUCTURED_CONVERT_H_
#define HALVMT32_STRUCTURED_CONVERT_H_

#include "byte_stream.h"

// One pass to the end of the source; every byte read is written once, in
// the same place. Where the source reads ahead, the parsing runs ahead of
// the rewrite on a thread of its own.
void convert_structured(ByteSource& source, ByteSink& sink);

// Tests: false makes the converter step every byte through the reader,
// without its fast way over whole events, as the reference to compare.
void use_fast_reader(bool wanted);

#endif  // HALVMT32_STRUCTURED_CONVERT_H_
