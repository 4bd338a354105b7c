// Block-buffered byte reader and writer over the source and destination.
// The scanner, the program change and meta event handlers share them.
#ifndef HALVMT32_BYTE_STREAM_H_
#define HALVMT32_BYTE_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

constexpr int END_OF_SOURCE = -1;

// A reading or writing thread beside the conversion; its end joins it.
struct BlockPipe;
struct PipeCloser {
  void operator()(BlockPipe* pipe) const;
};
using PipeHandle = std::unique_ptr<BlockPipe, PipeCloser>;

struct ByteSource {
  std::FILE* file = nullptr;  // null: the input is in memory
  const uint8_t* data = nullptr;
  size_t length = 0;
  size_t position = 0;
  bool ended = false;
  int read_error = 0;  // errno of a failed read; the read counts as the end
  std::vector<uint8_t> block;
  const uint8_t* memory_left = nullptr;  // in memory: what the next blocks hold
  size_t memory_left_length = 0;
  size_t memory_block = 0;
  PipeHandle pipe;  // set: a thread reads the file ahead into its blocks
};

struct ByteSink {
  std::FILE* file = nullptr;  // null: bytes go to `memory`
  std::vector<uint8_t>* memory = nullptr;
  std::vector<uint8_t> block;
  size_t used = 0;
  int write_error = 0;  // errno of the first failed write or flush
  PipeHandle pipe;      // set: full blocks go to a thread that writes them
};

constexpr size_t BLOCK_SIZE = 64 * 1024;

// Tests pass small blocks to put boundaries everywhere.
ByteSource source_from_file(std::FILE* file, size_t block_size = BLOCK_SIZE);
// In memory the input comes in blocks of `block_size` (all at once by default).
ByteSource source_from_memory(const uint8_t* data, size_t length, size_t block_size = SIZE_MAX);
ByteSink sink_to_file(std::FILE* file, size_t block_size = BLOCK_SIZE);
ByteSink sink_to_memory(std::vector<uint8_t>* memory, size_t block_size = BLOCK_SIZE);

// A thread reads the source's file ahead of the conversion, or writes the
// sink's full blocks to its file behind it, in blocks of `block_size`.
void read_ahead(ByteSource& source, size_t block_size = BLOCK_SIZE);
void write_behind(ByteSink& sink, size_t block_size = BLOCK_SIZE);
// Ends the reading thread once the conversion is done with the source.
void stop_read_ahead(ByteSource& source);

// Loads the next block; false at the end of the source or on a read error.
bool refill_source(ByteSource& source);
// Up to `count` bytes into `into`: what the block still holds, or else
// straight from the file, without a copy through the block. 0 at the end
// of the source or on a read error.
size_t read_into(ByteSource& source, uint8_t* into, size_t count);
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
