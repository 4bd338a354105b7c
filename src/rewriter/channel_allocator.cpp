#include "channel_allocator.h"

#include "conversion_state.h"

namespace {

constexpr int RHYTHM_CHANNEL = 9;       // MIDI 10
constexpr int PASS_THROUGH_CHANNEL = 12;  // MIDI 13
constexpr int HIGHEST_SLOT = 8;

}  // namespace

void reset_slots() {
  for (int16_t& slot : channel_slots.slot) slot = SLOT_FREE;
  channel_slots.lcu = 1;
}

int map_channel(int ch) {
  ConversionStats& stats = conversion_stats;
  stats.channel_events[ch] = static_cast<int16_t>(stats.channel_events[ch] + 1);
  if (is_unplayed_channel(ch)) ++stats.nonavail_uses;
  ++stats.total_events;
  if (ch == RHYTHM_CHANNEL || ch == PASS_THROUGH_CHANNEL) return ch;
  // Slots are only freed all together, so the taken ones run from 8 down:
  // the first match is the channel's own slot or the highest free one.
  for (int n = HIGHEST_SLOT; n >= 1; --n) {
    int16_t& slot = channel_slots.slot[n];
    if (slot == ch) return n;
    if (slot == SLOT_FREE) {
      slot = static_cast<int16_t>(ch);
      ++channel_slots.lcu;
      return n;
    }
  }
  return OVERFLOW_CHANNEL;
}
