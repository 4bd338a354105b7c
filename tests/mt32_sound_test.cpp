// --parse-xmi makes a tune sound on a stock MT-32 as on General MIDI: real
// music judged by a model of the synthesizer, then a table of small cases
// for each rule (rhythm keys, bends, pans, parts, tunes written for an
// MT-32, the drum table's file).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "conversion_state.h"
#include "drum_table.h"
#include "game_dir.h"
#include "mt32_model.h"
#include "message.h"
#include "mt32_sound.h"
#include "outcome.h"
#include "patch_table.h"
#include "real_samples.h"
#include "structured_convert.h"
#include "xmi_build.h"

namespace {

const std::string END = std::string("\xFF\x2F\x00", 3);

// --parse-xmi in memory with the identity patch table and the default drum
// table.
Outcome convert(const Bytes& input, const SoundSettings& sound = {}) {
  reset_conversion_state();
  for (int p = 0; p < PATCH_COUNT; ++p) patch_table.entry[p] = static_cast<uint8_t>(p);
  drum_table = DEFAULT_DRUM_TABLE;
  ByteSource source = source_from_memory(input.data(), input.size());
  Outcome outcome;
  console_capture(&outcome.log);
  ByteSink sink = sink_to_memory(&outcome.output);
  convert_structured(source, sink, sound);
  flush_sink(sink);
  console_capture(nullptr);
  return outcome;
}

Bytes tune(const std::string& events) { return xdir(1) + cat_xmid(form_xmid(evnt(events + END))); }

// The same with a note on MIDI 4 after the events, so that the channel
// takes a part.
Bytes melodic_tune(const std::string& events) { return tune(events + std::string("\x93\x3C\x40\x10", 4)); }

// Where `events` start in tune(events): after the FORM XDIR (22 bytes), the
// CAT and its FORM (12 each) and the EVNT header.
constexpr size_t EVENTS_AT = 22 + 12 + 12 + 8;

std::string events_of(const Outcome& outcome, size_t length) {
  const std::string all(outcome.output.begin(), outcome.output.end());
  return all.substr(std::min(EVENTS_AT, all.size()), length);
}

std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text += static_cast<char>(value);
  return text;
}

TEST(SoundOnMt32, RealMusicSoundsAsWritten) {
  if (!samples_present()) GTEST_SKIP() << "no XMI samples at " << SAMPLES;
  for (const char* name : {"DEMO.XMI", "SPKRDEMO.XMI"}) {
    SCOPED_TRACE(name);
    const Bytes original = read_file(SAMPLES + name);
    const SoundVerdict as_it_was = judge_on_mt32(original, original);
    const SoundVerdict converted = judge_on_mt32(original, convert(original).output);
    // The model bites: the bends of the tune as it was are off.
    EXPECT_GT(as_it_was.bends_off, as_it_was.bends / 3);
    EXPECT_GT(converted.bends, 100u);
    EXPECT_EQ(converted.silent_drum_notes, 0u) << "of " << converted.drum_notes;
    EXPECT_EQ(converted.bends_off, 0u) << "worst " << converted.worst_bend_error << " semitones";
    EXPECT_EQ(converted.pans_on_the_wrong_side, 0u) << "of " << converted.pans;
    EXPECT_EQ(converted.unplayed_notes, 0u) << "of " << converted.melodic_notes;
  }
}

struct KeyCase {
  const char* why;
  std::string events;
  std::string expected;
};

TEST(SoundOnMt32, RhythmKeys) {
  auto note = [](int key) { return bytes({0x99, key, 0x40, 0x10}); };
  auto now = [](int key) { return bytes({0x99, key, 0x40, 0x00}); };  // a note without duration, no interval
  std::vector<KeyCase> cases;
  for (int gm : {52, 53, 55, 57, 58, 59, 74, 76, 77, 78, 79, 80, 81, 27, 82, 87}) {
    cases.push_back({"a key the MT-32 leaves silent", note(gm), note(DEFAULT_DRUM_TABLE.entry[gm])});
  }
  cases.push_back({"a key it plays", note(38), note(38)});
  cases.push_back({"a key no standard gives a sound", note(100), note(100)});
  cases.push_back({"two remapped onto one key at one tick: the second keeps its own", now(52) + now(57),
                   now(49) + now(57)});
  cases.push_back({"after a crash at that tick, crash 2 keeps its own", now(49) + now(57), now(49) + now(57)});
  cases.push_back({"another channel's event between them is no interval", now(52) + bytes({0x93, 60, 64, 0}) + now(57),
                   now(49) + bytes({0x98, 60, 64, 0}) + now(57)});
  cases.push_back({"at two ticks both are remapped", now(52) + bytes({0x05}) + now(57), now(49) + bytes({0x05}) + now(49)});
  cases.push_back({"key pressure goes with its key", bytes({0xA9, 57, 0x20}), bytes({0xA9, 49, 0x20})});
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(events_of(convert(tune(c.events)), c.expected.size()), c.expected);
  }
}

// A bend of `value` on MIDI 4, which goes out on MIDI 9.
std::string bend(int value) { return bytes({0xE3, value & 0x7F, value >> 7}); }
std::string bent(int value) { return bytes({0xE8, value & 0x7F, value >> 7}); }
std::string rpn0(int semitones) { return bytes({0xB3, 101, 0, 0xB3, 100, 0, 0xB3, 6, semitones}); }
std::string rpn0_out(int semitones) { return bytes({0xB8, 101, 0, 0xB8, 100, 0, 0xB8, 6, semitones}); }

TEST(SoundOnMt32, PitchBends) {
  const std::string program = bytes({0xC3, 0x05}), program_out = bytes({0xC8, 0x05});
  const KeyCase cases[] = {
      {"no RPN: General MIDI's 2 on the MT-32's 12", bend(0) + bend(8192) + bend(16383) + bend(12288),
       bent(6827) + bent(8192) + bent(9557) + bent(8875)},
      {"RPN 0 of 12: the same range on both", rpn0(12) + bend(12288), rpn0_out(12) + bent(12288)},
      {"RPN 0 of 24, then a program change: the MT-32 is back at 12", rpn0(24) + program + bend(10240),
       rpn0_out(24) + program_out + bent(12288)},
      {"... and beyond 12 semitones the bend is clamped", rpn0(24) + program + bend(0) + bend(16383),
       rpn0_out(24) + program_out + bent(0) + bent(16383)},
      {"RPN 0 after the program change holds", program + rpn0(6) + bend(0), program_out + rpn0_out(6) + bent(0)},
      {"an NRPN's data entry sets no range",
       bytes({0xB3, 99, 0, 0xB3, 98, 0, 0xB3, 6, 12}) + bend(12288),
       bytes({0xB8, 99, 0, 0xB8, 98, 0, 0xB8, 6, 12}) + bent(8875)},
      {"the rhythm part bends nothing", bytes({0xE9, 0, 0}), bytes({0xE9, 0, 0})},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(events_of(convert(melodic_tune(c.events)), c.expected.size()), c.expected);
  }
}

// Every bend value on the ranges a tune and the MT-32 can have, against
// the formula in floating point: the nearest step, a half away from the
// centre, held to 14 bits.
TEST(SoundOnMt32, EveryBendValueLandsOnTheNearestStep) {
  for (int tune_range : {0, 1, 2, 3, 7, 12, 24, 25, 48, 127}) {
    for (int mt32_range = 1; mt32_range <= MT32_MOST_BEND_RANGE; ++mt32_range) {
      const PartSound part = {static_cast<uint8_t>(tune_range), static_cast<uint8_t>(mt32_range), {0, 0}};
      for (int value = 0; value <= 16383; ++value) {
        uint8_t data[2] = {static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>(value >> 7)};
        const long expected =
            std::clamp(8192 + std::lround(static_cast<double>(value - 8192) * tune_range / mt32_range), 0L, 16383L);
        rescale_bend(part, data);
        const int got = data[0] | data[1] << 7;
        if (got != expected) {
          FAIL() << "value " << value << ", ranges " << tune_range << " and " << mt32_range << ": " << got
                 << " where " << expected << " was due";
        }
      }
    }
  }
}

TEST(SoundOnMt32, Pans) {
  for (const auto& pan : std::vector<std::pair<int, int>>{{0, 127}, {1, 127}, {63, 65}, {64, 64}, {65, 63}, {127, 1}}) {
    SCOPED_TRACE(pan.first);
    const std::string events = bytes({0xB3, 10, pan.first, 0xB9, 10, pan.first});
    EXPECT_EQ(events_of(convert(melodic_tune(events)), 6), bytes({0xB8, 10, pan.second, 0xB9, 10, pan.first}));
    SoundSettings reversed;
    reversed.mirror_pan = false;
    EXPECT_EQ(events_of(convert(melodic_tune(events), reversed), 6), bytes({0xB8, 10, pan.first, 0xB9, 10, pan.first}));
  }
}

TEST(SoundOnMt32, PartsForTheChannelsThatPlay) {
  struct PartCase {
    const char* why;
    std::vector<int> notes;  // per source channel 0-7 and 10, 11: how many notes
    std::vector<int> controllers_only;
    std::vector<int> unplayed;  // the channels whose notes go to MIDI 11
  };
  const PartCase cases[] = {
      {"a channel of controllers takes no part", {1, 1, 1, 1, 1, 1, 1, 1}, {10}, {}},
      {"nine with notes: the fewest goes", {3, 3, 3, 3, 1, 3, 3, 3, 3}, {}, {4}},
      {"ten with notes: the two fewest go", {3, 3, 2, 3, 1, 3, 3, 3, 3, 3}, {}, {2, 4}},
  };
  const int channels[] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11};
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.why);
    std::string events;
    for (int ch : c.controllers_only) events += bytes({0xB0 + ch, 7, 100});
    for (size_t i = 0; i < c.notes.size(); ++i) {
      for (int n = 0; n < c.notes[i]; ++n) events += bytes({0x90 + channels[i], 60, 64, 0x10});
    }
    const Outcome outcome = convert(tune(events));
    const std::string out = events_of(outcome, events.size());
    for (size_t at = 0; at < events.size(); at += (static_cast<uint8_t>(events[at]) >> 4) == 0x9 ? 4 : 3) {
      const int ch = events[at] & 0x0F, output = out[at] & 0x0F;
      const bool unplayed = std::find(c.unplayed.begin(), c.unplayed.end(), ch) != c.unplayed.end();
      const bool controllers = std::find(c.controllers_only.begin(), c.controllers_only.end(), ch) !=
                               c.controllers_only.end();
      if (unplayed || controllers) {
        EXPECT_EQ(output, 10) << "channel " << ch;
      } else {
        EXPECT_TRUE(output >= 1 && output <= 8) << "channel " << ch << " on " << output;
      }
    }
  }
}

// An XMI file with a Roland MT-32 exclusive message in any of its tunes
// was written for an MT-32: every tune of it stays as it is (no table, no
// packing, no sound rules), and the log says so once. The next file of
// the archive is converted.
TEST(SoundOnMt32, FileWrittenForAnMt32IsLeftAsItIs) {
  const std::string sysex = bytes({0xF0, 0x09, 0x41, 0x10, 0x16, 0x12, 0x10, 0x00, 0x01, 0x00, 0xF7});
  const std::string plain = bytes({0xC3, 5, 0x99, 52, 64, 0x10, 0xE3, 0, 0, 0xB3, 10, 0, 0x93, 0x3C, 0x40, 0x10}) + END;
  const Bytes for_mt32 = xdir(2) + cat_xmid(form_xmid(evnt(plain)) + form_xmid(evnt(plain.substr(0, 2) + sysex + plain.substr(2))));
  const Bytes for_gm = xdir(1) + cat_xmid(form_xmid(evnt(plain)));
  for (const bool sysex_first : {false, true}) {
    SCOPED_TRACE(sysex_first ? "the message in the first tune" : "the message in the second tune");
    Bytes file = for_mt32;
    if (sysex_first) file = xdir(2) + cat_xmid(form_xmid(evnt(sysex + plain)) + form_xmid(evnt(plain)));
    const Outcome outcome = convert(file + for_gm);
    const Bytes left(outcome.output.begin(), outcome.output.begin() + static_cast<std::ptrdiff_t>(file.size()));
    EXPECT_EQ(left, file);
    const Bytes converted = convert(for_gm).output;
    EXPECT_EQ(Bytes(outcome.output.begin() + static_cast<std::ptrdiff_t>(file.size()), outcome.output.end()), converted);
    EXPECT_NE(converted, for_gm);
    const std::string said =
        "This XMI file addresses an MT-32 already (Roland MT-32 exclusive messages):\n"
        "every tune of it stays as it is.\n";
    const size_t at = outcome.log.find(said);
    EXPECT_NE(at, std::string::npos) << outcome.log;
    EXPECT_EQ(outcome.log.find(said, at + 1), std::string::npos) << outcome.log;
  }
}

// The drum table's file: the shipped one is the built-in default, and a
// bad one is refused as a bad patch table is.
TEST(SoundOnMt32, DrumTableFile) {
  {
    SCOPED_TRACE("the shipped file");
    ScratchDir dir;
    reset_conversion_state();
    std::FILE* file = std::fopen((std::string(HALVMT32_SOURCE_DIR) + "/DRUMHLV.TXT").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::string log;
    console_capture(&log);
    EXPECT_EQ(read_drum_table(file), 0);
    console_capture(nullptr);
    std::fclose(file);
    for (int key = 0; key < KEY_COUNT; ++key) EXPECT_EQ(drum_table.entry[key], DEFAULT_DRUM_TABLE.entry[key]) << key;
  }
  std::string identity;
  for (int key = 0; key < KEY_COUNT; ++key) identity += std::to_string(key) + "\r\n";
  struct TableCase {
    const char* why;
    std::string text;
    std::string message;
  };
  const TableCase cases[] = {
      {"127 lines", identity.substr(0, identity.rfind("127\r\n")), "\nDRUMHLV.TXT is shorter than it should be, failing!\n"},
      {"a key of 128", "128\r\n" + identity.substr(3),
       "\nDRUMHLV.TXT entry 1 (line 1, column 1) holds \"128\", which is not a MIDI key number from 0 to 127, failing!\n"},
      {"an empty line", "\r\n" + identity.substr(3),
       "\nDRUMHLV.TXT entry 1 (line 1, column 1) holds \"\", which is not a MIDI key number from 0 to 127, failing!\n"},
      {"a line of seven digits", "1234567\r\n" + identity,
       "\nDRUMHLV.TXT entry 1 (line 1, column 1) holds \"12345\", which is not a MIDI key number from 0 to 127, "
       "failing!\n"},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.why);
    ScratchDir dir;
    write_file(dir.path + "/t", c.text);
    std::FILE* file = std::fopen((dir.path + "/t").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::string log;
    console_capture(&log);
    EXPECT_EQ(read_drum_table(file), TABLE_BAD_STATUS);
    console_capture(nullptr);
    std::fclose(file);
    EXPECT_EQ(log, wrapped(c.message));
  }
}

}  // namespace
