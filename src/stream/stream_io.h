// The reads and writes under the streams and their threads, each checked:
// a failure comes back as its errno.
#ifndef HALVMT32_STREAM_IO_H_
#define HALVMT32_STREAM_IO_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Up to `count` bytes from `file`: 0 at its end, or on a read error, whose
// errno goes to `error` (0 otherwise).
size_t read_from(std::FILE* file, uint8_t* into, size_t count, int& error);

// 0, or the errno of a write that failed.
int write_to(std::FILE* file, const uint8_t* bytes, size_t count);

// The reading thread's read: up to `count` bytes into `into` from the file,
// or from `total` bytes in memory of which `taken` are read already; 0 at
// the end, or on a read error, whose errno goes to `error` (0 otherwise).
size_t read_block(std::FILE* file, const uint8_t* memory, uint64_t total, uint64_t& taken, uint8_t* into,
                  size_t count, int& error);

#endif  // HALVMT32_STREAM_IO_H_
