/*
 * Decodes the original and the converted tune and walks their events in pairs by index, counting
 * where the result would sound wrong. Bend ranges are state carried from event to event: one table
 * follows the original's channels, the other the converted parts, and both start afresh with each
 * sequence. Controllers and program changes therefore have to be applied in event order before a
 * later bend can be measured.
 */
#include "mt32_model.h"

#include <cmath>
#include <stdexcept>

#include "xmi_notes.h"

namespace {

bool factory_rhythm_key(int key) {
  static const int KEYS[] = {35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 54,
                             56, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 75};
  for (int played : KEYS) {
    if (played == key) return true;
  }
  return false;
}

// A channel's bend range, as a synthesizer follows its RPN 0 messages.
struct Range {
  int semitones;
  int rpn_msb = 127, rpn_lsb = 127;
  void control(int number, int value, int most) {
    if (number == 101) rpn_msb = value;
    if (number == 100) rpn_lsb = value;
    // Selecting a non-registered parameter (98, 99) or resetting the controllers (121) deselects
    // RPN 0, so a later data entry (6) leaves the range alone.
    if (number == 98 || number == 99 || number == 121) rpn_msb = rpn_lsb = 127;
    if (number == 6 && rpn_msb == 0 && rpn_lsb == 0) semitones = value < most ? value : most;
  }
};

double bent(const uint8_t (&data)[2], int range) {
  // The low seven bits come first and 8192 is the centre: data {0, 96} is 12288, half of the way
  // up, so 1 semitone at range 2 but 6 at range 12.
  return (static_cast<double>(data[0] | data[1] << 7) - 8192.0) / 8192.0 * range;
}

}  // namespace

SoundVerdict judge_on_mt32(const Bytes& original, const Bytes& converted) {
  const std::vector<DecodedEvent> before = decode_events(original), after = decode_events(converted);
  if (before.size() != after.size()) throw std::runtime_error("the conversion changed the events");
  SoundVerdict verdict;
  int sequence = -1;
  Range gm[16], mt32[16];
  for (size_t i = 0; i < before.size(); ++i) {
    const DecodedEvent &e = before[i], &c = after[i];
    if (e.sequence != sequence) {
      sequence = e.sequence;
      for (Range& range : gm) range = {2};
      for (Range& range : mt32) range = {12};
    }
    const int kind = e.status >> 4, ch = e.status & 0x0F, part = c.status & 0x0F;
    const bool melodic_part = part >= 1 && part <= 8;
    if (kind == 0xC) mt32[part].semitones = 12;  // the patch's range comes back with the patch
    if (kind == 0xB) {
      // The channel may differ between the two sides, so each message goes to the range of its own
      // side's channel.
      gm[ch].control(e.data[0], e.data[1], 127);
      mt32[part].control(c.data[0], c.data[1], 24);
    }
    if (kind == 0x9 && ch == 9 && e.data[0] >= 35 && e.data[0] <= 81) {
      ++verdict.drum_notes;
      if (part != 9 || !factory_rhythm_key(c.data[0])) ++verdict.silent_drum_notes;
    }
    if (kind == 0x9 && ch != 9) {
      ++verdict.melodic_notes;
      if (!melodic_part) ++verdict.unplayed_notes;
    }
    if (kind == 0xE && ch != 9 && melodic_part) {
      ++verdict.bends;
      const double error = std::fabs(bent(e.data, gm[ch].semitones) - bent(c.data, mt32[part].semitones));
      if (error > 0.06) ++verdict.bends_off;
      if (error > verdict.worst_bend_error) verdict.worst_bend_error = error;
    }
    if (kind == 0xB && e.data[0] == 10 && ch != 9 && melodic_part && e.data[1] != 64) {
      ++verdict.pans;
      // General MIDI: below 64 is left. The MT-32: below 64 is right.
      const bool meant_left = e.data[1] < 64, heard_left = c.data[1] > 64;
      // A pan of 20 is meant left, and a converted 107 is heard left, so they agree; 20 left
      // unchanged would count as wrong.
      if (meant_left != heard_left) ++verdict.pans_on_the_wrong_side;
    }
  }
  return verdict;
}
