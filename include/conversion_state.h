// The process-wide records that the run driver, the table loader and the
// sequence rewriter share. Defined once in src/rewriter/conversion_state.cpp.
#ifndef HALVMT32_CONVERSION_STATE_H_
#define HALVMT32_CONVERSION_STATE_H_

#include <cstdint>

constexpr int PATCH_COUNT = 128;
constexpr int SLOT_COUNT = 10;
constexpr int16_t SLOT_FREE = 16;
constexpr int OVERFLOW_CHANNEL = 10;

constexpr int KEY_COUNT = 128;

// Entry p is the 0-based MT-32 program that replaces 0-based GM program p.
struct PatchTable {
  uint8_t entry[PATCH_COUNT];
};

// Entry k is the MT-32 rhythm key that plays what GM rhythm key k meant
// (--parse-xmi).
struct DrumTable {
  uint8_t entry[KEY_COUNT];
};

// slot[n] holds the source channel that output channel n carries. Only
// slots 1 to 8 are ever assigned; 0 and 9 exist for the End-of-Track list.
// part_channels: bit ch set where source channel ch may take a slot (all
// but where --parse-xmi plans the parts of a sequence otherwise).
struct ChannelSlots {
  int16_t slot[SLOT_COUNT];
  int16_t lcu;
  uint16_t part_channels;
};

// All counters wrap silently and are never reset during a run.
struct ConversionStats {
  int16_t channel_events[16];
  uint16_t nonavail_uses;
  uint16_t total_events;
  uint64_t bytes_processed;  // 64 bits: an archive may be larger than 4 GiB
};

struct ScanState {
  bool in_sequence;
  int match_count;  // characters of the tag matched so far, 0 to 3
};

extern PatchTable patch_table;
extern DrumTable drum_table;
extern ChannelSlots channel_slots;
extern ConversionStats conversion_stats;
extern ScanState scan_state;

// Frees all ten slots, sets lcu to 1 and lets every channel take a slot.
void reset_slots();

// Puts every record back to its start-of-run state (tests call it too).
void reset_conversion_state();

// The same but for the tables, which stay as they are loaded: after a
// conversion made only to be judged.
void reset_run_records();

#endif  // HALVMT32_CONVERSION_STATE_H_
