// The plain scanner and allocator, one byte and one slot search at a time,
// with its own program changes, meta events and log lines, written apart
// from the product's so that the two disagree where either is wrong.
#ifndef HALVMT32_REFERENCE_SCANNER_H_
#define HALVMT32_REFERENCE_SCANNER_H_

#include "byte_stream.h"

void reference_convert_stream(ByteSource& source, ByteSink& sink);

#endif  // HALVMT32_REFERENCE_SCANNER_H_
