// Byte sources and sinks over files and memory, and the window that the
// converters and the check read them through: one block at a time, on the
// run's one thread.
#ifndef HALVMT32_BYTE_STREAM_H_
#define HALVMT32_BYTE_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

constexpr size_t BLOCK_SIZE = 64 * 1024;

struct ByteSource {
  std::FILE* file = nullptr;  // null: the input is in memory
  const uint8_t* memory = nullptr;
  uint64_t total = 0;  // the whole input's length
  uint64_t taken = 0;  // read so far
  size_t block_size = BLOCK_SIZE;  // the most a window holds of it at once (tests pass small ones)
  bool ended = false;
  int read_error = 0;  // errno of a failed read; the read counts as the end
};

struct ByteSink {
  std::FILE* file = nullptr;  // null: bytes go to `memory`
  std::vector<uint8_t>* memory = nullptr;
  int write_error = 0;  // errno of the first failed write or flush
  // Where given, the file that the bytes written are to replace, compared
  // with them as they go: how many bytes differ, and the first.
  std::FILE* replaced = nullptr;
  uint64_t written = 0;
  uint64_t differing = 0, first_differing = 0;
  int compare_error = 0;  // errno of a read of `replaced` that failed; the comparing stops there
  std::vector<uint8_t> replaced_bytes;
};

// A regular file; where the system will not say its length, the source is
// ended with that read error.
ByteSource source_from_file(std::FILE* file, size_t block_size = BLOCK_SIZE);
ByteSource source_from_memory(const uint8_t* data, size_t length, size_t block_size = BLOCK_SIZE);
ByteSink sink_to_file(std::FILE* file);
ByteSink sink_to_memory(std::vector<uint8_t>* memory);

// The bytes written from here on are compared with `replaced`'s, from its
// start.
void compare_with(ByteSink& sink, std::FILE* replaced);

// Up to `count` bytes of what comes next; fewer only at the end of the
// source or on a read error, which ends it.
size_t read_into(ByteSource& source, uint8_t* into, size_t count);

// Up to `count` bytes from `offset` of the input, wherever the source has
// got to: for a second look at what comes later. Fewer at the input's end;
// 0 with the errno in `error` on a read error.
size_t read_source_at(const ByteSource& source, uint64_t offset, uint8_t* into, size_t count, int& error);

// Hands `count` bytes to the file (or memory); false once a write failed
// (the bytes after a failure are dropped: the run is lost and says so).
bool write_out(ByteSink& sink, const uint8_t* bytes, size_t count);

// Flushes the file's stream; false if anything written failed.
bool flush_sink(ByteSink& sink);

// Readable bytes past a window's end, so that a reader may look at 64
// bytes at once, and load eight more, anywhere in it; they are zeros.
constexpr size_t WINDOW_SLACK = 80;

// The input's bytes from `base` on, `used` of them, changed in place and
// written out from the front as they are done with.
struct Window {
  std::vector<uint8_t> bytes;  // capacity + WINDOW_SLACK
  size_t capacity = 0;
  size_t used = 0;
  uint64_t base = 0;  // input offset of bytes[0]
  uint8_t* data() { return bytes.data(); }
  uint64_t end() const { return base + used; }
};

void start_window(Window& window, size_t capacity);

// Room for `capacity` bytes at least, keeping what is held.
void grow_window(Window& window, size_t capacity);

// Writes out the first `done` bytes (to `sink`, where there is one), moves
// the rest to the front and reads on until the window is full or the
// source ends. Returns the bytes read.
size_t advance_window(Window& window, size_t done, ByteSource& source, ByteSink* sink);

// Reads on until the window holds the input up to offset `end` or the
// source ends; the window grows where it must. Returns the bytes read.
size_t read_window_to(Window& window, uint64_t end, ByteSource& source);

#endif  // HALVMT32_BYTE_STREAM_H_
