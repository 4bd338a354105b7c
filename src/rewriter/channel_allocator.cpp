#include "channel_allocator.h"

#include "conversion_state.h"

namespace {

constexpr int RHYTHM_CHANNEL = 9;         // MIDI 10
constexpr int PASS_THROUGH_CHANNEL = 12;  // MIDI 13
constexpr int HIGHEST_SLOT = 8;

}  // namespace

void reset_slots() {
  for (int16_t& slot : channel_slots.slot) slot = SLOT_FREE;
  channel_slots.lcu = 1;
  for (int8_t& output : channel_slots.output_of) output = -1;
  channel_slots.output_of[RHYTHM_CHANNEL] = RHYTHM_CHANNEL;
  channel_slots.output_of[PASS_THROUGH_CHANNEL] = PASS_THROUGH_CHANNEL;
}

int map_channel(int ch) {
  ConversionStats& stats = conversion_stats;
  stats.channel_events[ch] = static_cast<int16_t>(stats.channel_events[ch] + 1);
  if (is_unplayed_channel(ch)) ++stats.nonavail_uses;
  ++stats.total_events;
  int known = channel_slots.output_of[ch];
  if (known >= 0) return known;
  // Slots are only freed all together, so the taken ones run from 8 down:
  // the first match is the channel's own slot or the highest free one.
  for (int n = HIGHEST_SLOT; n >= 1; --n) {
    int16_t& slot = channel_slots.slot[n];
    if (slot == ch) return channel_slots.output_of[ch] = static_cast<int8_t>(n);
    if (slot == SLOT_FREE) {
      slot = static_cast<int16_t>(ch);
      ++channel_slots.lcu;
      return channel_slots.output_of[ch] = static_cast<int8_t>(n);
    }
  }
  // All eight are taken and stay so until the next reset, which clears this.
  return channel_slots.output_of[ch] = OVERFLOW_CHANNEL;
}

void count_channel_events(const uint32_t (&events)[16]) {
  ConversionStats& stats = conversion_stats;
  for (int ch = 0; ch < 16; ++ch) {
    // The counters wrap at 16 bits whichever way they are added up.
    stats.channel_events[ch] = static_cast<int16_t>(static_cast<uint32_t>(stats.channel_events[ch]) + events[ch]);
    if (is_unplayed_channel(ch)) stats.nonavail_uses = static_cast<uint16_t>(stats.nonavail_uses + events[ch]);
    stats.total_events = static_cast<uint16_t>(stats.total_events + events[ch]);
  }
}
