#include "mapped_files.h"

// Windows reads the bytes instead: a failed read of a mapped view there is
// an exception that this compiler gives no way to catch.
MappedPiece map_piece(std::FILE*, uint64_t, size_t) { return MappedPiece{}; }

void unmap_piece(MappedPiece& piece) { piece = MappedPiece{}; }

int look_at_mapped(void (*look)(void* context), void* context) {
  look(context);
  return 0;
}
