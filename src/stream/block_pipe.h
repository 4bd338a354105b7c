// Blocks handed between the converter and one thread that reads ahead of it
// or writes behind it, so that the kernel's copies overlap the conversion.
// One side fills blocks and the other uses them, in order, through a ring
// of PIPE_BLOCKS; neither ever waits on a block the other still holds.
#ifndef HALVMT32_BLOCK_PIPE_H_
#define HALVMT32_BLOCK_PIPE_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

constexpr size_t PIPE_BLOCKS = 8;
// A side that has to wait sleeps until this many blocks are ready for it,
// or the other side has ended, so that it is woken once for them all.
constexpr size_t WAKE_FOR = 4;
static_assert(WAKE_FOR < PIPE_BLOCKS, "a side waits only while the other can go on");

struct PipeBlock {
  std::vector<uint8_t> bytes;
  size_t used = 0;
  int error = 0;  // errno of a failed read: the block is the last one
};

struct BlockPipe {
  std::mutex lock;
  std::condition_variable changed;
  PipeBlock blocks[PIPE_BLOCKS];
  uint64_t filled = 0;    // blocks handed to the using side so far
  uint64_t taken = 0;     // blocks the using side has taken
  uint64_t released = 0;  // blocks it has given back
  bool ended = false;     // the filling side hands over no more
  bool stopped = false;   // the using side takes no more
  int error = 0;          // the worker's first failure
  bool filler_waits = false;
  bool user_waits = false;
  std::thread worker;
};

void make_pipe_blocks(BlockPipe& pipe, size_t block_size);

// Starts the pipe's worker on `work`; false where no thread can be had (a
// limit on processes), and then the caller does the work itself.
template <typename Work>
bool start_worker(BlockPipe& pipe, Work work) {
  try {
    pipe.worker = std::thread(work);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

// The filling side: the next block to fill (null once the using side has
// stopped), then hand it over.
PipeBlock* block_to_fill(BlockPipe& pipe);
void hand_over_block(BlockPipe& pipe);
void end_pipe(BlockPipe& pipe);

// The using side: gives back the block it held and takes the next one;
// null once the filling side has ended and nothing is left.
PipeBlock* block_to_use(BlockPipe& pipe);

// Both sides stop; joins the worker once it has used what it was handed.
void close_pipe(BlockPipe& pipe);

void set_pipe_error(BlockPipe& pipe, int error);
int pipe_error(BlockPipe& pipe);

#endif  // HALVMT32_BLOCK_PIPE_H_
