// The structured converter over arbitrary bytes with arbitrary tables.
// The first 128 bytes of the input are the patch table (and, their low
// seven bits, the drum table), the next one picks the block size and
// whether pans are mirrored, the rest is the archive. For every archive:
// the destination has its length, only status channels, program bytes,
// rhythm keys, pan values and pitch bends of what the reference reader of
// events shows to be events ever differ, and neither block boundaries nor
// sequences read in pieces change anything.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "byte_stream.h"
#include "conversion_state.h"
#include "outcome.h"
#include "reference_events.h"
#include "structured_convert.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

SoundSettings sound;

void convert_with_sound(ByteSource& source, ByteSink& sink) { convert_structured(source, sink, sound); }

Outcome run(const uint8_t* table, const uint8_t* data, size_t size, size_t block) {
  reset_conversion_state();
  std::memcpy(patch_table.entry, table, PATCH_COUNT);
  for (int key = 0; key < KEY_COUNT; ++key) drum_table.entry[key] = table[key] & 0x7F;
  ByteSource source = source_from_memory(data, size, block);
  return run_converter(convert_with_sound, source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < PATCH_COUNT + 1) return 0;
  const uint8_t* table = input;
  size_t block = 1 + input[PATCH_COUNT] % 64;
  sound.mirror_pan = (input[PATCH_COUNT] & 0x80) == 0;
  const uint8_t* data = input + PATCH_COUNT + 1;
  size_t length = size - PATCH_COUNT - 1;

  Outcome whole = run(table, data, length, BLOCK_SIZE);
  check(whole.output.size() == length);
  check(whole.stats.bytes_processed == length);
  // What each byte is, as the reference reader of events has it.
  enum Role : uint8_t { OTHER, STATUS, PROGRAM, DATA };
  const Bytes archive(data, data + length);
  std::vector<Role> roles(length, OTHER);
  std::vector<uint8_t> statuses(length, 0);
  std::vector<int> data_index(length, -1);
  for (const Chunk& chunk : evnt_chunks(archive)) {
    for (const ReferenceEvent& e : reference_events(archive, chunk.start, chunk.end).events) {
      if (e.status >= 0xF0) continue;
      roles[e.offset] = STATUS;
      if ((e.status & 0xF0) == 0xC0) {
        roles[e.offset + 1] = PROGRAM;
        continue;
      }
      for (size_t d = 1; d <= ((e.status & 0xF0) == 0xD0 ? 1u : 2u); ++d) {
        roles[e.offset + d] = DATA;
        statuses[e.offset + d] = e.status;
        data_index[e.offset + d] = static_cast<int>(d) - 1;
      }
    }
  }
  for (size_t i = 0; i < length; ++i) {
    if (whole.output[i] == data[i]) continue;
    const uint8_t status = statuses[i];
    const int kind = status >> 4, index = data_index[i];
    if (roles[i] == STATUS) {
      check(data[i] >= 0x80 && data[i] < 0xF0 && (whole.output[i] >> 4) == (data[i] >> 4));
    } else if (roles[i] == PROGRAM) {
      check(whole.output[i] == table[data[i]]);
    } else {
      const bool rhythm_key = (status & 0x0F) == 9 && (kind == 0x8 || kind == 0x9 || kind == 0xA) && index == 0;
      const bool pan = kind == 0xB && index == 1 && data[i - 1] == 10 && sound.mirror_pan;
      const bool bend = kind == 0xE;
      check(roles[i] == DATA && whole.output[i] < 0x80 && (rhythm_key || pan || bend));
    }
  }

  // Block boundaries change nothing, nor do sequences read in pieces after
  // a first read for their plans.
  Outcome blocks = run(table, data, length, block);
  check(outcome_difference(blocks, whole).empty());
  return 0;
}
