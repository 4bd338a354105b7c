// A stock MT-32, as far as the tests need one to judge how a converted tune
// sounds against its General MIDI original: parts on MIDI 2-9 and rhythm on
// MIDI 10, the factory rhythm keys, a bend range of 12 that every program
// change reloads, pan the other way round. Written from the synthesizer's
// facts, apart from the converter's own rules.
#ifndef HALVMT32_MT32_MODEL_H_
#define HALVMT32_MT32_MODEL_H_

#include <cstddef>

#include "test_support.h"

struct SoundVerdict {
  size_t drum_notes = 0, silent_drum_notes = 0;  // rhythm notes on GM keys 35-81
  size_t bends = 0, bends_off = 0;               // off: more than 0.06 semitone from the GM interval
  double worst_bend_error = 0;                   // semitones
  size_t pans = 0, pans_on_the_wrong_side = 0;   // off-centre pans of melodic parts
  size_t melodic_notes = 0, unplayed_notes = 0;  // notes of melodic channels on no part that plays
};

// `converted` is `original` after a conversion: the same events in the same
// order, with other channels and data.
SoundVerdict judge_on_mt32(const Bytes& original, const Bytes& converted);

#endif  // HALVMT32_MT32_MODEL_H_
