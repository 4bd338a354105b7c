// Which output channel each source channel's events take: source channels
// are packed onto output channels 8 down to 1 in the order in which they
// first appear in a sequence; the rhythm channel and MIDI 13 keep theirs.
#ifndef HALVMT32_CHANNEL_ALLOCATOR_H_
#define HALVMT32_CHANNEL_ALLOCATOR_H_

#include <cstdint>

#include "conversion_state.h"

constexpr int RHYTHM_CHANNEL = 9;         // MIDI 10
constexpr int PASS_THROUGH_CHANNEL = 12;  // MIDI 13

inline bool keeps_its_channel(int ch) { return ch == RHYTHM_CHANNEL || ch == PASS_THROUGH_CHANNEL; }

// True for MIDI channels 1 and 11 to 16, which the MT-32 does not play.
inline bool is_unplayed_channel(int ch) { return ch == 0 || ch > 9; }

constexpr int MELODIC_PARTS = 8;  // output channels 1 to 8, MIDI 2 to 9
constexpr uint16_t ALL_CHANNELS = 0xFFFF;

// All ten slots free and lcu 1, as reset_slots leaves ChannelSlots, and
// every channel free to take one.
void free_all_slots(ChannelSlots& slots);

// The rule itself, on any set of slots, without the counters: ch's own
// slot, else the highest free one (taken), else the overflow channel; a
// channel outside slots.part_channels takes no slot and goes there too.
int assign_channel(ChannelSlots& slots, int ch);

// The channels of a sequence that take the MT-32's eight melodic parts
// (--parse-xmi): those with notes, and where more than eight have notes,
// the eight with the most (the earlier first note where counts are
// equal). notes[ch] counts the notes of source channel ch, first_note[ch]
// ranks its first note among the channels' (lower first).
uint16_t part_channels_of(const uint32_t (&notes)[16], const int8_t (&first_note)[16]);

// The output channel (0 to 15) for source channel ch; counts the event.
int map_channel(int ch);

// What map_channel answers ch while the slots stay as they are, or -1
// where ch would take a slot: the by-value converter's fast way keeps
// these for the channels of a run.
int settled_answer(const ChannelSlots& slots, int ch);

// Adds events[ch] events on each source channel to the counters at once,
// as map_channel would have counted them one by one.
void count_channel_events(const uint32_t (&events)[16]);

#endif  // HALVMT32_CHANNEL_ALLOCATOR_H_
