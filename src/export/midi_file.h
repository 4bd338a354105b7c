// One XMI tune as a standard MIDI file (format 0), as the game's driver
// plays it: at its fixed speed, with each controller 7 scaled to the
// driver's sequence volume, and for the MT-32, after the messages that the
// driver sends it before any tune. Made a piece at a time as the walk of
// the music hands the tune's events over, and written out as it goes.
#ifndef HALVMT32_MIDI_FILE_H_
#define HALVMT32_MIDI_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <queue>
#include <string>
#include <vector>

#include "xmi_events.h"

// XMI plays at a fixed 120 ticks a second: 60 ticks a quarter note at
// 500,000 microseconds a quarter note.
constexpr int MIDI_FILE_DIVISION = 60;
constexpr uint32_t MIDI_FILE_TEMPO = 500000;
constexpr int TICKS_A_SECOND = 120;

// The driver scales every controller 7 of a tune by its sequence volume,
// 90% unless the game sets another.
constexpr int SEQUENCE_VOLUME = 90;

// In an MT-32 file: the reset at tick 0, and the driver's system area and
// default programs a quarter of a second later, once the reset is done;
// the tune from START_TICKS on.
constexpr uint64_t SETUP_TICKS = 30, START_TICKS = 36;

struct MidiTrack {
  std::FILE* file = nullptr;     // null: the file is made in `memory`
  std::vector<uint8_t> memory;
  bool for_mt32 = false;
  int write_error = 0;     // errno of the first failed write
  uint64_t bytes = 0;      // of the whole file, so far
  std::vector<uint8_t> pending;  // the track's bytes not yet written
  uint64_t track_bytes = 0;
  uint64_t tick = 0, written_tick = 0, start = 0;
  // A meta or exclusive event whose data runs on into the next piece:
  // copied (or, for a tempo event, left out).
  bool copying = false;
  bool ended = false;  // End of Track came
  uint32_t notes = 0;
  uint64_t end_tick = 0;  // of the tune's last sound: its length
  std::string name;       // its first text or track name
  struct NoteOff {
    uint64_t tick;
    uint64_t order;  // of the notes' onsets: of two at one tick, the first ends first
    uint8_t status, key;
    bool operator>(const NoteOff& other) const { return tick != other.tick ? tick > other.tick : order > other.order; }
  };
  std::priority_queue<NoteOff, std::vector<NoteOff>, std::greater<NoteOff>> offs;
};

// The file's header and, for the MT-32, the driver's start-up messages;
// the file goes to `file`, or into track.memory where it is null.
void start_track(MidiTrack& track, std::FILE* file, bool for_mt32);

// A piece of the tune's events: `taken` bytes at `events`, of which the
// reader of events recorded `count` events in `records`, and whose first
// `continued` bytes end an event begun in the piece before.
void add_events(MidiTrack& track, const uint8_t* events, size_t taken, size_t continued, const uint32_t* records,
                size_t count);

// The notes still sounding end, End of Track, and the track's length in
// its header; false where a write failed (write_error).
bool end_track(MidiTrack& track);

// The MT-32's start-up messages as the driver sends them, each a system
// exclusive message or a channel event: for tests to look for.
std::vector<std::vector<uint8_t>> mt32_setup_messages();

#endif  // HALVMT32_MIDI_FILE_H_
