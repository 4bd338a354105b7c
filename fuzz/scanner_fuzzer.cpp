// Scanner over arbitrary bytes with an arbitrary table. The first 128 bytes
// of the input are the table, the next one picks the block size, the rest
// is the archive. Checks what must hold for every archive, and that the
// scanner does exactly what the plain one does, whatever its blocks.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "byte_stream.h"
#include "conversion_state.h"
#include "outcome.h"
#include "reference_scanner.h"
#include "stream_scanner.h"

namespace {

Outcome run(Converter scanner, const uint8_t* table, const uint8_t* data, size_t size, size_t block) {
  reset_conversion_state();
  std::memcpy(patch_table.entry, table, PATCH_COUNT);
  ByteSource source = source_from_memory(data, size, block);
  return run_converter(scanner, source);
}

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < PATCH_COUNT + 1) return 0;
  const uint8_t* table = input;
  size_t block = 1 + input[PATCH_COUNT] % 64;
  const uint8_t* data = input + PATCH_COUNT + 1;
  size_t length = size - PATCH_COUNT - 1;

  Outcome fast = run(convert_stream, table, data, length, BLOCK_SIZE);
  check(fast.output.size() == length);
  check(fast.stats.bytes_processed == length);
  uint32_t sum = 0;
  for (int16_t count : fast.stats.channel_events) sum += static_cast<uint16_t>(count);
  check(fast.stats.total_events == static_cast<uint16_t>(sum));
  // Nothing before the first tag can be inside a sequence.
  const uint8_t* tag = static_cast<const uint8_t*>(memmem(data, length, "INFO", 4));
  size_t untouched = tag != nullptr ? static_cast<size_t>(tag - data) + 4 : length;
  check(untouched == 0 || std::memcmp(fast.output.data(), data, untouched) == 0);
  check(fast.slots.lcu >= 1 && fast.slots.lcu <= 9);

  Outcome plain = run(reference_convert_stream, table, data, length, BLOCK_SIZE);
  check(outcome_difference(fast, plain).empty());
  Outcome blocks = run(convert_stream, table, data, length, block);
  check(outcome_difference(blocks, plain).empty());
  return 0;
}
