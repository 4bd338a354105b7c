/*
 * Passes a ring of blocks from one filling thread to one using thread. The filler alternates
 * block_to_fill and hand_over_block, and the user calls block_to_use until it returns null.
 * Running counts under one lock say who owns which block, and a count modulo PIPE_BLOCKS gives its
 * place in the ring.
 */
#include "block_pipe.h"

void make_pipe_blocks(BlockPipe& pipe, size_t block_size) {
  for (PipeBlock& block : pipe.blocks) block.bytes.resize(block_size);
}

PipeBlock* block_to_fill(BlockPipe& pipe) {
  std::unique_lock<std::mutex> held(pipe.lock);
  pipe.changed.wait(held, [&] { return pipe.stopped || pipe.filled - pipe.released < PIPE_BLOCKS; });
  return pipe.stopped ? nullptr : &pipe.blocks[pipe.filled % PIPE_BLOCKS];
}

void hand_over_block(BlockPipe& pipe) {
  {
    std::lock_guard<std::mutex> held(pipe.lock);
    ++pipe.filled;
  }
  pipe.changed.notify_one();
}

void end_pipe(BlockPipe& pipe) {
  {
    std::lock_guard<std::mutex> held(pipe.lock);
    pipe.ended = true;
  }
  pipe.changed.notify_one();
}

PipeBlock* block_to_use(BlockPipe& pipe) {
  std::unique_lock<std::mutex> held(pipe.lock);
  // Asking for the next block gives back the previous one, so its bytes must not be touched after
  // this call.
  if (pipe.taken > pipe.released) {
    ++pipe.released;
    pipe.changed.notify_one();
  }
  pipe.changed.wait(held, [&] { return pipe.ended || pipe.filled > pipe.taken; });
  // Blocks filled before the end are still handed out; null comes only after the last of them.
  if (pipe.filled == pipe.taken) return nullptr;
  return &pipe.blocks[pipe.taken++ % PIPE_BLOCKS];
}

void stop_pipe(BlockPipe& pipe) {
  {
    std::lock_guard<std::mutex> held(pipe.lock);
    pipe.stopped = true;
  }
  pipe.changed.notify_one();
}

void close_pipe(BlockPipe& pipe) {
  {
    std::lock_guard<std::mutex> held(pipe.lock);
    // Both flags are set so that a wait on either side ends and the join can finish.
    pipe.stopped = true;
    pipe.ended = true;
  }
  pipe.changed.notify_all();
  if (pipe.worker.joinable()) pipe.worker.join();
}

void set_pipe_error(BlockPipe& pipe, int error) {
  std::lock_guard<std::mutex> held(pipe.lock);
  if (pipe.error == 0) pipe.error = error;
}

int pipe_error(BlockPipe& pipe) {
  std::lock_guard<std::mutex> held(pipe.lock);
  return pipe.error;
}
