// Copies the source to the destination, rewriting the sequences it finds.
#ifndef HALVMT32_STREAM_SCANNER_H_
#define HALVMT32_STREAM_SCANNER_H_

#include "byte_stream.h"

// One pass to the end of the source; every byte read is written once.
void convert_stream(ByteSource& source, ByteSink& sink);

#endif  // HALVMT32_STREAM_SCANNER_H_
