// The structured converter over arbitrary bytes with an arbitrary table.
// The first 128 bytes of the input are the table, the next one picks the
// block size, the rest is the archive. For every archive: the destination
// has its length, only status channels and program bytes that the reader
// shows to be events ever differ, and block boundaries change nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "console.h"
#include "conversion_state.h"
#include "structured_convert.h"
#include "xmi_reader.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

struct Outcome {
  std::vector<uint8_t> output;
  std::string log;
  ConversionStats stats;
};

Outcome run(const uint8_t* table, const uint8_t* data, size_t size, size_t block) {
  reset_conversion_state();
  std::memcpy(patch_table.entry, table, PATCH_COUNT);
  Outcome outcome;
  console_capture(&outcome.log);
  ByteSource source = source_from_memory(data, size, block);
  ByteSink sink = sink_to_memory(&outcome.output, block == SIZE_MAX ? BLOCK_SIZE : block);
  convert_structured(source, sink, size);
  flush_sink(sink);
  console_capture(nullptr);
  outcome.stats = conversion_stats;
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < PATCH_COUNT + 1) return 0;
  const uint8_t* table = input;
  size_t block = 1 + input[PATCH_COUNT] % 64;
  const uint8_t* data = input + PATCH_COUNT + 1;
  size_t length = size - PATCH_COUNT - 1;

  Outcome whole = run(table, data, length, SIZE_MAX);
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

  // Block boundaries change nothing, and neither does the fast way over
  // whole events: the reader stepping every byte is the reference.
  Outcome blocks = run(table, data, length, block);
  use_fast_reader(false);
  Outcome stepped = run(table, data, length, block);
  use_fast_reader(true);
  for (const Outcome* other : {&blocks, &stepped}) {
    check(other->output == whole.output);
    check(other->log == whole.log);
    check(std::memcmp(&other->stats, &whole.stats, sizeof whole.stats) == 0);
  }
  return 0;
}
