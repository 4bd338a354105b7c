// One XMI tune as a standard MIDI file (format 0), as a player of such
// files plays it at the speed the game's driver does.
#ifndef HALVMT32_MIDI_FILE_H_
#define HALVMT32_MIDI_FILE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

// XMI plays at a fixed 120 ticks a second: 60 ticks a quarter note at
// 500,000 microseconds a quarter note.
constexpr int MIDI_FILE_DIVISION = 60;
constexpr uint32_t MIDI_FILE_TEMPO = 500000;

struct MidiFile {
  std::vector<uint8_t> bytes;
  uint32_t notes = 0;
  bool whole = true;  // false: the events end in one that does not parse or is cut off
};

// The events of an EVNT chunk, its `length` bytes of data at `events`.
// Each note gets its note-off when its duration runs out (before a note-on
// of the same tick); the EVNT's tempo events, which the game's driver does
// not play, are left out; everything else goes as it is, in its order.
MidiFile midi_file_of(const uint8_t* events, size_t length);

#endif  // HALVMT32_MIDI_FILE_H_
