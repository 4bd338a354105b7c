// The reader of events over arbitrary bytes taken for the data of an EVNT
// chunk, read in pieces of every size from 16 bytes up (the first byte
// picks it), against the reference reader that takes a byte at a time.
#include <cstdint>
#include <cstdlib>

#include "reference_events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 16 + input[0] % 200;
  const Bytes data(input + 1, input + size);
  if (!read_difference(data, piece).empty() || !read_difference(data, data.size() + 16).empty()) std::abort();
  return 0;
}
