// Packs source channels onto output channels 8 down to 1 per sequence.
#ifndef HALVMT32_CHANNEL_ALLOCATOR_H_
#define HALVMT32_CHANNEL_ALLOCATOR_H_

// The output channel (0 to 15) for source channel ch; counts the event.
int map_channel(int ch);

// True for MIDI channels 1 and 11 to 16, which the MT-32 does not play.
inline bool is_unplayed_channel(int ch) { return ch == 0 || ch > 9; }

#endif  // HALVMT32_CHANNEL_ALLOCATOR_H_
