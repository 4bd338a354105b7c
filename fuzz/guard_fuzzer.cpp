// The backup guard's rule over arbitrary pairs of files: the first half of
// the input is SOUND.OLD, the second SOUND.TRE. The first byte that no
// conversion writes, as the guard finds it, against the rule stated a byte
// at a time; and whether any byte differs.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foreign_bytes.h"
#include "reference_rule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  const size_t length = size / 2;
  if (length == 0) return 0;
  // SOUND.OLD's bytes come after the two before them, zeros at the start.
  std::vector<uint8_t> old_piece(2 + length, 0);
  std::memcpy(old_piece.data() + 2, input, length);
  const std::vector<uint8_t> new_bytes(input + length, input + 2 * length);
  bool differs = false;
  const size_t found = first_foreign(old_piece.data() + 2, new_bytes.data(), length, differs);
  const size_t expected = reference_first_foreign(old_piece.data() + 2, new_bytes.data(), length);
  if (found != expected) std::abort();
  if (found == length && differs != (std::memcmp(old_piece.data() + 2, new_bytes.data(), length) != 0)) std::abort();
  return 0;
}
