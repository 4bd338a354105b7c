#include "program_change.h"

#include "channel_allocator.h"
#include "console.h"
#include "conversion_state.h"
#include "event_log.h"
#include "midi_bytes.h"

void translate_program_change(uint8_t* status, ValueRun& run) {
  const int ch = status_channel(*status);
  *status = static_cast<uint8_t>(PROGRAM_CHANGE + map_channel(ch));
  if (run.answers.logging) log_if_unplayed(ch);
  run.wait = ValueRun::Wait::PROGRAM;
}

void translate_program(uint8_t* program, ValueRun& run) {
  run.wait = ValueRun::Wait::NOTHING;
  if (*program < FIRST_NON_PROGRAM) {
    const uint8_t replacement = patch_table.entry[*program];
    if (run.answers.logging) log_patch_change(*program, replacement);
    *program = replacement;
  } else {
    // Not a program number: this cannot be event data, so the sequence is
    // abandoned and the scanner looks for the next tag.
    if (run.answers.logging) console_print("Nonallowed PC\n");
    scan_state.in_sequence = false;
    reset_slots();
  }
}
