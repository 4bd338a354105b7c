// The structured converter over arbitrary bytes with an arbitrary table.
// The first 128 bytes of the input are the table, the next one picks the
// block size, the rest is the archive. For every archive: the destination
// has its length, only status channels and program bytes that the reader
// shows to be events ever differ, and neither block boundaries nor the
// parsing on a thread ahead change anything.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "byte_stream.h"
#include "conversion_state.h"
#include "outcome.h"
#include "structured_convert.h"
#include "xmi_reader.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

Outcome run(const uint8_t* table, const uint8_t* data, size_t size, size_t block, Threads threads) {
  reset_conversion_state();
  std::memcpy(patch_table.entry, table, PATCH_COUNT);
  ByteSource source = source_from_memory(data, size, block, threads);
  return run_converter(convert_structured, source, block == SIZE_MAX ? BLOCK_SIZE : block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < PATCH_COUNT + 1) return 0;
  const uint8_t* table = input;
  size_t block = 1 + input[PATCH_COUNT] % 64;
  const uint8_t* data = input + PATCH_COUNT + 1;
  size_t length = size - PATCH_COUNT - 1;

  Outcome whole = run(table, data, length, SIZE_MAX, Threads::NEVER);
  check(whole.output.size() == length);
  check(whole.stats.bytes_processed == length);
  XmiReader reader;
  xmi_start(reader, length);
  for (size_t i = 0; i < length; ++i) {
    XmiRole role = xmi_step(reader, data[i]).role;
    if (whole.output[i] == data[i]) continue;
    if (role == XmiRole::STATUS) {
      check(data[i] >= 0x80 && data[i] < 0xF0 && (whole.output[i] >> 4) == (data[i] >> 4));
    } else {
      check(role == XmiRole::PROGRAM && i > 0 && (data[i - 1] >> 4) == 0xC && whole.output[i] == table[data[i]]);
    }
  }

  // Block boundaries change nothing, nor does the parsing ahead, nor the
  // fast way over whole events: the reader stepping every byte is the
  // reference.
  Outcome blocks = run(table, data, length, block, Threads::NEVER);
  check(outcome_difference(blocks, whole).empty());
  Outcome ahead = run(table, data, length, block, Threads::ALWAYS);
  check(outcome_difference(ahead, whole).empty());
  use_fast_reader(false);
  Outcome stepped = run(table, data, length, block, Threads::NEVER);
  use_fast_reader(true);
  check(outcome_difference(stepped, whole).empty());
  return 0;
}
