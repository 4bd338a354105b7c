// Packs source channels onto output channels 8 down to 1 per sequence.
#ifndef HALVMT32_CHANNEL_ALLOCATOR_H_
#define HALVMT32_CHANNEL_ALLOCATOR_H_

#include <cstdint>

#include "conversion_state.h"

// True for MIDI channels 1 and 11 to 16, which the MT-32 does not play.
inline bool is_unplayed_channel(int ch) { return ch == 0 || ch > 9; }

// The output channel (0 to 15) for source channel ch; counts the event.
int map_channel(int ch);

// For the fast paths: the answer that map_channel gives each source channel
// as long as the slots stay as they are, or -1 where it would take a slot.
// Derived from ChannelSlots, and only again once the slots have changed.
struct ChannelAnswers {
  int16_t slots[SLOT_COUNT] = {};  // ChannelSlots as the answers were taken from it
  int16_t lcu = 0;
  int8_t output_of[16] = {};
};

void refresh_answers(ChannelAnswers& answers);

// Adds events[ch] events on each source channel to the counters at once,
// for a caller that found the channels' answers in ChannelAnswers; bit ch
// of `counted` is set where events[ch] may be other than 0.
void count_channel_events(const uint32_t (&events)[16], uint32_t counted);

#endif  // HALVMT32_CHANNEL_ALLOCATOR_H_
