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
#include "value_pass.h"

namespace {

// The bytes of a sequence that the fast way leaves: program changes and
// system bytes. The archive is never parsed: inside a sequence a byte of
// 0x80 or more is a status byte wherever it stands, also inside a duration
// or a chunk header. Returns false when the source ended inside an event.
bool rewrite_sequence_byte(uint8_t* byte, ValuePass& pass, Answers& answers) {
  if (status_class(*byte) == PROGRAM_CHANGE) {
    answers.stale = true;
    return translate_program_change(byte, pass);
  }
  if (*byte == META_EVENT) {
    answers.stale = true;  // End of Track frees the slots
    return handle_meta_event(pass);
  }
  if (*byte == EXCLUSIVE_START || *byte == EXCLUSIVE_END) log_exclusive_event();
  return true;
}

}  // namespace

void convert_stream(ByteSource& source, ByteSink& sink) {
  ValuePass pass{{}, source, sink};
  start_window(pass.window, std::min(source.block_size, BLOCK_SIZE));
  Answers answers = {};
  answers.stale = true;
  for (;;) {
    if (pass.at == pass.window.used) {
      count_channel_events(answers.events);
      std::fill(std::begin(answers.events), std::end(answers.events), 0u);
      advance_window(pass.window, pass.at, source, &sink);
      pass.at = 0;
      if (pass.window.used == 0) break;
    }
    const size_t stop = convert_plain_run(pass.window.data(), pass.at, pass.window.used, answers);
    conversion_stats.bytes_processed += stop - pass.at;
    pass.at = stop;
    if (stop == pass.window.used) continue;
    uint8_t* byte = next_byte(pass);
    ++conversion_stats.bytes_processed;
    if (!rewrite_sequence_byte(byte, pass, answers)) break;
  }
  count_channel_events(answers.events);
  advance_window(pass.window, pass.at, source, &sink);
}
