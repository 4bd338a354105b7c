// Work on a source's blocks on a thread of its own, between the thread that
// reads them ahead and the conversion that takes them.
#ifndef HALVMT32_WORK_AHEAD_H_
#define HALVMT32_WORK_AHEAD_H_

#include <cstddef>
#include <cstdint>

#include "block_pipe.h"
#include "byte_stream.h"

// Where the source reads ahead, `work(slot, data, length)` runs on each of
// its blocks in turn before the source hands it out, and once more with
// length 0 at the input's end; source.slot then tells the slot (below
// PIPE_BLOCKS) of the block being read, for what the work left beside it.
// False where the source does not read ahead: the caller then works on the
// blocks as it reads them.
template <typename Work>
bool work_ahead(ByteSource& source, Work work) {
  if (!source.pipe || source.worked) return false;
  source.worked.reset(new BlockPipe);
  BlockPipe* read = source.pipe.get();
  BlockPipe* worked = source.worked.get();
  make_pipe_blocks(*worked, source.block_size);
  const bool started = start_worker(*worked, [read, worked, work] {
    while (PipeBlock* out = block_to_fill(*worked)) {
      PipeBlock* in = block_to_use(*read);
      const bool last = in == nullptr || in->used == 0;
      const size_t slot = static_cast<size_t>(out - worked->blocks);
      if (last) {
        out->used = 0;
        out->error = in != nullptr ? in->error : 0;
        work(slot, static_cast<const uint8_t*>(nullptr), size_t{0});
      } else {
        work(slot, static_cast<const uint8_t*>(in->bytes.data()), in->used);
        out->bytes.swap(in->bytes);
        out->used = in->used;
        out->error = 0;
      }
      hand_over_block(*worked);
      if (last) break;
    }
    end_pipe(*worked);
  });
  if (!started) source.worked.reset();
  return started;
}

#endif  // HALVMT32_WORK_AHEAD_H_
