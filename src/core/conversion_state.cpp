/*
 * Holds the converter's shared state; a full reset also restores the patch and drum tables, which
 * a reset of the run records leaves alone.
 */
#include "conversion_state.h"

PatchTable patch_table;
DrumTable drum_table;
ChannelSlots channel_slots;
ConversionStats conversion_stats;
ScanState scan_state;

void reset_conversion_state() {
  patch_table = PatchTable{};
  for (int key = 0; key < KEY_COUNT; ++key) drum_table.entry[key] = static_cast<uint8_t>(key);
  reset_run_records();
}

void reset_run_records() {
  conversion_stats = ConversionStats{};
  scan_state = ScanState{};
  reset_slots();
}
