// What --check finds in one sequence, and its block of the report.
#ifndef HALVMT32_SEQUENCE_CHECK_H_
#define HALVMT32_SEQUENCE_CHECK_H_

#include <cstdint>
#include <string>

constexpr int MAX_SHOWN_PROGRAMS = 3;
constexpr int MAX_SHOWN_CONTAINERS = 3;

struct ProgramPair {
  uint8_t before, after;
};

// One source channel of the sequence.
struct PartCheck {
  uint32_t notes = 0;
  uint32_t notes_on[16] = {};  // by the channel they go out on
  uint16_t outputs = 0;        // bit n: its events go out on channel n
  ProgramPair programs[MAX_SHOWN_PROGRAMS] = {};
  int program_count = 0;  // all of them, also those not kept
};

// A changed byte of a chunk header or of a chunk that holds no events.
struct ContainerChange {
  char chunk[5];
  const char* part;  // "id", "length", "type", "data"
  uint64_t offset;
};

struct SequenceCheck {
  int number = 0;
  int file_number = 0, file_sequence = 0;  // its XMI file in the archive, and its place in it
  uint64_t offset = 0;  // of the EVNT header
  uint64_t length = 0;  // of the EVNT data
  uint32_t notes = 0;
  PartCheck parts[16];
  int8_t first_seen[16] = {};   // source channels in order of their first event
  int channels_seen = 0;
  bool converted = false;  // a status or program byte differs
  uint32_t durations_changed = 0;
  uint32_t other_changed = 0;  // key, velocity, interval, meta bytes
  ContainerChange containers[MAX_SHOWN_CONTAINERS] = {};
  int container_count = 0;
  bool bad_program = false;
  uint64_t bad_program_offset = 0;
  uint8_t bad_program_value = 0;
  bool unparsed = false;
  uint64_t unparsed_offset = 0;
  std::string unparsed_reason;
  uint32_t unparsed_changed = 0;  // bytes changed in what does not parse
  // What the MT-32's sound rules find in the original, and what the
  // conversion did with it.
  uint16_t part_channels = 0xFFFF;  // the channels that take parts (--parse-xmi)
  bool mt32_tune = false;           // its XMI file addresses an MT-32 already: it stays as it is
  uint32_t rhythm_notes = 0, silent_before = 0, silent_after = 0;
  uint32_t bends = 0, bends_rescaled = 0, bends_clamped = 0, bends_left = 0;
  bool tune_sets_range = false;  // an RPN 0 sets the bend range somewhere
  uint32_t pans_off_centre = 0, pans_mirrored = 0, pans_left = 0;
  uint32_t loops_differing = 0;  // FOR/NEXT loops whose passes bend on other ranges
  // The tune as a player knows it: its first text or track name, and its
  // length to the end of its last sound, in ticks.
  std::string name;
  uint64_t tick = 0, end_tick = 0;
  bool ended = false;  // End of Track came: what follows does not sound
};

// A part of the archive that does not parse is left as it is by a clean
// conversion: a note then ("-"), and damage ("!", true) only where its
// bytes were changed.
bool report_unparsed(const SequenceCheck& sequence, bool compared, bool shown = true);

enum class Verdict { CLEAN, DAMAGED, LEFT_AS_GM };

// The channel a conversion gives source channel ch, by the order in which
// the sequence's channels first appear.
int expected_channel(const SequenceCheck& sequence, int ch);

void add_container_change(SequenceCheck& sequence, const ContainerChange& change);

// A chunk id as the report shows it: "CAT " without its blank.
std::string shown_name(const char (&chunk)[5]);

// The sequence's verdict, and its block of the report where `shown`.
// compared: SOUND.TRE against SOUND.OLD; otherwise a preview of SOUND.TRE
// as General MIDI.
Verdict report_sequence(const SequenceCheck& sequence, bool compared, bool shown = true);

#endif  // HALVMT32_SEQUENCE_CHECK_H_
