#include "meta_events.h"

#include <algorithm>

#include "conversion_state.h"
#include "event_log.h"
#include "meta_names.h"
#include "midi_bytes.h"

using Wait = ValueRun::Wait;

// Real music has a tempo event every few dozen bytes: logging one in one
// piece keeps it on the fast way.
size_t take_whole_meta_event(const uint8_t* event, size_t available, bool logging) {
  if (available < 2) return 0;
  const uint8_t type = event[0], length = event[1];
  const size_t size = 2u + length;
  if (type == END_OF_TRACK || available < size) return 0;
  if (logging) log_whole_meta_event(type, length, event + 2);
  return size;
}

namespace {

void end_line(ValueRun& run) {
  run.wait = Wait::NOTHING;
  if (!run.answers.logging) return;
  run.line.add_char('\n');
  run.line.print();
}

}  // namespace

size_t handle_meta_event(ValueRun& run, const uint8_t* in, size_t at, size_t end) {
  const bool logging = run.answers.logging;
  if (run.wait == Wait::NOTHING) {
    const size_t whole = take_whole_meta_event(in + at, end - at, logging);
    if (whole > 0) return at + whole;
    run.wait = Wait::META_TYPE;
  }
  if (run.wait == Wait::META_TYPE && at < end) {
    const uint8_t type = in[at++];
    if (logging) start_meta_line(run.line, type);
    if (type == END_OF_TRACK) {
      reset_slots();
      scan_state.in_sequence = false;
    }
    run.meta_text = is_text_meta(type);
    run.wait = Wait::META_LENGTH;
  }
  if (run.wait == Wait::META_LENGTH && at < end) {
    // One byte at its plain value, not a variable-length quantity.
    run.meta_left = in[at++];
    if (logging) add_meta_length(run.line, static_cast<uint32_t>(run.meta_left));
    run.wait = Wait::META_DATA;
  }
  if (run.wait == Wait::META_DATA) {
    // The text follows the dash on the same line.
    const size_t piece = std::min(run.meta_left, end - at);
    for (size_t i = 0; logging && run.meta_text && i < piece; ++i) {
      if (is_shown_character(in[at + i])) run.line.add_char(static_cast<char>(in[at + i]));
    }
    at += piece;
    run.meta_left -= piece;
    if (run.meta_left == 0) end_line(run);
  }
  return at;
}
