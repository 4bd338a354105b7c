// The drum table that --parse-xmi uses where it finds no DRUMHLV.TXT. The
// shipped DRUMHLV.TXT holds the same (a test says so); docs/drum-table.md
// gives the reason for each line.
#ifndef HALVMT32_DRUM_TABLE_H_
#define HALVMT32_DRUM_TABLE_H_

#include "conversion_state.h"

// The keys that the MT-32's factory rhythm setup plays keep their sound;
// every General MIDI key it leaves silent, and the GS and GM2 extras below
// 35 and above 81, go to the nearest sound it has. Keys that neither
// standard gives a sound stay as they are.
constexpr DrumTable DEFAULT_DRUM_TABLE = [] {
  DrumTable table = {};
  for (int key = 0; key < KEY_COUNT; ++key) table.entry[key] = static_cast<uint8_t>(key);
  const struct {
    int gm, mt32;
  } moved[] = {
      {25, 38},  // snare roll (GS): acoustic snare
      {26, 39},  // finger snap (GS): hand clap
      {27, 37},  // high Q: side stick, a short click
      {28, 39},  // slap: hand clap
      {29, 69},  // scratch push: cabasa, a scrape
      {30, 69},  // scratch pull: cabasa
      {31, 37},  // sticks: side stick
      {32, 37},  // square click: side stick
      {33, 75},  // metronome click: claves, a dry click
      {34, 56},  // metronome bell: cowbell
      {52, 49},  // Chinese cymbal: crash cymbal
      {53, 51},  // ride bell: ride cymbal
      {55, 49},  // splash cymbal: crash cymbal
      {57, 49},  // crash cymbal 2: crash cymbal
      {58, 73},  // vibraslap: the MT-32's 73, a quijada, the instrument it imitates
      {59, 51},  // ride cymbal 2: ride cymbal
      {74, 69},  // long guiro: cabasa
      {76, 75},  // high wood block: claves
      {77, 75},  // low wood block: claves
      {78, 62},  // mute cuica: mute high conga
      {79, 63},  // open cuica: open high conga
      {80, 67},  // mute triangle: high agogo, the brightest metal
      {81, 67},  // open triangle: high agogo
      {82, 70},  // shaker: maracas
      {83, 54},  // jingle bell: tambourine
      {84, 54},  // bell tree: tambourine
      {85, 75},  // castanets: claves
      {86, 41},  // mute surdo: low tom, the deepest drum but the bass drum
      {87, 41},  // open surdo: low tom
  };
  for (const auto& move : moved) table.entry[move.gm] = static_cast<uint8_t>(move.mt32);
  return table;
}();

#endif  // HALVMT32_DRUM_TABLE_H_
