/*
 * Checked reads and writes that turn a failed call into an errno value, with one read that serves
 * both files and memory.
 */
#include "stream_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

size_t read_from(std::FILE* file, uint8_t* into, size_t count, int& error) {
  errno = 0;
  size_t got = std::fread(into, 1, count, file);
  error = got == 0 && std::ferror(file) ? (errno != 0 ? errno : EIO) : 0;
  return got;
}

int write_to(std::FILE* file, const uint8_t* bytes, size_t count) {
  errno = 0;
  if (std::fwrite(bytes, 1, count, file) == count) return 0;
  return errno != 0 ? errno : EIO;
}

size_t read_block(std::FILE* file, const uint8_t* memory, uint64_t total, uint64_t& taken, uint8_t* into,
                  size_t count, int& error) {
  if (file != nullptr) return read_from(file, into, count, error);
  error = 0;
  // The minimum is taken in 64 bits before narrowing. With total 10, taken 8 and count 4 it gives
  // 2, then 0.
  const size_t piece = static_cast<size_t>(std::min<uint64_t>(total - taken, count));
  std::memcpy(into, memory + taken, piece);
  taken += piece;
  return piece;
}
