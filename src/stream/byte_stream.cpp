#include "byte_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files.h"
#include "words.h"

namespace {

// At the source's own offset, wherever the stream stands: several ways
// may read one open file, each from where it is.
size_t read_from(std::FILE* file, uint64_t offset, uint8_t* into, size_t count, int& error) {
  error = 0;
  const size_t got = read_file_at(file, offset, into, count, &error);
  return error != 0 ? 0 : got;
}

}  // namespace

ByteSource source_from_file(std::FILE* file, size_t block_size) {
  ByteSource source;
  source.file = file;
  source.block_size = block_size;
  // The readers judge chunk lengths by it: a file whose length the system
  // will not say is not read at all.
  int error = 0;
  if (!stream_length(file, &source.total, &error)) {
    source.read_error = error != 0 ? error : EIO;
    source.ended = true;
  }
  return source;
}

ByteSource source_from_memory(const uint8_t* data, size_t length, size_t block_size) {
  ByteSource source;
  source.memory = data;
  source.total = length;
  source.block_size = block_size;
  return source;
}

ByteSink sink_to_file(std::FILE* file) {
  ByteSink sink;
  // The window is the buffering: a stdio buffer in between would split
  // each block's write in two and copy part of it once more.
  std::setvbuf(file, nullptr, _IONBF, 0);
  sink.file = file;
  return sink;
}

ByteSink sink_to_memory(std::vector<uint8_t>* memory) {
  ByteSink sink;
  sink.memory = memory;
  return sink;
}

size_t read_into(ByteSource& source, uint8_t* into, size_t count) {
  if (source.ended || count == 0) return 0;
  size_t got;
  if (source.file != nullptr) {
    got = read_from(source.file, source.taken, into, count, source.read_error);
  } else {
    got = static_cast<size_t>(std::min<uint64_t>(count, source.total - source.taken));
    if (got != 0) std::memcpy(into, source.memory + source.taken, got);  // an empty source has no memory
  }
  source.taken += got;
  if (got < count) source.ended = true;
  return got;
}

size_t read_source_at(const ByteSource& source, uint64_t offset, uint8_t* into, size_t count, int& error) {
  error = 0;
  if (source.file != nullptr) return read_file_at(source.file, offset, into, count, &error);
  if (offset >= source.total) return 0;
  const size_t piece = static_cast<size_t>(std::min<uint64_t>(count, source.total - offset));
  std::memcpy(into, source.memory + offset, piece);
  return piece;
}

void compare_with(ByteSink& sink, std::FILE* replaced) { sink.replaced = replaced; }

namespace {

// Most blocks are the same as the file's (a conversion again with the same
// tables), and go by at memcmp's speed.
void compare_block(ByteSink& sink, const uint8_t* bytes, size_t count) {
  if (sink.replaced_bytes.size() < count) sink.replaced_bytes.resize(count);
  int error = 0;
  const size_t got = read_file_at(sink.replaced, sink.written, sink.replaced_bytes.data(), count, &error);
  if (error != 0) {
    sink.compare_error = error;
    return;
  }
  const uint8_t* old_bytes = sink.replaced_bytes.data();
  if (got == count && std::memcmp(bytes, old_bytes, count) == 0) return;
  size_t i = 0;
  while (i + 8 <= got && load_word(bytes + i) == load_word(old_bytes + i)) i += 8;
  while (i < got && bytes[i] == old_bytes[i]) ++i;
  if (sink.differing == 0) sink.first_differing = sink.written + i;
  sink.differing += count - got;  // a file shorter than what replaces it
  for (; i + 8 <= got; i += 8) sink.differing += count_nonzero_bytes(load_word(bytes + i) ^ load_word(old_bytes + i));
  for (; i < got; ++i) sink.differing += bytes[i] != old_bytes[i];
}

}  // namespace

bool write_out(ByteSink& sink, const uint8_t* bytes, size_t count) {
  if (sink.write_error != 0 || count == 0) return sink.write_error == 0;
  if (sink.replaced != nullptr && sink.compare_error == 0) compare_block(sink, bytes, count);
  sink.written += count;
  if (sink.file == nullptr) {
    sink.memory->insert(sink.memory->end(), bytes, bytes + count);
    return true;
  }
  errno = 0;
  if (std::fwrite(bytes, 1, count, sink.file) != count) sink.write_error = errno != 0 ? errno : EIO;
  return sink.write_error == 0;
}

bool flush_sink(ByteSink& sink) {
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

void start_window(Window& window, size_t capacity) {
  window.capacity = std::max<size_t>(capacity, 1);
  window.bytes.assign(window.capacity + WINDOW_SLACK, 0);
  window.used = 0;
  window.base = 0;
}

void grow_window(Window& window, size_t capacity) {
  if (capacity <= window.capacity) return;
  window.capacity = capacity;
  window.bytes.resize(capacity + WINDOW_SLACK, 0);
}

namespace {

// Reads into the window's free room, at most up to `want` bytes held;
// the slack after what it holds stays zeros.
size_t read_on(Window& window, size_t want, ByteSource& source) {
  const size_t got = read_into(source, window.data() + window.used, want - window.used);
  window.used += got;
  std::memset(window.data() + window.used, 0, WINDOW_SLACK);
  return got;
}

}  // namespace

size_t advance_window(Window& window, size_t done, ByteSource& source, ByteSink* sink) {
  if (sink != nullptr) write_out(*sink, window.data(), done);
  std::memmove(window.data(), window.data() + done, window.used - done);
  window.used -= done;
  window.base += done;
  return read_on(window, window.capacity, source);
}

size_t read_window_to(Window& window, uint64_t end, ByteSource& source) {
  if (end <= window.end()) return 0;
  const size_t want = static_cast<size_t>(end - window.base);
  grow_window(window, want);
  return read_on(window, want, source);
}
