#include "by_value_preview.h"

#include <cstring>

#include "byte_stream.h"
#include "conversion_state.h"
#include "stream_scanner.h"

namespace {

// The second input of the walk: the original's block, converted by value.
void fill_by_value(void* context, uint8_t* into, const uint8_t* original, uint64_t, size_t count) {
  std::memcpy(into, original, count);
  convert_block(*static_cast<ValueRun*>(context), into, count);
}

}  // namespace

ByValuePreview preview_by_value(std::FILE* original) {
  ByValuePreview preview;
  reset_run_records();
  ValueRun run;
  start_value_run(run, false);
  const Beside beside{fill_by_value, &run};
  ByteSource source = source_from_file(original);
  CheckSettings settings;
  settings.shown = false;
  const WalkResult walk = walk_beside(source, beside, settings);
  preview.read_error = source.read_error;
  preview.known = walk.whole;
  preview.tally = walk.tally;
  preview.count = walk.count;
  // The run itself starts afresh.
  reset_run_records();
  return preview;
}
