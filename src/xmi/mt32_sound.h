// What a stock MT-32 does otherwise than a General MIDI synthesizer, and
// how --parse-xmi rewrites the data of a tune's events so that it sounds on
// the MT-32 as its composer heard it: rhythm keys through the drum table,
// pitch bends to the range the MT-32's part has, pans mirrored. --check
// runs the same rules on the original to judge a conversion.
#ifndef HALVMT32_MT32_SOUND_H_
#define HALVMT32_MT32_SOUND_H_

#include <cstddef>
#include <cstdint>

#include "channel_allocator.h"
#include "midi_bytes.h"

// The factory rhythm setup plays these GM keys (35-51, 54, 56, 60-73, 75).
bool mt32_plays_key(int key);

// A Roland MT-32 exclusive message (model 0x16): the data of an F0 event,
// or of an F7 event that carries the F0 itself. The tune was written for
// an MT-32, not for General MIDI.
bool addresses_mt32(const uint8_t* data, size_t length);

constexpr int GM_BEND_RANGE = 2;     // semitones, until the tune's RPN 0 says otherwise
constexpr int MT32_BEND_RANGE = 12;  // each program change reloads it from patch memory
constexpr int MT32_MOST_BEND_RANGE = 24;
constexpr uint8_t PAN_CONTROLLER = 10;
constexpr uint8_t DATA_ENTRY = 6;

// A key event of the rhythm channel (note off, note on, key pressure),
// whose key goes through the drum table.
inline bool is_rhythm_key_event(uint8_t status) {
  const uint8_t kind = status_class(status);
  return status_channel(status) == RHYTHM_CHANNEL && (kind == NOTE_OFF || kind == 0x90 || kind == 0xA0);
}

// One source channel of the tune, as the two synthesizers hear it.
struct PartSound {
  uint8_t tune_range;  // the semitones the tune's bends mean: 2, or its RPN 0
  uint8_t mt32_range;  // the range the MT-32's part has at this point
  uint8_t rpn[2];      // the registered parameter selected (101, 100); 127: none
};

// Data entry sets the bend range while RPN 0 is selected.
inline bool bend_range_selected(const PartSound& part) { return part.rpn[0] == 0 && part.rpn[1] == 0; }

struct TuneSound {
  PartSound part[16];
  bool rules;       // false: the tune addresses an MT-32 already, left as it is
  bool mirror_pan;  // false: the synthesizer reverses its stereo itself
  // Rhythm notes of one tick: events follow each other without an interval
  // between them since the group's first rhythm note. group_keys: the
  // output keys that the group's notes strike.
  bool group_open;
  uint64_t group_keys[2];
};

void start_tune_sound(TuneSound& tune, bool mt32_tune, bool mirror_pan);

// Every event of the tune, in order, comes here first: intervals before it
// end a group of rhythm notes of one tick.
inline void next_event(TuneSound& tune, bool after_gap) { tune.group_open = tune.group_open && !after_gap; }

// What the rules did to an event.
enum class SoundChange : uint8_t {
  NONE,             // nothing to do, or nothing to change
  KEY_MAPPED,       // a rhythm key went through the drum table
  KEY_KEPT,         // ... but kept its GM key: the table's key was struck at this tick already
  BEND_RESCALED,
  BEND_CLAMPED,     // the interval it means lies beyond the MT-32's range
  PAN_MIRRORED,
};

// The rules on one channel event of the original tune (after next_event):
// `status` and its data bytes at `data` (rewritten in place), going out
// on `output`. A program change is given here too, for the bend range it
// reloads.
SoundChange apply_sound(TuneSound& tune, uint8_t status, uint8_t* data, int output);

// v' = 8192 + (v - 8192) * tune / mt32, rounded to the nearest step and held
// to the 14 bits of a bend, so that the bend sounds the interval that the
// tune means on the range the MT-32's part has now.
SoundChange rescale_bend(const PartSound& part, uint8_t* data);

inline bool on_melodic_part(int output) { return output >= 1 && output <= MELODIC_PARTS; }

// A pitch bend of source channel `ch` going out on `output`: apply_sound's
// rule for it, inline for a converter's fast way (a third of the events of
// real music are bends).
inline SoundChange bend_sound(const TuneSound& tune, int ch, uint8_t* data, int output) {
  const PartSound& part = tune.part[ch];
  if (!tune.rules || !on_melodic_part(output) || part.tune_range == part.mt32_range) return SoundChange::NONE;
  return rescale_bend(part, data);
}

// The event classes on which the rules may change data, for a converter's
// fast way: controllers (pans, and the RPNs that set bend ranges), pitch
// bends, and the key events of the rhythm channel.
inline bool sound_rules_concern(uint8_t status) {
  const uint8_t kind = status_class(status);
  return kind == 0xB0 || kind == PITCH_BEND || is_rhythm_key_event(status);
}

#endif  // HALVMT32_MT32_SOUND_H_
