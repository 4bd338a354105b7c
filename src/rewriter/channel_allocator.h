// Packs source channels onto output channels 8 down to 1 per sequence.
#ifndef HALVMT32_CHANNEL_ALLOCATOR_H_
#define HALVMT32_CHANNEL_ALLOCATOR_H_

#include <cstdint>

// True for MIDI channels 1 and 11 to 16, which the MT-32 does not play.
inline bool is_unplayed_channel(int ch) { return ch == 0 || ch > 9; }

// The output channel (0 to 15) for source channel ch; counts the event.
int map_channel(int ch);

// Adds events[ch] events on each source channel to the counters at once,
// for a caller that found the channels' answers in ChannelSlots.output_of.
void count_channel_events(const uint32_t (&events)[16]);

#endif  // HALVMT32_CHANNEL_ALLOCATOR_H_
