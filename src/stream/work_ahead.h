// The thread that reads a source ahead of the conversion, and the work it
// may do on each block before the conversion takes it.
#ifndef HALVMT32_WORK_AHEAD_H_
#define HALVMT32_WORK_AHEAD_H_

#include <cstddef>
#include <cstdint>

#include "block_pipe.h"
#include "byte_stream.h"
#include "stream_io.h"

// Starts the reading thread of a source that reads ahead; `work(slot, data,
// length)` runs on that thread on each block once it is read, and once more
// with length 0 at the input's end. False where no thread can be had: the
// source then reads for itself.
template <typename Work>
bool start_reading(ByteSource& source, Work work) {
  source.pipe.reset(new BlockPipe);
  BlockPipe* pipe = source.pipe.get();
  make_pipe_blocks(*pipe, source.block_size);
  std::FILE* file = source.file;
  const uint8_t* memory = source.memory;
  const uint64_t total = source.total;
  const bool started = start_worker(*pipe, [pipe, file, memory, total, work] {
    uint64_t taken = 0;
    while (PipeBlock* block = block_to_fill(*pipe)) {
      block->used = read_block(file, memory, total, taken, block->bytes.data(), block->bytes.size(), block->error);
      work(static_cast<size_t>(block - pipe->blocks), static_cast<const uint8_t*>(block->bytes.data()), block->used);
      const bool last = block->used == 0;
      hand_over_block(*pipe);
      if (last) break;
    }
    end_pipe(*pipe);
  });
  if (!started) {
    source.pipe.reset();
    source.reads_ahead = false;
    return false;
  }
  std::vector<uint8_t>().swap(source.block);  // the pipe's blocks take its place
  return true;
}

// Where the source reads ahead, `work` runs on its reading thread (as for
// start_reading), and source.slot tells the slot (below PIPE_BLOCKS) of the
// block being read, for what the work left beside it. False where the
// source does not read ahead: the caller then works on the blocks as it
// reads them. Called before the first read.
template <typename Work>
bool work_ahead(ByteSource& source, Work work) {
  return source.reads_ahead && !source.pipe && !source.ended && start_reading(source, work);
}

#endif  // HALVMT32_WORK_AHEAD_H_
