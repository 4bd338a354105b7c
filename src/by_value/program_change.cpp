#include "program_change.h"

#include "channel_allocator.h"
#include "console.h"
#include "conversion_state.h"
#include "event_log.h"
#include "midi_bytes.h"

bool translate_program_change(uint8_t status, ByteSource& source, ByteSink& sink) {
  int ch = status_channel(status);
  write_byte(sink, static_cast<uint8_t>(PROGRAM_CHANGE + map_channel(ch)));
  log_if_unplayed(ch);

  int program = read_byte(source);
  if (program == END_OF_SOURCE) return false;
  ++conversion_stats.bytes_processed;
  if (program < FIRST_NON_PROGRAM) {
    uint8_t replacement = patch_table.entry[program];
    write_byte(sink, replacement);
    log_patch_change(program, replacement);
  } else {
    // Not a program number: this cannot be event data, so the sequence is
    // abandoned and the scanner looks for the next tag.
    console_print("Nonallowed PC\n");
    write_byte(sink, static_cast<uint8_t>(program));
    scan_state.in_sequence = false;
    reset_slots();
  }
  return true;
}
