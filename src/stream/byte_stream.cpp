#include "byte_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "block_pipe.h"
#include "files.h"
#include "processors.h"
#include "stream_io.h"
#include "work_ahead.h"

namespace {

// Reads and writes get threads of their own where the processors that a
// run may use leave room for them, from a size up. Medians of 7-15 runs of
// packed real music, threads against none: on one processor they never
// paid (1.27 at 1 MiB, 0.97-1.03 at 4-64 MiB, --parse-xmi 0.99-1.22); on
// two the default way paid from 8 MiB (1.02 at 4, 0.87 at 8, 0.79 at 32)
// and --parse-xmi from 4 (1.04 at 2, 0.74 at 4, 0.58 at 32); on four the
// default way from 4 MiB (1.10 at 2, 0.90 at 4, 0.78 at 16) and
// --parse-xmi from 2 (0.79). A game's archive, 1 MiB, runs on one thread.
constexpr uint64_t MIB = 1024 * 1024;

uint64_t threads_from(Threads work) {
  const int processors = usable_processors();
  if (processors < 2) return UINT64_MAX;
  const uint64_t from = work == Threads::PARSING ? 2 * MIB : 4 * MIB;
  return processors == 2 ? 2 * from : from;
}

bool wants_threads(Threads threads, uint64_t length) {
  if (threads == Threads::ALWAYS || threads == Threads::NEVER) return threads == Threads::ALWAYS;
  return length != UINT64_MAX && length >= threads_from(threads);
}

// The length of the file behind `file`, from the file system or, where it
// will not say, by reading the file through once.
uint64_t length_of(std::FILE* file) {
  uint64_t length = 0;
  if (stream_length(file, &length)) return length;
  std::vector<uint8_t> block(BLOCK_SIZE);
  int error = 0;
  length = 0;
  for (size_t got; (got = read_from(file, block.data(), block.size(), error)) > 0;) length += got;
  std::clearerr(file);
  if (error != 0 || std::fseek(file, 0, SEEK_SET) != 0) return UINT64_MAX;
  return length;
}

// The next block of a source in memory, read where it stands.
size_t take_from_memory(ByteSource& source, size_t most) {
  const uint64_t left = source.total - source.memory_taken;
  const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, most));
  source.memory_taken += piece;
  return piece;
}

// The disk's writes start as the file grows, instead of all at once in the
// rename that replaces the old file. On 256 MiB of packed real music, with
// a writing thread, that took a run from 1.13 to 1.00 times the safe copy
// (medians of 12; every 256 KiB it was 1.16, every 4 MiB 1.00). On one
// thread, one processor, medians of 5-21 runs: the default way 0.93 of
// writes left to the rename at 4 MiB, 0.89 at 64 MiB, --parse-xmi 0.95 and
// 0.92; 0.97-1.01 at 1 MiB.
constexpr uint64_t WRITE_OUT_EVERY = 1024 * 1024;

void note_written(WrittenOut& out, std::FILE* file, size_t count) {
  out.written += count;
  if (out.written - out.started < WRITE_OUT_EVERY) return;
  start_writing_out(file, out.started, out.written - out.started);
  out.started = out.written;
}

void write_pipe(BlockPipe& pipe, std::FILE* file) {
  bool failed = false;
  WrittenOut out;
  while (PipeBlock* block = block_to_use(pipe)) {
    if (failed) continue;  // the run is lost already and says so
    if (int error = write_to(file, block->bytes.data(), block->used)) {
      set_pipe_error(pipe, error);
      failed = true;
      continue;
    }
    note_written(out, file, block->used);
  }
}

void write_behind(ByteSink& sink, size_t block_size) {
  sink.pipe.reset(new BlockPipe);
  BlockPipe* pipe = sink.pipe.get();
  make_pipe_blocks(*pipe, block_size);
  std::FILE* file = sink.file;
  if (!start_worker(*pipe, [pipe, file] { write_pipe(*pipe, file); })) sink.pipe.reset();
}

// Up to `count` bytes from the file; 0 at its end or on a read error, which
// ends the source for good.
size_t read_file(ByteSource& source, uint8_t* into, size_t count) {
  int error = 0;
  size_t got = read_from(source.file, into, count, error);
  if (got == 0) {
    if (error != 0) source.read_error = error;
    source.ended = true;
  }
  return got;
}

// With a pipe: the sink's block goes to the writing thread with its first
// `count` bytes, and a free one of the same size takes its place with the
// rest.
void hand_over_front(ByteSink& sink, size_t count) {
  PipeBlock* block = block_to_fill(*sink.pipe);  // only this side stops the pipe
  block->bytes.swap(sink.block);
  sink.block.resize(block->bytes.size());  // the sink's size holds, whatever it was made
  const size_t tail = sink.used - count;
  std::memcpy(sink.block.data(), block->bytes.data() + count, tail);
  block->used = count;
  hand_over_block(*sink.pipe);
  sink.used = tail;
}

// The next block from the thread that reads ahead.
bool refill_from_pipe(ByteSource& source) {
  BlockPipe& pipe = *source.pipe;
  PipeBlock* block = block_to_use(pipe);
  if (block == nullptr || block->used == 0) {
    if (block != nullptr) {
      source.read_error = block->error;
      source.slot = static_cast<size_t>(block - pipe.blocks);
    }
    source.ended = true;
    // The thread has done its last read: it ends here.
    source.pipe.reset();
    return false;
  }
  source.data = block->bytes.data();
  source.length = block->used;
  source.position = 0;
  source.slot = static_cast<size_t>(block - pipe.blocks);
  return true;
}

}  // namespace

void PipeCloser::operator()(BlockPipe* pipe) const {
  close_pipe(*pipe);
  delete pipe;
}

ByteSource source_from_file(std::FILE* file, size_t block_size, Threads threads) {
  ByteSource source;
  source.file = file;
  source.total = length_of(file);
  source.block_size = block_size;
  source.block.resize(block_size);
  source.data = source.block.data();
  source.reads_ahead = wants_threads(threads, source.total);
  return source;
}

ByteSource source_from_memory(const uint8_t* data, size_t length, size_t block_size, Threads threads) {
  ByteSource source;
  source.memory = data;
  source.total = length;
  source.block_size = block_size;
  if (threads == Threads::ALWAYS) {
    if (source.block_size == SIZE_MAX) source.block_size = BLOCK_SIZE;
    source.reads_ahead = true;
  }
  return source;
}

ByteSink sink_to_file(std::FILE* file, uint64_t length, size_t block_size, Threads threads) {
  ByteSink sink;
  // The blocks are the buffering: a stdio buffer in between would split
  // each block's write in two and copy part of it once more.
  std::setvbuf(file, nullptr, _IONBF, 0);
  sink.file = file;
  sink.block.resize(block_size);
  if (wants_threads(threads, length)) write_behind(sink, block_size);
  return sink;
}

ByteSink sink_to_memory(std::vector<uint8_t>* memory, size_t block_size) {
  ByteSink sink;
  sink.memory = memory;
  sink.block.resize(block_size);
  return sink;
}

bool refill_source(ByteSource& source) {
  if (source.ended) return false;
  if (source.reads_ahead && !source.pipe) start_reading(source, [](size_t, const uint8_t*, size_t) {});
  if (source.pipe) return refill_from_pipe(source);
  if (source.file == nullptr) {
    source.data = source.memory + source.memory_taken;
    source.length = take_from_memory(source, source.block_size);
    source.position = 0;
    if (source.length > 0) return true;
    source.ended = true;
    return false;
  }
  size_t got = read_file(source, source.block.data(), source.block.size());
  if (got == 0) return false;
  source.data = source.block.data();
  source.length = got;
  source.position = 0;
  return true;
}

size_t read_into(ByteSource& source, uint8_t* into, size_t count) {
  if (source.position == source.length && source.file != nullptr && !source.reads_ahead && !source.ended) {
    return read_file(source, into, count);
  }
  if (source.position == source.length && !refill_source(source)) return 0;
  size_t piece = std::min(count, source.length - source.position);
  std::memcpy(into, source.data + source.position, piece);
  source.position += piece;
  return piece;
}

size_t read_source_at(const ByteSource& source, uint64_t offset, uint8_t* into, size_t count, int& error) {
  error = 0;
  if (source.file != nullptr) return read_file_at(source.file, offset, into, count, &error);
  if (offset >= source.total) return 0;
  const size_t piece = static_cast<size_t>(std::min<uint64_t>(count, source.total - offset));
  std::memcpy(into, source.memory + offset, piece);
  return piece;
}

bool drain_sink(ByteSink& sink) {
  if (sink.pipe) {
    if (sink.used > 0 && sink.write_error == 0) hand_over_front(sink, sink.used);
    sink.used = 0;
    if (sink.write_error == 0) sink.write_error = pipe_error(*sink.pipe);
    return sink.write_error == 0;
  }
  if (sink.used > 0 && sink.write_error == 0) {
    if (sink.file == nullptr) {
      sink.memory->insert(sink.memory->end(), sink.block.begin(),
                          sink.block.begin() + static_cast<std::ptrdiff_t>(sink.used));
    } else {
      sink.write_error = write_to(sink.file, sink.block.data(), sink.used);
      if (sink.write_error == 0) note_written(sink.out, sink.file, sink.used);
    }
  }
  // After a failure the bytes are dropped: the run is already lost and says so.
  sink.used = 0;
  return sink.write_error == 0;
}

void drain_sink_front(ByteSink& sink, size_t count) {
  if (sink.pipe && count > 0 && sink.write_error == 0) {
    hand_over_front(sink, count);
    sink.write_error = pipe_error(*sink.pipe);
    return;
  }
  const size_t tail = sink.used - count;
  sink.used = count;
  drain_sink(sink);  // with a pipe: nothing to hand on, so the block stays
  std::memmove(sink.block.data(), sink.block.data() + count, tail);
  sink.used = tail;
}

bool flush_sink(ByteSink& sink) {
  drain_sink(sink);
  if (sink.pipe) {
    close_pipe(*sink.pipe);
    if (sink.write_error == 0) sink.write_error = sink.pipe->error;
    sink.pipe.reset();
  }
  if (sink.write_error != 0) return false;
  if (sink.file != nullptr) {
    errno = 0;
    if (std::fflush(sink.file) != 0 || std::ferror(sink.file)) {
      sink.write_error = errno != 0 ? errno : EIO;
      return false;
    }
  }
  return true;
}

void write_bytes(ByteSink& sink, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    if (sink.used == sink.block.size()) drain_sink(sink);
    size_t piece = std::min(count, sink.block.size() - sink.used);
    std::memcpy(sink.block.data() + sink.used, bytes, piece);
    sink.used += piece;
    bytes += piece;
    count -= piece;
  }
}
