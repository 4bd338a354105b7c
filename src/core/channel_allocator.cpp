#include "channel_allocator.h"

namespace {

constexpr int HIGHEST_SLOT = 8;

// Where ch goes with the slots as they are. Slots are only freed all
// together, so the taken ones run from 8 down: the first match is the
// channel's own slot or the highest free one, which `free_slot` then says.
int answer_of(const ChannelSlots& slots, int ch, bool& free_slot) {
  free_slot = false;
  if (keeps_its_channel(ch)) return ch;
  if ((slots.part_channels >> ch & 1) == 0) return OVERFLOW_CHANNEL;
  for (int n = HIGHEST_SLOT; n >= 1; --n) {
    if (slots.slot[n] == ch) return n;
    if (slots.slot[n] == SLOT_FREE) {
      free_slot = true;
      return n;
    }
  }
  // Full slots send every other channel here until the next reset.
  return OVERFLOW_CHANNEL;
}

}  // namespace

void free_all_slots(ChannelSlots& slots) {
  for (int16_t& slot : slots.slot) slot = SLOT_FREE;
  slots.lcu = 1;
  slots.part_channels = ALL_CHANNELS;
}

uint16_t part_channels_of(const uint32_t (&notes)[16], const int8_t (&first_note)[16]) {
  uint16_t parts = 0;
  for (int taken = 0; taken < MELODIC_PARTS; ++taken) {
    int best = -1;
    for (int ch = 0; ch < 16; ++ch) {
      if (keeps_its_channel(ch) || notes[ch] == 0 || (parts >> ch & 1) != 0) continue;
      if (best < 0 || notes[ch] > notes[best] || (notes[ch] == notes[best] && first_note[ch] < first_note[best])) {
        best = ch;
      }
    }
    if (best < 0) break;
    parts = static_cast<uint16_t>(parts | 1u << best);
  }
  return parts;
}

void reset_slots() { free_all_slots(channel_slots); }

int assign_channel(ChannelSlots& slots, int ch) {
  bool free_slot;
  const int output = answer_of(slots, ch, free_slot);
  if (free_slot) {
    slots.slot[output] = static_cast<int16_t>(ch);
    ++slots.lcu;
  }
  return output;
}

int map_channel(int ch) {
  ConversionStats& stats = conversion_stats;
  stats.channel_events[ch] = static_cast<int16_t>(stats.channel_events[ch] + 1);
  if (is_unplayed_channel(ch)) ++stats.nonavail_uses;
  ++stats.total_events;
  return assign_channel(channel_slots, ch);
}

int settled_answer(const ChannelSlots& slots, int ch) {
  bool free_slot;
  const int output = answer_of(slots, ch, free_slot);
  return free_slot ? -1 : output;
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
