// Block-buffered byte sources and sinks over files and memory, shared by
// the converters and the check. A file's source and sink decide for
// themselves whether a thread reads ahead of the conversion or writes
// behind it.
#ifndef HALVMT32_BYTE_STREAM_H_
#define HALVMT32_BYTE_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

constexpr int END_OF_SOURCE = -1;
constexpr size_t BLOCK_SIZE = 64 * 1024;

// A run tells the stream the work it does on each byte, and the stream
// starts threads where the size and the processors make them pay; tests
// and benchmarks choose.
enum class Threads { COPYING, PARSING, ALWAYS, NEVER };

// A thread beside the conversion and the blocks it shares; its end joins it.
struct BlockPipe;
struct PipeCloser {
  void operator()(BlockPipe* pipe) const;
};
using PipeHandle = std::unique_ptr<BlockPipe, PipeCloser>;

struct ByteSource {
  const uint8_t* data = nullptr;  // the block being read
  size_t length = 0;
  size_t position = 0;
  size_t slot = 0;     // read ahead: the ring's slot of that block
  uint64_t total = 0;  // the whole input's length
  bool ended = false;
  int read_error = 0;  // errno of a failed read; the read counts as the end
  std::FILE* file = nullptr;  // null: the input is in memory
  const uint8_t* memory = nullptr;
  uint64_t memory_taken = 0;  // what the blocks handed out so far hold
  size_t block_size = 0;
  std::vector<uint8_t> block;
  bool reads_ahead = false;  // a thread reads ahead, from the first read on
  PipeHandle pipe;           // its blocks, once it runs
};

// The bytes written to a file so far, and how many of them the disk was
// told to start writing.
struct WrittenOut {
  uint64_t written = 0;
  uint64_t started = 0;
};

struct ByteSink {
  std::FILE* file = nullptr;  // null: bytes go to `memory`
  std::vector<uint8_t>* memory = nullptr;
  std::vector<uint8_t> block;
  size_t used = 0;
  int write_error = 0;  // errno of the first failed write or flush
  PipeHandle pipe;      // set: full blocks go to a thread that writes them
  WrittenOut out;       // without a pipe: the file's
};

// A file of known or unknown length (its length is learnt here); blocks of
// `block_size` (tests pass small ones to put boundaries everywhere).
ByteSource source_from_file(std::FILE* file, size_t block_size = BLOCK_SIZE, Threads threads = Threads::COPYING);
// In memory the input comes in blocks of `block_size` (all at once by
// default); a thread reads it ahead only where asked to.
ByteSource source_from_memory(const uint8_t* data, size_t length, size_t block_size = SIZE_MAX,
                              Threads threads = Threads::NEVER);
// `length` is what the file is going to hold, which decides the threads.
ByteSink sink_to_file(std::FILE* file, uint64_t length, size_t block_size = BLOCK_SIZE,
                      Threads threads = Threads::COPYING);
ByteSink sink_to_memory(std::vector<uint8_t>* memory, size_t block_size = BLOCK_SIZE);

// Loads the next block; false at the end of the source or on a read error.
bool refill_source(ByteSource& source);
// Up to `count` bytes into `into`: what the block still holds, or else
// straight from the file, without a copy through the block. 0 at the end
// of the source or on a read error.
size_t read_into(ByteSource& source, uint8_t* into, size_t count);
// Up to `count` bytes from `offset` of the input, wherever the source has
// got to, and from any thread: for a second look at what comes later.
// Fewer at the input's end; 0 with the errno in `error` on a read error.
size_t read_source_at(const ByteSource& source, uint64_t offset, uint8_t* into, size_t count, int& error);

// Hands the buffered bytes to the file (or memory); false once a write failed.
bool drain_sink(ByteSink& sink);
// Hands on the first `count` buffered bytes; the rest move to the front.
void drain_sink_front(ByteSink& sink, size_t count);
// drain_sink, then flushes the stream itself (after the writing thread has
// written everything); false if anything failed.
bool flush_sink(ByteSink& sink);

// The next byte, or END_OF_SOURCE; the end is sticky.
inline int read_byte(ByteSource& source) {
  if (source.position == source.length && !refill_source(source)) {
    return END_OF_SOURCE;
  }
  return source.data[source.position++];
}

// Many bytes at once, through the same blocks.
void write_bytes(ByteSink& sink, const uint8_t* bytes, size_t count);

inline void write_byte(ByteSink& sink, uint8_t byte) {
  if (sink.used == sink.block.size()) drain_sink(sink);
  sink.block[sink.used++] = byte;
}

#endif  // HALVMT32_BYTE_STREAM_H_
