/*
 * Turns the finished record of one sequence into a verdict and, where wanted, a block of the
 * report. The heading comes first, then the channels that have notes, then what is wrong or worth
 * knowing. All text passes through one function that drops it when the block is not shown, so the
 * checks run and the verdict comes out the same either way. Where a part ought to go is not stored
 * in the record: it is worked out again by running the converter's own channel rule on a private
 * set of slots. The record must therefore be complete, with its channels in order of appearance,
 * before a report is asked for.
 */
#include "sequence_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "channel_allocator.h"
#include "console.h"
#include "conversion_state.h"
#include "game_files.h"
#include "instrument_names.h"

namespace {

// The report's lines, where it is shown; the verdict is the same either way.
void line(bool shown, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

void line(bool shown, const char* format, ...) {
  if (!shown) return;
  char text[1024];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The length is measured again because vsnprintf returns what the uncut text would have needed,
  // which can be more than the buffer holds.
  console_write(text, std::strlen(text));
}

// Lists the channels whose bits are set, as "MIDI  8, MIDI  9". With no bit set it writes nothing,
// so the caller has to pass an empty string.
void print_outputs(const PartCheck& part, char (&text)[32]) {
  int used = 0;
  for (int out = 0; out < 16; ++out) {
    if ((part.outputs & (1u << out)) == 0) continue;
    used += std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "%sMIDI %2d", used > 0 ? ", " : "",
                          out + 1);
    // snprintf returns the uncut length, so `used` can pass the end: three channels take 7, 16 and
    // 25 characters, and a fourth makes 34 in a buffer of 32. Going on would make the size left
    // wrap round to a huge number.
    if (used >= static_cast<int>(sizeof text)) break;
  }
}

// With `compared` the channels are those the events really went out on; in a preview it is the one
// channel a conversion would choose.
void print_part(const SequenceCheck& sequence, int ch, bool compared, bool shown) {
  const PartCheck& part = sequence.parts[ch];
  char channels[32] = "";
  if (compared) {
    print_outputs(part, channels);
  } else {
    std::snprintf(channels, sizeof channels, "MIDI %2d", expected_channel(sequence, ch) + 1);
  }
  const char* arrow = compared ? "->" : "goes to";
  if (ch == RHYTHM_CHANNEL) {
    line(shown, "  MIDI %2d %s %s  (rhythm)\n", ch + 1, arrow, channels);
    return;
  }
  if (part.program_count == 0) {
    line(shown, "  MIDI %2d %s %s  (no program change)\n", ch + 1, arrow, channels);
    return;
  }
  for (int i = 0; i < part.program_count && i < MAX_SHOWN_PROGRAMS; ++i) {
    const ProgramPair& pair = part.programs[i];
    if (i == 0) {
      line(shown, "  MIDI %2d %s %s  ", ch + 1, arrow, channels);
    } else {
      // The width makes the program names line up under the first one. For "->" and "MIDI  8" it
      // is 8 + 2 + 1 + 7 = 18, so both lines reach the name after 22 characters.
      line(shown, "  %*s  ", static_cast<int>(8 + std::strlen(arrow) + 1 + std::strlen(channels)), "then");
    }
    if (compared) {
      line(shown, "%-23s -> %s\n", gm_program_name(pair.before), mt32_preset_name(pair.after));
    } else {
      line(shown, "%s\n", gm_program_name(pair.before));
    }
  }
  // program_count goes on counting past the array, so five changes print three and then "2 program
  // changes more".
  if (part.program_count > MAX_SHOWN_PROGRAMS) {
    line(shown, "  ... and %d program changes more on MIDI %d\n", part.program_count - MAX_SHOWN_PROGRAMS, ch + 1);
  }
}

std::string notes(uint32_t count) { return std::to_string(count) + (count == 1 ? " note" : " notes"); }

// Tells whether a conversion would move any channel at all. A tune with only the rhythm channel,
// for instance, has nothing to move.
bool expected_moves(const SequenceCheck& sequence) {
  for (int i = 0; i < sequence.channels_seen; ++i) {
    int ch = sequence.first_seen[i];
    if (expected_channel(sequence, ch) != ch) return true;
  }
  return false;
}

// What the MT-32's sound rules find, and (compared) what the conversion
// did: each a note, since none of it can damage the music.
void report_sound(const SequenceCheck& s, bool compared, bool shown) {
  // The sound rules do not apply to such a tune, so none of the counts below are reported for it.
  if (s.mt32_tune) {
    if (s.file_sequence == 1) {
      line(shown, 
          "  - Its XMI file addresses an MT-32 already (Roland MT-32 exclusive messages):\n"
          "    every tune of it stays as it is.\n");
    } else {
      line(shown, "  - It stays as it is, as every tune of its XMI file.\n");
    }
    return;
  }
  if (s.silent_before > 0 || (compared && s.silent_after > 0)) {
    if (compared) {
      line(shown, "  - Drum notes on keys the MT-32 leaves silent: %s of %s before, %s after.\n",
                    std::to_string(s.silent_before).c_str(), std::to_string(s.rhythm_notes).c_str(),
                    std::to_string(s.silent_after).c_str());
    } else {
      line(shown, "  - Drum notes on keys the MT-32 leaves silent: %s of %s; --parse-xmi moves them.\n",
                    std::to_string(s.silent_before).c_str(), std::to_string(s.rhythm_notes).c_str());
    }
  }
  if (s.bends > 0) {
    const char* range = s.tune_sets_range ? "the tune's own range (RPN 0)" : "General MIDI's range of 2 semitones";
    const std::string bends = std::to_string(s.bends), rescaled = std::to_string(s.bends_rescaled),
                      clamped = std::to_string(s.bends_clamped);
    line(shown, "  - Pitch bends off the centre: %s, for %s;\n", bends.c_str(), range);
    if (compared) {
      line(shown, "    rescaled to the MT-32's: %s, of them clamped: %s.\n", rescaled.c_str(), clamped.c_str());
    } else {
      line(shown, "    --parse-xmi rescales %s to the MT-32's, of them clamped: %s.\n", rescaled.c_str(),
                    clamped.c_str());
    }
    if (compared && s.bends_left > 0) {
      line(shown, 
          "  - Pitch bends left as General MIDI: %s, which sound at the wrong pitch on an\n"
          "    MT-32 (converted without its sound rules; --parse-xmi rescales them).\n",
          std::to_string(s.bends_left).c_str());
    }
  }
  if (s.pans_off_centre > 0) {
    if (compared) {
      line(shown, "  - Pans off the centre: %s, mirrored for the MT-32: %s, left as they are: %s.\n",
                    std::to_string(s.pans_off_centre).c_str(), std::to_string(s.pans_mirrored).c_str(),
                    std::to_string(s.pans_left).c_str());
    } else {
      line(shown, "  - Pans off the centre: %s, which --parse-xmi mirrors for the MT-32.\n",
                    std::to_string(s.pans_off_centre).c_str());
    }
  }
  if (s.loops_differing > 0) {
    line(shown, "  - Loops whose passes bend on other ranges: %s; converted for the first pass.\n",
                  std::to_string(s.loops_differing).c_str());
  }
}

}  // namespace

// Only a comparison can return true: a preview has no second file whose bytes could differ.
bool report_unparsed(const SequenceCheck& sequence, bool compared, bool shown) {
  const std::string offset = std::to_string(sequence.unparsed_offset);
  if (sequence.unparsed && compared && sequence.unparsed_changed > 0) {
    line(shown, "  ! The data at offset %s does not parse, and what follows is left:\n      %s\n", offset.c_str(),
                  sequence.unparsed_reason.c_str());
    return true;
  }
  if (sequence.unparsed) {
    line(shown, "  - The data at offset %s does not parse, and what follows is left as it is:\n      %s\n",
                  offset.c_str(), sequence.unparsed_reason.c_str());
  }
  return false;
}

// Replays the slots taken by the channels that came before ch. If 0, 3, 9 and 5 appear in that
// order and all may take parts, 0 takes slot 8, 3 takes 7, 9 keeps its own and 5 gets 6. A channel
// that never appeared is answered as if it came last.
int expected_channel(const SequenceCheck& sequence, int ch) {
  if (sequence.mt32_tune) return ch;
  ChannelSlots slots;
  free_all_slots(slots);
  // This has to follow free_all_slots, which opens the slots to every channel and would overwrite
  // the sequence's own choice.
  slots.part_channels = sequence.part_channels;
  for (int i = 0; i < sequence.channels_seen && sequence.first_seen[i] != ch; ++i) {
    assign_channel(slots, sequence.first_seen[i]);
  }
  return assign_channel(slots, ch);
}

std::string shown_name(const char (&chunk)[5]) {
  std::string name = chunk;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// Keeps the details of the first few changes but counts them all, so that the report can say how
// many more there were.
void add_container_change(SequenceCheck& sequence, const ContainerChange& change) {
  if (sequence.container_count < MAX_SHOWN_CONTAINERS) sequence.containers[sequence.container_count] = change;
  ++sequence.container_count;
}

Verdict report_sequence(const SequenceCheck& sequence, bool compared, bool shown) {
  line(shown, "\nSequence %d: EVNT chunk at offset %s, %s bytes, %s\n", sequence.number,
                std::to_string(sequence.offset).c_str(), std::to_string(sequence.length).c_str(),
                notes(sequence.notes).c_str());
  const std::string name = sequence.name.empty() ? "" : "\"" + sequence.name + "\", ";
  line(shown, "  %s%s, XMI file %d, tune %d\n", name.c_str(), tune_length(sequence.end_tick).c_str(),
       sequence.file_number, sequence.file_sequence);
  for (int ch = 0; ch < 16; ++ch) {
    if (sequence.parts[ch].notes > 0) print_part(sequence, ch, compared, shown);
  }
  // An unconverted sequence is only suspect if some channel should have moved; otherwise a clean
  // conversion would look the same here.
  const bool left_as_gm = compared && !sequence.converted && expected_moves(sequence);
  bool damaged = false;
  // Each problem is one line: "  ! " and what is wrong.
  auto problem = [&damaged, shown]() {
    damaged = true;
    line(shown, "  ! ");
  };
  // Written without problem(), because this is a verdict of its own and must not set `damaged`.
  if (left_as_gm) line(shown, "  ! Left as General MIDI: the conversion never reached this sequence.\n");
  if (sequence.container_count > 0) {
    problem();
    line(shown, "Container bytes changed, so the game may fail to load it:\n");
    for (int i = 0; i < sequence.container_count && i < MAX_SHOWN_CONTAINERS; ++i) {
      const ContainerChange& change = sequence.containers[i];
      line(shown, "      the %s %s at offset %s\n", shown_name(change.chunk).c_str(), change.part,
                    std::to_string(change.offset).c_str());
    }
    if (sequence.container_count > MAX_SHOWN_CONTAINERS) {
      line(shown, "      and %d bytes more\n", sequence.container_count - MAX_SHOWN_CONTAINERS);
    }
  }
  if (sequence.durations_changed > 0) {
    problem();
    line(shown, "Note durations changed: %s.\n", notes(sequence.durations_changed).c_str());
  }
  if (sequence.other_changed > 0) {
    problem();
    line(shown, "Other event bytes changed: %u (keys, velocities, intervals or meta data).\n",
                  static_cast<unsigned>(sequence.other_changed));
  }
  for (int ch = 0; ch < 16 && compared; ++ch) {
    const PartCheck& part = sequence.parts[ch];
    // Clearing the lowest set bit leaves something only if there were two or more: 0x0180 & 0x017F
    // is 0x0100, so channels 7 and 8 were both used, while 0x0100 & 0x00FF is 0.
    if (part.notes > 0 && (part.outputs & (part.outputs - 1)) != 0) {
      problem();
      line(shown, "The part on MIDI %d was split over several channels.\n", ch + 1);
    }
  }
  // A part that a clean conversion too leaves on a channel the MT-32 does
  // not play (MIDI 13 stays, a ninth part goes to 11) is said, not counted.
  for (int ch = 0; ch < 16 && !left_as_gm; ++ch) {
    const PartCheck& part = sequence.parts[ch];
    const int expected = expected_channel(sequence, ch);
    for (int out = 0; out < 16; ++out) {
      // A preview has no output to count, so it puts all of the part's notes on the expected
      // channel.
      const uint32_t count = compared ? part.notes_on[out] : (out == expected ? part.notes : 0);
      if (count == 0 || !is_unplayed_channel(out)) continue;
      if (out == expected && out == ch) {
        line(shown, "  - MIDI %d keeps its channel, which the MT-32 does not play: %s.\n", ch + 1,
                      notes(count).c_str());
      } else if (out == expected) {
        line(shown, "  - MIDI %d, a ninth melodic part, goes to MIDI %d; the MT-32 skips it: %s.\n", ch + 1,
                      out + 1, notes(count).c_str());
      } else {
        // Reached only in a comparison, since a preview counts no notes away from the expected
        // channel.
        problem();
        line(shown, "A part on MIDI %d, which the MT-32 does not play: %s.\n", out + 1, notes(count).c_str());
      }
    }
  }
  report_sound(sequence, compared, shown);
  if (sequence.bad_program) {
    problem();
    line(shown, "The program byte 0x%02X at offset %s is no program number.\n", sequence.bad_program_value,
                  std::to_string(sequence.bad_program_offset).c_str());
  }
  // Called even if damage was found already, because it also prints the harmless note.
  if (report_unparsed(sequence, compared, shown)) damaged = true;
  // Damage outranks a sequence left as General MIDI where both are found.
  if (damaged) return Verdict::DAMAGED;
  return left_as_gm ? Verdict::LEFT_AS_GM : Verdict::CLEAN;
}
