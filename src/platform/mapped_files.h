// An open file's bytes seen where they lie in the system's cache, without
// a copy: for a look at them that reads each byte once.
#ifndef HALVMT32_MAPPED_FILES_H_
#define HALVMT32_MAPPED_FILES_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct MappedPiece {
  const uint8_t* data = nullptr;  // null: not mapped, the caller reads the bytes
  size_t length = 0;
};

// `length` bytes of `file` from `offset`, which must be a multiple of 64 KiB;
// unmapped where the system will not map them.
MappedPiece map_piece(std::FILE* file, uint64_t offset, size_t length);
void unmap_piece(MappedPiece& piece);

// Calls look(context) and returns 0, or EIO where a mapped byte could not
// be read in it (the file was cut short meanwhile, or the disk failed):
// that ends the look at once, and the piece's bytes must not be used.
// Looks may run on several threads at once.
int look_at_mapped(void (*look)(void* context), void* context);

#endif  // HALVMT32_MAPPED_FILES_H_
