#include "program_change.h"

#include "channel_allocator.h"
#include "console.h"
#include "conversion_state.h"
#include "event_log.h"
#include "midi_bytes.h"

bool translate_program_change(uint8_t* status, ValuePass& pass) {
  const int ch = status_channel(*status);
  *status = static_cast<uint8_t>(PROGRAM_CHANGE + map_channel(ch));
  log_if_unplayed(ch);

  uint8_t* program = next_byte(pass);
  if (program == nullptr) return false;
  ++conversion_stats.bytes_processed;
  if (*program < FIRST_NON_PROGRAM) {
    const uint8_t replacement = patch_table.entry[*program];
    log_patch_change(*program, replacement);
    *program = replacement;
  } else {
    // Not a program number: this cannot be event data, so the sequence is
    // abandoned and the scanner looks for the next tag.
    console_print("Nonallowed PC\n");
    scan_state.in_sequence = false;
    reset_slots();
  }
  return true;
}
