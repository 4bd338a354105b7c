// Copies the source to the destination, rewriting the sequences it finds.
#ifndef HALVMT32_STREAM_SCANNER_H_
#define HALVMT32_STREAM_SCANNER_H_

#include <cstddef>
#include <cstdint>

#include "byte_stream.h"
#include "value_run.h"

// One pass to the end of the source; every byte read is written once.
void convert_stream(ByteSource& source, ByteSink& sink);

// The same a block at a time, in place, for a conversion made in memory:
// the `count` bytes at `in` (eight readable bytes after them) come next
// in the source. Each byte is done once taken; an event that the block's
// end cuts waits in `run` for the next block.
void convert_block(ValueRun& run, uint8_t* in, size_t count);

// The source has ended: an event begun stays as it is.
void end_conversion(ValueRun& run);

#endif  // HALVMT32_STREAM_SCANNER_H_
