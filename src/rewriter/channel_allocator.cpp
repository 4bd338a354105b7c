#include "channel_allocator.h"

#include <cstring>

#include "conversion_state.h"

namespace {

constexpr int RHYTHM_CHANNEL = 9;         // MIDI 10
constexpr int PASS_THROUGH_CHANNEL = 12;  // MIDI 13
constexpr int HIGHEST_SLOT = 8;

// What map_channel would answer for ch without taking a slot, or -1. A
// full set of slots sends every other channel to the overflow channel, and
// keeps doing so until the next reset.
int answer_of(const ChannelSlots& slots, int ch) {
  if (ch == RHYTHM_CHANNEL || ch == PASS_THROUGH_CHANNEL) return ch;
  for (int n = HIGHEST_SLOT; n >= 1; --n) {
    if (slots.slot[n] == ch) return n;
  }
  return slots.slot[1] != SLOT_FREE ? OVERFLOW_CHANNEL : -1;
}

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

void refresh_answers(ChannelAnswers& answers) {
  const ChannelSlots& slots = channel_slots;
  if (answers.lcu == slots.lcu && std::memcmp(answers.slots, slots.slot, sizeof answers.slots) == 0) return;
  std::memcpy(answers.slots, slots.slot, sizeof answers.slots);
  answers.lcu = slots.lcu;
  for (int ch = 0; ch < 16; ++ch) answers.output_of[ch] = static_cast<int8_t>(answer_of(slots, ch));
}

void count_channel_events(const uint32_t (&events)[16], uint32_t counted) {
  ConversionStats& stats = conversion_stats;
  for (; counted != 0; counted &= counted - 1) {
    const int ch = __builtin_ctz(counted);
    // The counters wrap at 16 bits whichever way they are added up.
    stats.channel_events[ch] = static_cast<int16_t>(static_cast<uint32_t>(stats.channel_events[ch]) + events[ch]);
    if (is_unplayed_channel(ch)) stats.nonavail_uses = static_cast<uint16_t>(stats.nonavail_uses + events[ch]);
    stats.total_events = static_cast<uint16_t>(stats.total_events + events[ch]);
  }
}
