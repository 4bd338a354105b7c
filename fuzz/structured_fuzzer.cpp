// The structured converter over arbitrary bytes with arbitrary tables.
// The first 128 bytes of the input are the patch table (and, their low
// seven bits, the drum table), the next one picks the block size and
// whether pans are mirrored, the rest is the archive. For every archive:
// the destination has its length, only status channels, program bytes,
// rhythm keys, pan values and pitch bends of what the reader shows to be
// events ever differ, and neither block boundaries nor the parsing on a
// thread ahead change anything.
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

SoundSettings sound;

void convert_with_sound(ByteSource& source, ByteSink& sink) { convert_structured(source, sink, sound); }

Outcome run(const uint8_t* table, const uint8_t* data, size_t size, size_t block, Threads threads) {
  reset_conversion_state();
  std::memcpy(patch_table.entry, table, PATCH_COUNT);
  for (int key = 0; key < KEY_COUNT; ++key) drum_table.entry[key] = table[key] & 0x7F;
  ByteSource source = source_from_memory(data, size, block, threads);
  return run_converter(convert_with_sound, source, block == SIZE_MAX ? BLOCK_SIZE : block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < PATCH_COUNT + 1) return 0;
  const uint8_t* table = input;
  size_t block = 1 + input[PATCH_COUNT] % 64;
  sound.mirror_pan = (input[PATCH_COUNT] & 0x80) == 0;
  const uint8_t* data = input + PATCH_COUNT + 1;
  size_t length = size - PATCH_COUNT - 1;

  Outcome whole = run(table, data, length, SIZE_MAX, Threads::NEVER);
  check(whole.output.size() == length);
  check(whole.stats.bytes_processed == length);
  XmiReader reader;
  xmi_start(reader, length);
  uint8_t status = 0;
  int data_index = 0;
  for (size_t i = 0; i < length; ++i) {
    XmiRole role = xmi_step(reader, data[i]).role;
    if (role == XmiRole::STATUS) {
      status = data[i];
      data_index = 0;
    }
    const int index = role == XmiRole::DATA ? data_index++ : -1;
    if (whole.output[i] == data[i]) continue;
    const int kind = status >> 4;
    if (role == XmiRole::STATUS) {
      check(data[i] >= 0x80 && data[i] < 0xF0 && (whole.output[i] >> 4) == (data[i] >> 4));
    } else if (role == XmiRole::PROGRAM) {
      check(i > 0 && (data[i - 1] >> 4) == 0xC && whole.output[i] == table[data[i]]);
    } else {
      const bool rhythm_key = (status & 0x0F) == 9 && (kind == 0x8 || kind == 0x9 || kind == 0xA) && index == 0;
      const bool pan = kind == 0xB && index == 1 && data[i - 1] == 10 && sound.mirror_pan;
      const bool bend = kind == 0xE;
      check(role == XmiRole::DATA && whole.output[i] < 0x80 && (rhythm_key || pan || bend));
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
