// --check on the built executable: one small archive for each thing that
// can be wrong, and real music after each way of converting.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files.h"
#include "game_dir.h"
#include "real_samples.h"
#include "xmi_build.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// The length of 3 is needed because the event ends in a zero byte: built from the bare literal,
// the string would stop before it and hold only FF 2F.
const std::string END = std::string("\xFF\x2F\x00", 3);

// A program change and a note with a two-byte duration on MIDI 4, a note on
// MIDI 1: the EVNT header is at offset 46, its events at 54.
Bytes archive(const std::string& events) { return xdir(1) + cat_xmid(form_xmid(evnt(events))); }
// These 14 bytes start at offset 54, so the program byte is at 55, the first note at 56 to 60 and
// the second at 61 to 64. The whole archive is 68 bytes. The cases below patch it by these
// offsets, so a byte added or removed here shifts them all. The constants also build on each
// other, and must stay in this order to be initialized before they are used.
const std::string ORIGINAL_EVENTS = "\xC3\x05\x93\x3C\x40\x83\x10\x90\x30\x40\x10" + END;
// Melodic channels are handed out downwards from MIDI 9 in order of appearance: MIDI 4 comes first
// and goes to MIDI 9 (C3 to C8, 93 to 98), MIDI 1 comes next and goes to MIDI 8 (90 to 97). Keys,
// velocities and durations stay as they were.
const std::string CONVERTED_EVENTS = "\xC8\x05\x98\x3C\x40\x83\x10\x97\x30\x40\x10" + END;
const Bytes ORIGINAL = archive(ORIGINAL_EVENTS);
const Bytes CONVERTED = archive(CONVERTED_EVENTS);

// The first tune as given, the second as it was: where a conversion stopped
// before the second.
Bytes two_tunes(const std::string& first) {
  return xdir(2) + cat_xmid(form_xmid(evnt(first)) + form_xmid(evnt(ORIGINAL_EVENTS)));
}

// Takes its bytes by value, so the shared ORIGINAL and CONVERTED stay unchanged and calls can be
// nested to patch several bytes. The index is not checked: `at` must lie inside the archive.
Bytes with(Bytes bytes, size_t at, uint8_t value) {
  bytes[at] = value;
  return bytes;
}

struct CheckCase {
  const char* why;
  Bytes backup;  // empty: none
  Bytes archive;
  // The exit status of --check: 0 where it finds nothing damaged, even if it has remarks to make,
  // and 1 where it finds damage.
  int status;
  std::string line;  // a line the report must hold
};

// Each case gets a game directory of its own, and --check has to give the expected status and line
// there while leaving the archive and the number of files as they were. Most damaged cases differ
// from the clean pair in a single byte, so the line reported can only come from that byte.
TEST(Check, ReportsEachThingThatIsWrong) {
  std::string nine;  // nine melodic channels: the ninth goes to MIDI 11
  std::string nine_converted;
  for (int ch = 0; ch < 9; ++ch) {
    // One note in four bytes: status, key, velocity and a duration of one byte. The list of chars
    // appends exactly these.
    nine += {static_cast<char>(0x90 + ch), 0x30, 0x40, 0x10};
    // The first eight channels take 8 down to 1, which is MIDI 9 down to MIDI 2: ch 0 becomes 0x98
    // and ch 7 becomes 0x91. The ninth finds none of them free and gets 0x9A, MIDI 11.
    nine_converted += {static_cast<char>(0x90 + (ch < 8 ? 8 - ch : 10)), 0x30, 0x40, 0x10};
  }
  // Worked from the offsets: 53 is the low byte of the EVNT length, 14 in a clean archive and 0x12
  // (18) in the patched one. At 59 the duration 83 10 is 3 * 128 + 16 = 400 ticks, and 88 10 makes
  // it 1040. At 54, C7 puts the program change on MIDI 8 while its note stays on MIDI 9, hence a
  // split part. F4 at 56 stops the parsing there, so only the program change before it may differ
  // from the backup.
  const CheckCase cases[] = {
      {"a clean conversion", ORIGINAL, CONVERTED, 0,
       "Every sequence of SOUND.TRE is a clean conversion of SOUND.OLD.\n"},
      {"left as General MIDI", two_tunes(ORIGINAL_EVENTS), two_tunes(CONVERTED_EVENTS), 1,
       "  ! Left as General MIDI: the conversion never reached this sequence.\n"},
      {"a container byte changed", ORIGINAL, with(CONVERTED, 53, 0x12), 1,
       "  ! Container bytes changed, so the game may fail to load it:\n      the EVNT length at offset 53\n"},
      {"a duration changed", ORIGINAL, with(CONVERTED, 59, 0x88), 1, "  ! Note durations changed: 1 note.\n"},
      {"a part moved to a channel the MT-32 does not play", ORIGINAL, with(CONVERTED, 61, 0x9A), 1,
       "  ! A part on MIDI 11, which the MT-32 does not play: 1 note.\n"},
      {"a ninth melodic part: every conversion sends it to MIDI 11", archive(nine + END),
       archive(nine_converted + END), 0, "  - MIDI 9, a ninth melodic part, goes to MIDI 11; the MT-32 skips it: 1 note.\n"},
      {"MIDI 13 keeps its channel in every conversion", archive(binary("\x9C\x30\x40\x10") + END),
       archive(binary("\x9C\x30\x40\x10") + END), 0, "  - MIDI 13 keeps its channel, which the MT-32 does not play: 1 note.\n"},
      {"a program byte that is no program number", ORIGINAL, with(CONVERTED, 55, 0x90), 1,
       "  ! The program byte 0x90 at offset 55 is no program number.\n"},
      {"a part split over two channels", ORIGINAL, with(CONVERTED, 54, 0xC7), 1,
       "  ! The part on MIDI 4 was split over several channels.\n"},
      {"a velocity changed", ORIGINAL, with(CONVERTED, 58, 0x41), 1,
       "  ! Other event bytes changed: 1 (keys, velocities, intervals or meta data).\n"},
      {"data that does not parse, left as it is", with(ORIGINAL, 56, 0xF4), with(with(ORIGINAL, 56, 0xF4), 54, 0xC8), 0,
       "  - The data at offset 56 does not parse, and what follows is left as it is:\n"
       "      a status byte that starts no event\n"},
      {"data that does not parse, and changed", with(ORIGINAL, 56, 0xF4), with(with(CONVERTED, 56, 0xF4), 61, 0x97),
       1,
       "  ! The data at offset 56 does not parse, and what follows is left:\n"
       "      a status byte that starts no event\n"},
      {"no backup: a preview", {}, ORIGINAL, 0, "  MIDI  4 goes to MIDI  9  Electric Piano 2\n"},
      {"no backup, data that does not parse", {}, with(ORIGINAL, 56, 0xF4), 0,
       "  - The data at offset 56 does not parse, and what follows is left as it is:\n"},
      {"a backup of another length", ORIGINAL, CONVERTED + raw("patch"), 1,
       "holds 73: a\nconversion keeps the length, so this SOUND.TRE is not a conversion of this\nSOUND.OLD.\n"},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.why);
    GameDir game;
    write_file(game.file("SOUND.TRE"), c.archive);
    // An empty backup means that no SOUND.OLD is written, which turns the check into a preview of
    // what a conversion would do.
    if (!c.backup.empty()) write_file(game.file("SOUND.OLD"), c.backup);
    RunResult result = game.run_with({"--check", "game"}, "");
    EXPECT_EQ(result.status, c.status) << result.output;
    EXPECT_NE(result.output.find(c.line), std::string::npos) << result.output;
    if (c.status == 0) {
      // Damage is marked with "!" and a mere remark with "-", so a status of 0 must come without a
      // single "!" line.
      EXPECT_EQ(result.output.find("  ! "), std::string::npos) << result.output;
    }
    EXPECT_EQ(read_file(game.file("SOUND.TRE")), c.archive);
    // The count shows that --check neither makes a backup of its own nor leaves another file
    // behind.
    EXPECT_EQ(game.files().size(), c.backup.empty() ? 1u : 2u);
  }
}

// No music in SOUND.TRE is an outcome of its own, never "all is well".
TEST(Check, OverNothing) {
  struct NothingCase {
    const char* why;
    Bytes archive;
    // Whether SOUND.OLD is there too, with the same bytes as SOUND.TRE. Two equal files without
    // music must still give status 3, though nothing differs between them.
    bool backup;
    int status;
    std::string line;
  };
  const NothingCase cases[] = {
      {"an empty archive", {}, false, 3, "SOUND.TRE\" holds no XMI music: it is empty or holds no XMI"},
      {"an empty archive and backup", {}, true, 3, "SOUND.TRE\" holds no XMI music: it is empty or holds no XMI"},
      {"garbage", raw("not music at all, just words"), false, 3, "SOUND.TRE\" holds no XMI music: it is empty or holds no XMI"},
      {"garbage and its backup", raw("not music at all, just words"), true, 3, "SOUND.TRE\" holds no XMI music: it is empty or holds no XMI"},
  };
  for (const NothingCase& c : cases) {
    SCOPED_TRACE(c.why);
    GameDir game;
    write_file(game.file("SOUND.TRE"), c.archive);
    if (c.backup) write_file(game.file("SOUND.OLD"), c.archive);
    RunResult result = game.run_with({"--check", "game"}, "");
    EXPECT_EQ(result.status, c.status) << result.output;
    EXPECT_NE(result.output.find(c.line), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("clean conversion"), std::string::npos) << result.output;
  }
}

// A file cut off has lost music wherever the cut is: damage, said as a cut.
TEST(Check, OverACutOffArchive) {
  const Bytes whole = two_tunes(ORIGINAL_EVENTS);
  // Each FORM takes 34 bytes, so the whole archive has 68 + 34 = 102 and the second EVNT header is
  // at 46 + 34 = 80. Cutting 5 bytes leaves 97, which ends inside the second tune's events.
  const Bytes after_first(whole.begin(), whole.end() - 5);  // the second tune runs past the end
  const Bytes in_first(ORIGINAL.begin(), ORIGINAL.end() - 5);
  // What SOUND.OLD holds: nothing, a copy of the cut file, what a conversion run in this test
  // leaves there, or the archive before the cut.
  enum Backup { NONE, SAME, CONVERTED_HERE, WHOLE };
  struct CutCase {
    const char* why;
    Bytes archive;
    Backup backup;
    std::string said;
  };
  const CutCase cases[] = {
      {"in its one tune", in_first, NONE, "is cut off at byte 63, in its EVNT chunk at offset 46: music"},
      {"in its one tune, the backup the same", in_first, SAME, "is cut off at byte 63, in its EVNT chunk at offset 46"},
      {"after its first tune", after_first, NONE, "is cut off at byte 97, in its EVNT chunk at offset 80"},
      {"after its first tune, converted", after_first, CONVERTED_HERE,
       "is cut off at byte 97, in its EVNT chunk at offset 80: music\nis missing (a copy or a download that stopped "
       "short).\nSequences found whole before the cut: 1.\nCopy SOUND.TRE whole again from "
       "the game's disks or installer, delete SOUND.OLD\n(a copy of the cut file), then type\n  halvmt32 --parse-xmi "
       "game\n"},
      {"beside a whole backup", after_first, WHOLE,
       "holds 102 bytes, but \"" + join_path("game", "SOUND.TRE") + "\" holds 97"},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.why);
    GameDir game;
    write_file(game.file("SOUND.TRE"), c.archive);
    if (c.backup == SAME) write_file(game.file("SOUND.OLD"), c.archive);
    if (c.backup == WHOLE) write_file(game.file("SOUND.OLD"), whole);
    if (c.backup == CONVERTED_HERE) {
      // The conversion accepts the cut file and backs it up as SOUND.OLD. That backup is cut as
      // well, which is why the advice expected above includes deleting it.
      ASSERT_EQ(game.run_with({"--parse-xmi", "game"}, "y").status, 2);
    }
    RunResult result = game.run_with({"--check", "game"}, "");
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find(c.said), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("clean conversion"), std::string::npos) << result.output;
  }
}

// What --check says of the sound rules: a loop whose passes bend on other
// ranges, a tune written for an MT-32, and a conversion without the rules.
TEST(Check, SoundRules) {
  const std::string note = "\x93\x3C\x40\x10";
  // FOR, a bend, RPN 0 of 12 (the MT-32's range from then on), NEXT: the
  // second pass bends on 12 where the first bent on 2.
  const std::string loop = std::string("\xB3\x74\x02\xE3\x00\x50", 6) + "\xB3\x65" + std::string(1, '\0') + "\xB3\x64" +
                           std::string(1, '\0') + "\xB3\x06\x0C\xB3\x75\x7F" + note;
  // F0 is followed by a length of 5 that covers the bytes from 41 to F7. 41 is Roland's maker
  // number and 16 the model number of the MT-32, which is what marks the tune as written for it.
  const std::string mt32 = std::string("\xF0\x05\x41\x10\x16\x12\xF7\xE3\x00\x00", 10) + note;
  struct SoundCase {
    const char* why;
    std::string events;
    bool converted;  // by --parse-xmi, or left as they are
    std::string line;
  };
  const SoundCase cases[] = {
      {"a loop whose passes differ", loop, true,
       "  - Loops whose passes bend on other ranges: 1; converted for the first pass.\n"},
      {"a tune for the MT-32", mt32, true, "  - Its XMI file addresses an MT-32 already (Roland MT-32 exclusive messages):\n"},
      {"bends of a conversion without the rules", std::string("\xE3\x00\x00", 3) + note, false,
       "  - Pitch bends left as General MIDI: 1, which sound at the wrong pitch on an\n"},
  };
  for (const SoundCase& c : cases) {
    SCOPED_TRACE(c.why);
    GameDir game;
    const Bytes original = archive(c.events + END);
    write_file(game.file("SOUND.TRE"), original);
    // Runs even for the case that is not to stay converted, since this is what puts SOUND.OLD in
    // place for the check.
    ASSERT_EQ(game.run_with({"--parse-xmi", "game"}, "y").status, 2);
    if (!c.converted) {
      Bytes channels_only = original;  // the channel moved, the bend as it was
      // Starts at the first event, so the headers are not touched. Adding 5 moves MIDI 4 to MIDI 9
      // as a conversion does (E3 to E8, 93 to 98). Comparing bare byte values is enough because no
      // data byte in this case has either of them.
      for (size_t at = 54; at < channels_only.size(); ++at) {
        if (channels_only[at] == 0xE3 || channels_only[at] == 0x93) channels_only[at] = static_cast<uint8_t>(channels_only[at] + 5);
      }
      write_file(game.file("SOUND.TRE"), channels_only);
    }
    RunResult result = game.run_with({"--check", "game"}, "");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find(c.line), std::string::npos) << result.output;
  }
}

// A clean conversion made with other tables or options than a conversion
// now would use: --check says where the first byte is, and how many.
TEST(Check, SaysWhereAConversionNowDiffers) {
  std::string drums;
  for (int key = 0; key < 128; ++key) drums += std::to_string(key) + "\r\n";
  std::string edited_drums = drums;
  // The search takes in the line ends so that it finds 35 only as a whole line, and the + 1 skips
  // the newline. Both numbers have two digits, so the other lines keep their place.
  edited_drums.replace(edited_drums.find("\n35\r") + 1, 2, "36");  // GM key 35 now strikes MT-32 key 36
  struct NowCase {
    const char* why;
    std::vector<std::string> args;
    bool drums_edited_since;
    std::string said;  // empty: no word
  };
  const std::string first = "in 1 byte that a conversion writes, the first at offset ";
  // The events start at 54, so the pan value 0x20 is at 65 and the rhythm key 0x23, which is 35,
  // at 67. These are the bytes where a conversion without pan mirroring, or one with the older
  // drum table, departs from what would be written now.
  const NowCase cases[] = {
      {"the same tables and options", {"--parse-xmi", "game"}, false, ""},
      {"pans left as they were", {"--parse-xmi", "--no-pan-mirror", "game"}, false, first + "65:"},
      {"another drum table since", {"--parse-xmi", "game"}, true, first + "67:"},
  };
  for (const NowCase& c : cases) {
    SCOPED_TRACE(c.why);
    GameDir game;
    write_file(game.cwd.path + "/DRUMHLV.TXT", drums);
    // A program, a note, a bend, a pan, a rhythm note.
    const std::string events("\xC3\x05\x93\x3C\x40\x10\xE3\x00\x50\xB3\x0A\x20\x99\x23\x40\x10", 16);
    write_file(game.file("SOUND.TRE"), archive(events + END));
    ASSERT_EQ(game.run_with(c.args, "y").status, 2);
    // Must come after the conversion and before the check: only then was the archive written with
    // one table and checked with the other.
    if (c.drums_edited_since) write_file(game.cwd.path + "/DRUMHLV.TXT", edited_drums);
    const RunResult result = game.run_with({"--check", "game"}, "");
    // Other tables or options are no damage: the status stays 0 and the sequences still count as
    // clean, with the difference only mentioned.
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("Every sequence of SOUND.TRE is a clean conversion of SOUND.OLD.\n"),
              std::string::npos)
        << result.output;
    if (c.said.empty()) {
      EXPECT_EQ(result.output.find("differs from the conversion"), std::string::npos) << result.output;
    } else {
      const std::string word = "differs from the conversion that --parse-xmi makes now, with the tables it finds, ";
      EXPECT_NE(flat(result.output).find(word + c.said), std::string::npos) << result.output;
    }
  }
}

TEST(Check, MissingFilesAndOneFileUnderTwoNames) {
  GameDir game;
  RunResult result = game.run_with({"--check", "game"}, "");
  EXPECT_EQ(result.status, 254);
  EXPECT_EQ(result.output,
            "I couldn't find the source file: \"" + join_path("game", "SOUND.TRE") + "\"!\nNo such file exists\n");
  // Without a directory to check, the status is 255, apart from the 254 for a directory that holds
  // no SOUND.TRE.
  EXPECT_EQ(game.run_with({"--check"}, "").status, 255);

  write_file(game.file("SOUND.TRE"), CONVERTED);
  // With a hard link both names lead to the same bytes, so a comparison could find no difference.
  // The check has to notice the link and report it with status 1. The option also comes after the
  // directory here, so both orders are covered.
  std::filesystem::create_hard_link(std::filesystem::u8path(game.file("SOUND.TRE")),
                                    std::filesystem::u8path(game.file("SOUND.OLD")));
  result = game.run_with({"game", "--check"}, "");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("are one and the same file under two"), std::string::npos);
}

// A table named that cannot be read is refused as the conversion refuses it,
// not checked against the table found elsewhere.
TEST(Check, ANamedTableThatCannotBeReadIsRefused) {
  // The archive and its backup are a clean pair, so the status 252 can only come from the table
  // that does not exist.
  for (const char* option : {"--table", "--drum-table"}) {
    SCOPED_TRACE(option);
    GameDir game;
    write_file(game.file("SOUND.TRE"), CONVERTED);
    write_file(game.file("SOUND.OLD"), ORIGINAL);
    const RunResult result = game.run_with({"--check", option, "none.txt", "game"}, "");
    EXPECT_EQ(result.status, 252);
    EXPECT_NE(flat(result.errors).find("the table \"none.txt\" cannot be read: No such file"), std::string::npos)
        << result.errors;
  }
}

#ifndef _WIN32
TEST(Check, WorksWhereNothingMayBeWritten) {
  GameDir game;
  write_file(game.file("SOUND.TRE"), CONVERTED);
  write_file(game.file("SOUND.OLD"), ORIGINAL);
  for (const char* name : {"SOUND.TRE", "SOUND.OLD"}) chmod(game.file(name).c_str(), 0444);
  chmod(game.path().c_str(), 0555);
  RunOptions as_nobody;
  // Permission bits do not hold back root, so without this the test would prove nothing when run
  // as root.
  as_nobody.unprivileged = true;
  RunResult result = game.run_with({"--check", "game"}, "", as_nobody);
  // Gives the owner write permission again, without which the files in the directory could not be
  // deleted when the test cleans up.
  chmod(game.path().c_str(), 0755);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(game.files(), (std::vector<std::string>{"SOUND.OLD", "SOUND.TRE"}));
}
#endif

TEST(Check, RealMusicAfterEachWayOfConverting) {
  if (!samples_present()) GTEST_SKIP() << "no XMI samples at " << SAMPLES;
  const Packed packed = pack_samples();
  GameDir game;
  write_file(game.file("SOUND.TRE"), packed.archive);
  ASSERT_EQ(game.run().status, 2);
  const Bytes by_value = read_file(game.file("SOUND.TRE"));
  // Listed after the conversion, so the backup is included. The comparisons below then show that
  // neither check, nor the second conversion, adds or removes a file.
  const std::vector<std::string> names = game.files();

  RunResult after_default = game.run_with({"--check", "game"}, "");
  EXPECT_EQ(after_default.status, 1);
  const std::string& report = after_default.output;
  // DEMO.XMI's three sequences, and its EVNT length byte 0xC4 taken for a
  // program change.
  for (int sequence = 1; sequence <= 3; ++sequence) {
    size_t block = report.find("Sequence " + std::to_string(sequence) + ":");
    // For a last sequence this finds nothing and gives npos. The length npos - block is then still
    // huge, and substr cuts it to the end of the report. The colon in the search keeps sequence 1
    // apart from 10.
    size_t next = report.find("\nSequence " + std::to_string(sequence + 1) + ":");
    ASSERT_NE(block, std::string::npos) << report;
    EXPECT_NE(report.substr(block, next - block).find("Left as General MIDI"), std::string::npos) << sequence;
  }
  EXPECT_NE(report.find("the EVNT length at offset " + std::to_string(packed.demo + 0x5B) + "\n"), std::string::npos)
      << report;
  EXPECT_EQ(read_file(game.file("SOUND.TRE")), by_value);
  EXPECT_EQ(read_file(game.file("SOUND.OLD")), packed.archive);
  EXPECT_EQ(game.files(), names);

  // SOUND.TRE is already converted at this point and SOUND.OLD holds the original. The six clean
  // sequences expected below are measured against that backup, so the result must be a conversion
  // of the original and not of the music converted before.
  ASSERT_EQ(game.run_with({"--parse-xmi", "game"}, "y").status, 2);
  const Bytes structured = read_file(game.file("SOUND.TRE"));
  RunResult after_parse = game.run_with({"--check", "game"}, "");
  EXPECT_EQ(after_parse.status, 0) << after_parse.output;
  EXPECT_NE(after_parse.output.find("Sequences found: 6, converted cleanly: 6, damaged: 0, left as General MIDI: 0.\n"),
            std::string::npos)
      << after_parse.output;
  EXPECT_EQ(read_file(game.file("SOUND.TRE")), structured);
  EXPECT_EQ(read_file(game.file("SOUND.OLD")), packed.archive);
  EXPECT_EQ(game.files(), names);
}

}  // namespace
