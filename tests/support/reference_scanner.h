// The plain scanner, one byte at a time, that the fast one must match.
#ifndef HALVMT32_REFERENCE_SCANNER_H_
#define HALVMT32_REFERENCE_SCANNER_H_

#include "byte_stream.h"

void reference_convert_stream(ByteSource& source, ByteSink& sink);

// The allocator without its cache: the slot search on every call.
int reference_map_channel(int ch);

#endif  // HALVMT32_REFERENCE_SCANNER_H_
