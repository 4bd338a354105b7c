#include "mt32_sound.h"

#include "channel_allocator.h"
#include "conversion_state.h"
#include "midi_bytes.h"

namespace {

constexpr uint8_t NRPN_LSB = 98, NRPN_MSB = 99, RPN_LSB = 100, RPN_MSB = 101;
constexpr uint8_t RESET_CONTROLLERS = 121;
constexpr uint8_t NO_PARAMETER = 127;
constexpr int BEND_CENTRE = 8192, BEND_MOST = 16383;

bool struck(const TuneSound& tune, int key) { return (tune.group_keys[key / 64] >> (key % 64) & 1) != 0; }

// A note on the rhythm channel: through the drum table, unless the table's
// key is struck at this tick already by an earlier note. The driver ends
// every note with a note off of its key once its duration runs out, so two
// notes on one key at one tick would both end at the shorter one's end:
// the later note keeps its GM key instead, and with it an end of its own.
SoundChange map_rhythm_note(TuneSound& tune, uint8_t* key) {
  if (!tune.group_open) tune.group_keys[0] = tune.group_keys[1] = 0;  // a tick of its own
  const uint8_t gm = *key;
  uint8_t mapped = drum_table.entry[gm];
  SoundChange change = mapped != gm ? SoundChange::KEY_MAPPED : SoundChange::NONE;
  if (mapped != gm && struck(tune, mapped)) {
    mapped = gm;
    change = SoundChange::KEY_KEPT;
  }
  *key = mapped;
  tune.group_keys[mapped / 64] |= 1ull << (mapped % 64);
  tune.group_open = true;
  return change;
}

// Controllers: the parameter selections and data entry that set a bend
// range, and pan.
SoundChange control(TuneSound& tune, PartSound& part, uint8_t* data, int output) {
  const uint8_t number = data[0], value = data[1];
  switch (number) {
    case RPN_MSB:
      part.rpn[0] = value;
      break;
    case RPN_LSB:
      part.rpn[1] = value;
      break;
    case NRPN_MSB:
    case NRPN_LSB:
    case RESET_CONTROLLERS:
      // Data entry goes elsewhere until an RPN is selected again.
      part.rpn[0] = part.rpn[1] = NO_PARAMETER;
      break;
    case DATA_ENTRY:
      // RPN 0: the bend range, on both synthesizers; the MT-32 takes 24 at
      // the most.
      if (bend_range_selected(part)) {
        part.tune_range = value;
        part.mt32_range = value < MT32_MOST_BEND_RANGE ? value : MT32_MOST_BEND_RANGE;
      }
      break;
    case PAN_CONTROLLER:
      // The MT-32's pan runs the other way: 0 is right. 64 stays the centre.
      if (tune.rules && tune.mirror_pan && on_melodic_part(output)) {
        const uint8_t mirrored = static_cast<uint8_t>(value == 0 ? 127 : 128 - value);
        data[1] = mirrored;
        return mirrored != value ? SoundChange::PAN_MIRRORED : SoundChange::NONE;
      }
      break;
    default:
      break;
  }
  return SoundChange::NONE;
}

}  // namespace

SoundChange rescale_bend(const PartSound& part, uint8_t* data) {
  if (part.mt32_range == 0) return SoundChange::NONE;
  const long value = data[0] | data[1] << 7;
  const long scaled = (value - BEND_CENTRE) * part.tune_range;
  const long half = part.mt32_range / 2;
  long bent = BEND_CENTRE + (scaled >= 0 ? (scaled + half) / part.mt32_range : -((half - scaled) / part.mt32_range));
  SoundChange change = SoundChange::BEND_RESCALED;
  if (bent < 0 || bent > BEND_MOST) {
    bent = bent < 0 ? 0 : BEND_MOST;
    change = SoundChange::BEND_CLAMPED;
  }
  if (bent == value) return SoundChange::NONE;  // the centre, say
  data[0] = static_cast<uint8_t>(bent & 0x7F);
  data[1] = static_cast<uint8_t>(bent >> 7);
  return change;
}

bool mt32_plays_key(int key) {
  return (key >= 35 && key <= 51) || key == 54 || key == 56 || (key >= 60 && key <= 73) || key == 75;
}

bool addresses_mt32(const uint8_t* data, size_t length) {
  constexpr uint8_t ROLAND = 0x41, MT32 = 0x16;
  if (length >= 3 && data[0] == ROLAND && data[2] == MT32) return true;
  return length >= 4 && data[0] == EXCLUSIVE_START && data[1] == ROLAND && data[3] == MT32;
}

void start_tune_sound(TuneSound& tune, bool mt32_tune, bool mirror_pan) {
  for (PartSound& part : tune.part) part = {GM_BEND_RANGE, MT32_BEND_RANGE, {NO_PARAMETER, NO_PARAMETER}};
  tune.rules = !mt32_tune;
  tune.mirror_pan = mirror_pan;
  tune.group_open = false;
  tune.group_keys[0] = tune.group_keys[1] = 0;
}

SoundChange apply_sound(TuneSound& tune, uint8_t status, uint8_t* data, int output) {
  const int ch = status_channel(status);
  PartSound& part = tune.part[ch];
  SoundChange change = SoundChange::NONE;
  switch (status_class(status)) {
    case PROGRAM_CHANGE:
      // The MT-32 loads the patch, and with it the patch's bend range.
      part.mt32_range = MT32_BEND_RANGE;
      break;
    case 0xB0:
      change = control(tune, part, data, output);
      break;
    case PITCH_BEND:
      change = bend_sound(tune, ch, data, output);
      break;
    case 0x90:
      if (tune.rules && ch == RHYTHM_CHANNEL) return map_rhythm_note(tune, data);
      break;
    case NOTE_OFF:
    case 0xA0:
      if (tune.rules && ch == RHYTHM_CHANNEL) {
        const uint8_t mapped = drum_table.entry[data[0]];
        change = mapped != data[0] ? SoundChange::KEY_MAPPED : SoundChange::NONE;
        data[0] = mapped;
      }
      break;
    default:
      break;
  }
  return change;
}
