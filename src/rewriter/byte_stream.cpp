/*
 * Moves bytes in blocks between a file or memory and the code that uses them. A source serves the
 * bytes from `position` to `length` and loads another block when they run out; a sink collects
 * bytes and drains its block when more arrive than fit. Errors stay in the object: a failed read
 * looks like the end of the input, so only `read_error` tells the two apart.
 */
#include "byte_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

ByteSource source_from_file(std::FILE* file, size_t block_size) {
  ByteSource source;
  source.file = file;
  source.block.resize(block_size);
  // `length` is still 0, so the first read loads a block. The source can be moved but not copied,
  // and a moved vector keeps its buffer, so this pointer stays valid.
  source.data = source.block.data();
  return source;
}

ByteSource source_from_memory(const uint8_t* data, size_t length, size_t block_size) {
  ByteSource source;
  source.memory_left = data;
  source.memory_left_length = length;
  source.memory_block = block_size;
  source.data = data;
  refill_source(source);
  return source;
}

ByteSink sink_to_file(std::FILE* file, size_t block_size) {
  ByteSink sink;
  // The blocks are the buffering: a stdio buffer in between would split
  // each block's write in two and copy part of it once more.
  std::setvbuf(file, nullptr, _IONBF, 0);
  sink.file = file;
  sink.block.resize(block_size);
  return sink;
}

ByteSink sink_to_memory(std::vector<uint8_t>* memory, size_t block_size) {
  ByteSink sink;
  sink.memory = memory;
  sink.block.resize(block_size);
  return sink;
}

namespace {

// Up to `count` bytes from the file; 0 at its end or on a read error, which
// ends the source for good.
size_t read_file(ByteSource& source, uint8_t* into, size_t count) {
  errno = 0;
  size_t got = std::fread(into, 1, count, source.file);
  // Fewer bytes than asked for are passed on as they are; only a read of 0 bytes ends the source.
  if (got == 0) {
    if (std::ferror(source.file)) source.read_error = errno != 0 ? errno : EIO;
    source.ended = true;
  }
  return got;
}

}  // namespace

bool refill_source(ByteSource& source) {
  if (source.ended) return false;
  if (source.file == nullptr) {
    if (source.memory_left_length == 0) {
      source.ended = true;
      return false;
    }
    // Nothing is copied: `data` points into the caller's memory, which must outlive the source.
    // Ten bytes in blocks of 4 come as 4, 4 and 2.
    source.data = source.memory_left;
    source.length = std::min(source.memory_left_length, source.memory_block);
    source.position = 0;
    source.memory_left += source.length;
    source.memory_left_length -= source.length;
    return true;
  }
  size_t got = read_file(source, source.block.data(), source.block.size());
  // `position` and `length` stay equal here, so later reads come back to this function and meet
  // `ended`.
  if (got == 0) return false;
  source.data = source.block.data();
  source.length = got;
  source.position = 0;
  return true;
}

size_t read_into(ByteSource& source, uint8_t* into, size_t count) {
  // The direct read leaves the block used up, so a read_byte after it loads the bytes that follow
  // in the file.
  if (source.position == source.length && source.file != nullptr && !source.ended) {
    return read_file(source, into, count);
  }
  if (source.position == source.length && !refill_source(source)) return 0;
  // With 3 bytes left in the block and 10 asked for, 3 come back; a caller that needs all 10 has
  // to call again.
  size_t piece = std::min(count, source.length - source.position);
  std::memcpy(into, source.data + source.position, piece);
  source.position += piece;
  return piece;
}

bool drain_sink(ByteSink& sink) {
  if (sink.used > 0 && sink.write_error == 0) {
    if (sink.file == nullptr) {
      sink.memory->insert(sink.memory->end(), sink.block.begin(),
                          sink.block.begin() + static_cast<std::ptrdiff_t>(sink.used));
    } else {
      errno = 0;
      if (std::fwrite(sink.block.data(), 1, sink.used, sink.file) != sink.used) {
        sink.write_error = errno != 0 ? errno : EIO;
      }
    }
  }
  // After a failure the bytes are dropped: the run is already lost and says so.
  sink.used = 0;
  return sink.write_error == 0;
}

bool flush_sink(ByteSink& sink) {
  if (!drain_sink(sink)) return false;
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
    // A full block waits until another byte arrives. Ten bytes into an empty block of 4 cause two
    // drains and leave 2 bytes buffered, which need drain_sink or flush_sink at the end. The block
    // must hold at least one byte, or the loop would not advance.
    if (sink.used == sink.block.size()) drain_sink(sink);
    size_t piece = std::min(count, sink.block.size() - sink.used);
    std::memcpy(sink.block.data() + sink.used, bytes, piece);
    sink.used += piece;
    bytes += piece;
    count -= piece;
  }
}
