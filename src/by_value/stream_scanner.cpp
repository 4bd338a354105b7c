#include "stream_scanner.h"

#include <algorithm>
#include <iterator>

#include "channel_allocator.h"
#include "conversion_state.h"
#include "event_log.h"
#include "meta_events.h"
#include "midi_bytes.h"
#include "plain_run.h"
#include "program_change.h"

using Wait = ValueRun::Wait;

void start_value_run(ValueRun& run, bool logging) {
  run = ValueRun{};
  run.answers.stale = true;
  run.answers.logging = logging;
}

// The bytes of a sequence that the fast way leaves: program changes and
// system bytes. The archive is never parsed: inside a sequence a byte of
// 0x80 or more is a status byte wherever it stands, also inside a duration
// or a chunk header.
void convert_block(ValueRun& run, uint8_t* in, size_t count) {
  Answers& answers = run.answers;
  conversion_stats.bytes_processed += count;
  for (size_t at = 0; at < count;) {
    if (run.wait == Wait::PROGRAM) {
      translate_program(in + at++, run);
      continue;
    }
    if (run.wait != Wait::NOTHING) {
      at = handle_meta_event(run, in, at, count);
      continue;
    }
    at = convert_plain_run(in, at, count, answers);
    if (at == count) break;
    uint8_t* byte = in + at++;
    if (status_class(*byte) == PROGRAM_CHANGE) {
      answers.stale = true;
      translate_program_change(byte, run);
    } else if (*byte == META_EVENT) {
      answers.stale = true;  // End of Track frees the slots
      at = handle_meta_event(run, in, at, count);
    } else if ((*byte == EXCLUSIVE_START || *byte == EXCLUSIVE_END) && answers.logging) {
      log_exclusive_event();
    }
  }
  count_channel_events(answers.events);
  std::fill(std::begin(answers.events), std::end(answers.events), 0u);
}

void end_conversion(ValueRun& run) {
  // A source that ends inside a meta event leaves its line without its
  // line end.
  if (run.wait != Wait::NOTHING && run.wait != Wait::PROGRAM && run.answers.logging) run.line.print();
  run.wait = Wait::NOTHING;
}

void convert_stream(ByteSource& source, ByteSink& sink) {
  ValueRun run;
  start_value_run(run, true);
  Window window;
  start_window(window, std::min(source.block_size, BLOCK_SIZE));
  for (;;) {
    // The block before goes out, the next one comes in.
    advance_window(window, window.used, source, &sink);
    if (window.used == 0) break;
    convert_block(run, window.data(), window.used);
  }
  end_conversion(run);
}
