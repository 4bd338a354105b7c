#include "conversion_state.h"

PatchTable patch_table;
ChannelSlots channel_slots;
ConversionStats conversion_stats;
ScanState scan_state;

void reset_conversion_state() {
  patch_table = PatchTable{};
  conversion_stats = ConversionStats{};
  scan_state = ScanState{};
  reset_slots();
}
