// --export-mid on the built executable: every tune as two standard MIDI
// files, read back by an independent reader (midicsv) and held against
// the XMI events they came from; the game folder only read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "files.h"
#include "game_dir.h"
#include "real_samples.h"
#include "xmi_build.h"
#include "xmi_notes.h"

namespace {

const char MIDICSV[] = "/usr/bin/midicsv";

// The reader is a program of the host: a Windows build under Wine leaves
// the reading to the Linux suite.
bool have_midicsv() {
#ifdef _WIN32
  return false;
#else
  return file_exists(MIDICSV);
#endif
}

// What a standard MIDI file holds, as midicsv reads it.
struct Heard {
  int division = 0;
  std::vector<uint64_t> tempo_ticks;
  std::vector<uint32_t> tempi;
  // (tick, channel, key, velocity) of each note-on, (tick, channel, key)
  // of each note-off, (tick, channel, program) of each program change.
  std::vector<std::tuple<uint64_t, int, int, int>> ons;
  std::vector<std::tuple<uint64_t, int, int>> offs;
  std::vector<std::tuple<uint64_t, int, int>> programs;
  std::vector<std::tuple<uint64_t, int, int>> volumes;  // (tick, channel, value) of each controller 7
  std::vector<std::pair<uint64_t, std::vector<int>>> exclusives;  // (tick, the bytes after F0)
  // Note-offs after a note-on of their key at their tick: right for a note
  // of no length, its own off; for any other, the off comes first.
  int on_before_off = 0;
};

Heard hear(const std::string& path) {
  const RunResult read = run_program(MIDICSV, {path}, ".", "");
  EXPECT_EQ(read.status, 0) << path << ": " << read.errors;
  EXPECT_EQ(read.errors, "") << path;
  Heard heard;
  std::map<std::tuple<uint64_t, int, int>, int> ons_at;  // note-ons seen at a tick, by channel and key
  std::istringstream lines(read.output);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, ',');) {
      fields.push_back(field.substr(field.find_first_not_of(' ')));
    }
    if (fields.size() < 3) continue;
    const uint64_t tick = std::strtoull(fields[1].c_str(), nullptr, 10);
    const std::string& type = fields[2];
    auto number = [&fields](size_t i) { return std::atoi(fields[i].c_str()); };
    if (type == "Header") heard.division = number(5);
    if (type == "Tempo") {
      heard.tempo_ticks.push_back(tick);
      heard.tempi.push_back(static_cast<uint32_t>(number(3)));
    }
    if (type == "Program_c") heard.programs.emplace_back(tick, number(3), number(4));
    if (type == "Control_c" && number(4) == 7) heard.volumes.emplace_back(tick, number(3), number(5));
    if (type == "System_exclusive") {
      std::vector<int> bytes;
      for (size_t i = 4; i < fields.size(); ++i) bytes.push_back(number(i));
      heard.exclusives.emplace_back(tick, bytes);
    }
    if (type == "Note_on_c" && number(5) > 0) {
      heard.ons.emplace_back(tick, number(3), number(4), number(5));
      ++ons_at[{tick, number(3), number(4)}];
    }
    if (type == "Note_off_c" || (type == "Note_on_c" && number(5) == 0)) {
      heard.offs.emplace_back(tick, number(3), number(4));
      if (ons_at[{tick, number(3), number(4)}] > 0) ++heard.on_before_off;
    }
  }
  return heard;
}

// What the XMI's sequence `number` of `archive` says a file must hold, from
// `start` ticks on: its notes, programs and volumes as the driver plays
// them (each controller 7 at 90%).
Heard expected_of(const Bytes& archive, int number, uint64_t start) {
  Heard expected;
  for (const DecodedNote& note : decode_notes(archive)) {
    if (note.sequence != number) continue;
    expected.ons.emplace_back(start + note.onset, note.channel, note.key, note.velocity);
    expected.offs.emplace_back(start + note.onset + note.duration, note.channel, note.key);
    if (note.duration == 0) ++expected.on_before_off;
  }
  for (const DecodedEvent& event : decode_events(archive)) {
    if (event.sequence != number) continue;
    if ((event.status & 0xF0) == 0xC0) expected.programs.emplace_back(start + event.onset, event.status & 0x0F, event.data[0]);
    if ((event.status & 0xF0) == 0xB0 && event.data[0] == 7) {
      expected.volumes.emplace_back(start + event.onset, event.status & 0x0F, event.data[1] * 90 / 100);
    }
  }
  return expected;
}

// What the driver sends an MT-32 before any tune, as the head of every
// exported MT-32 file holds it: the reset, then its system area (reverb
// room, time 3, level 2; partials reserved 3, 4, 3, 4, 3, 4, 3, 4 and 4;
// parts on MIDI 2-10) and default programs at full volume.
void expect_start_up(const Heard& heard) {
  ASSERT_GE(heard.exclusives.size(), 2u);
  EXPECT_EQ(heard.exclusives[0], (std::pair<uint64_t, std::vector<int>>{0, {65, 16, 22, 18, 127, 0, 0, 0, 1, 247}}));
  EXPECT_EQ(heard.exclusives[1],
            (std::pair<uint64_t, std::vector<int>>{
                30, {65, 16, 22, 18, 16, 0, 1, 0, 3, 2, 3, 4, 3, 4, 3, 4, 3, 4, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 29, 247}}));
  const int defaults[] = {68, 48, 95, 78, 41, 3, 110, 122};
  ASSERT_GE(heard.programs.size(), 8u);
  for (int part = 0; part < 8; ++part) {
    EXPECT_EQ(heard.programs[static_cast<size_t>(part)], std::make_tuple(uint64_t{30}, part + 1, defaults[part]));
    EXPECT_EQ(heard.volumes[static_cast<size_t>(part)], std::make_tuple(uint64_t{30}, part + 1, 127));
  }
}

// The file's heard events without the MT-32's start-up.
Heard without_start_up(Heard heard) {
  heard.programs.erase(heard.programs.begin(), heard.programs.begin() + 8);
  heard.volumes.erase(heard.volumes.begin(), heard.volumes.begin() + 8);
  return heard;
}

template <typename T>
std::vector<T> sorted(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values;
}

std::map<std::string, Bytes> contents(const std::string& dir) {
  std::map<std::string, Bytes> files;
  for (const std::string& name : list_dir(dir)) files[name] = read_file(dir + "/" + name);
  return files;
}

struct Music {
  const char* name;
  Bytes archive;
};

std::vector<Music> music_to_export() {
  std::vector<Music> music = {{"the sample game", read_file(std::string(HALVMT32_SOURCE_DIR) + "/sample/HALVORIX/SOUND.TRE")}};
  if (samples_present()) music.push_back({"DEMO.XMI, SPKRDEMO.XMI and the minimal files", pack_samples().archive});
  return music;
}

// Each tune's two files hold its notes (tick, channel, key, velocity,
// length) and programs as the XMI has them: the General MIDI file as the
// original, the MT-32 file as --parse-xmi converts it; every file at the
// game's fixed speed, a note-off before a note-on of its key at one tick.
TEST(ExportMid, EveryTuneAsTheXmiHasIt) {
  if (!have_midicsv()) GTEST_SKIP() << "midicsv is not installed (apt-get install midicsv), or this is Windows";
  if (!samples_present()) std::printf("../shared/xmi-samples is absent: only the sample game is exported\n");
  for (const Music& music : music_to_export()) {
    SCOPED_TRACE(music.name);
    GameDir game;
    write_file(game.file("SOUND.TRE"), music.archive);
    const std::map<std::string, Bytes> before = contents(game.path());
    const RunResult exported = game.run_with({"--export-mid", "heard", "game"}, "");
    ASSERT_EQ(exported.status, 0) << exported.output << exported.errors;
    EXPECT_EQ(contents(game.path()), before);

    GameDir converted;
    write_file(converted.file("SOUND.TRE"), music.archive);
    ASSERT_EQ(converted.run_with({"--parse-xmi", "--yes", "game"}, "").status, 2);
    const Bytes mt32 = read_file(converted.file("SOUND.TRE"));

    const std::vector<std::string> names = sorted(list_dir(game.cwd.path + "/heard"));
    const int tunes = static_cast<int>(names.size() / 2);
    ASSERT_GT(tunes, 0);
    EXPECT_NE(exported.output.find("Tunes exported: " + std::to_string(tunes) + ", two files each, in \"heard\".\n"),
              std::string::npos)
        << exported.output;
    int notes = 0;
    for (int number = 1; number <= tunes; ++number) {
      const std::string& gm_name = names[static_cast<size_t>(2 * number - 2)];
      const std::string& mt32_name = names[static_cast<size_t>(2 * number - 1)];
      SCOPED_TRACE(gm_name);
      ASSERT_EQ(gm_name.substr(gm_name.size() - 7), "-gm.mid");
      ASSERT_EQ(mt32_name, gm_name.substr(0, gm_name.size() - 7) + "-mt32.mid");
      for (const bool for_mt32 : {false, true}) {
        SCOPED_TRACE(for_mt32 ? mt32_name : gm_name);
        Heard heard = hear(game.cwd.path + "/heard/" + (for_mt32 ? mt32_name : gm_name));
        if (for_mt32) {
          expect_start_up(heard);
          heard = without_start_up(heard);
        }
        const Heard expected = expected_of(for_mt32 ? mt32 : music.archive, number, for_mt32 ? 36 : 0);
        EXPECT_EQ(heard.division, 60);
        EXPECT_EQ(heard.tempo_ticks, std::vector<uint64_t>{0});
        EXPECT_EQ(heard.tempi, std::vector<uint32_t>{500000});
        EXPECT_EQ(sorted(heard.ons), sorted(expected.ons));
        EXPECT_EQ(sorted(heard.offs), sorted(expected.offs));
        EXPECT_EQ(heard.programs, expected.programs);
        EXPECT_EQ(heard.volumes, expected.volumes);
        EXPECT_EQ(heard.on_before_off, expected.on_before_off);
        notes += static_cast<int>(heard.ons.size());
      }
    }
    EXPECT_GT(notes, 0);
  }
}

const Bytes TUNE = xdir(1) + cat_xmid(form_xmid(evnt(binary(
                                 "\xC3\x05\xFF\x51\x03\x0F\x42\x40\x93\x3C\x40\x0A\x0A\x93\x3C\x40\x05\xFF\x2F\x00"))));

// A note that ends on the tick where the same key strikes again: the
// note-off first. The tempo event of the EVNT is not played.
TEST(ExportMid, OneTickOneKeyAndNoTempoOfTheTune) {
  if (!have_midicsv()) GTEST_SKIP() << "midicsv is not installed (apt-get install midicsv), or this is Windows";
  GameDir game;
  write_file(game.file("SOUND.TRE"), TUNE);
  ASSERT_EQ(game.run_with({"--export-mid", "heard", "game"}, "").status, 0);
  const RunResult csv = run_program(MIDICSV, {game.cwd.path + "/heard/01-1-gm.mid"}, ".", "");
  EXPECT_EQ(csv.output,
            "0, 0, Header, 0, 1, 60\n"
            "1, 0, Start_track\n"
            "1, 0, Tempo, 500000\n"
            "1, 0, Program_c, 3, 5\n"
            "1, 0, Note_on_c, 3, 60, 64\n"
            "1, 10, Note_off_c, 3, 60, 64\n"
            "1, 10, Note_on_c, 3, 60, 64\n"
            "1, 15, Note_off_c, 3, 60, 64\n"
            "1, 15, End_track\n"
            "0, 0, End_of_file\n");
}

// A text event longer than any block read or written comes out whole, in
// both files, with the note after it in its place.
TEST(ExportMid, ATextLongerThanAnyBlockComesOutWhole) {
  if (!have_midicsv()) GTEST_SKIP() << "midicsv is not installed (apt-get install midicsv), or this is Windows";
  const size_t length = 0x4A000;  // 296 KiB
  std::string events = binary("\xFF\x01\x92\xC0\x00");  // a text of that length: 0x12 << 14 | 0x40 << 7
  events += std::string(length, 'a');
  events += binary("\x93\x3C\x40\x0A\xFF\x2F\x00");
  GameDir game;
  write_file(game.file("SOUND.TRE"), xdir(1) + cat_xmid(form_xmid(evnt(events))));
  const RunResult result = game.run_with({"--export-mid", "heard", "game"}, "");
  ASSERT_EQ(result.status, 0) << result.errors;
  for (const char* name : {"01-1-gm.mid", "01-1-mt32.mid"}) {
    SCOPED_TRACE(name);
    const RunResult csv = run_program(MIDICSV, {game.cwd.path + "/heard/" + name}, ".", "");
    EXPECT_EQ(csv.status, 0) << csv.errors;
    EXPECT_NE(csv.output.find(", Text_t, \"" + std::string(length, 'a') + "\"\n"), std::string::npos);
    EXPECT_EQ(hear(game.cwd.path + "/heard/" + name).ons.size(), 1u);
  }
}

// The game folder is only read; a file of the same name in the folder is
// replaced whole, nothing else there is touched, and no music is no file.
TEST(ExportMid, OnlyItsOwnFilesWritten) {
  GameDir game;
  write_file(game.file("SOUND.TRE"), TUNE);
  make_dir(game.cwd.path + "/heard");
  write_file(game.cwd.path + "/heard/01-1-gm.mid", std::string(5000, 'x'));
  write_file(game.cwd.path + "/heard/notes.txt", "mine");
  const RunResult first = game.run_with({"--export-mid", "heard", "game"}, "");
  ASSERT_EQ(first.status, 0) << first.errors;
  const std::map<std::string, Bytes> once = contents(game.cwd.path + "/heard");
  EXPECT_EQ(once.size(), 3u);
  EXPECT_EQ(once.at("notes.txt"), raw("mine"));
  EXPECT_EQ(Bytes(once.at("01-1-gm.mid").begin(), once.at("01-1-gm.mid").begin() + 4), raw("MThd"));
  EXPECT_LT(once.at("01-1-gm.mid").size(), 100u);
  EXPECT_EQ(read_file(game.file("SOUND.TRE")), TUNE);
  EXPECT_EQ(game.files(), std::vector<std::string>{"SOUND.TRE"});
  ASSERT_EQ(game.run_with({"--export-mid", "heard", "game"}, "").status, 0);
  EXPECT_EQ(contents(game.cwd.path + "/heard"), once);

  GameDir silent;
  write_file(silent.file("SOUND.TRE"), "no music at all");
  const RunResult none = silent.run_with({"--export-mid", "heard", "game"}, "");
  EXPECT_EQ(none.status, 3);
  EXPECT_NE(flat(none.errors).find("holds no XMI music: it is empty or holds no XMI data, so there is nothing to "
                                   "export; nothing was written."),
            std::string::npos)
      << none.errors;
  EXPECT_FALSE(file_exists(silent.cwd.path + "/heard"));
}

// The original is read: SOUND.OLD where it is the backup of SOUND.TRE,
// else SOUND.TRE as it is, with a word.
TEST(ExportMid, ReadsTheOriginal) {
  GameDir fresh;
  write_file(fresh.file("SOUND.TRE"), TUNE);
  ASSERT_EQ(fresh.run_with({"--export-mid", "heard", "game"}, "").status, 0);
  const Bytes heard = read_file(fresh.cwd.path + "/heard/01-1-gm.mid");

  GameDir converted;
  write_file(converted.file("SOUND.TRE"), TUNE);
  ASSERT_EQ(converted.run_with({"--parse-xmi", "--yes", "game"}, "").status, 2);
  const Bytes conversion = read_file(converted.file("SOUND.TRE"));
  const RunResult after = converted.run_with({"--export-mid", "heard", "game"}, "");
  EXPECT_EQ(after.status, 0) << after.errors;
  EXPECT_EQ(read_file(converted.cwd.path + "/heard/01-1-gm.mid"), heard);
  EXPECT_EQ(read_file(converted.file("SOUND.TRE")), conversion);
  EXPECT_EQ(read_file(converted.file("SOUND.OLD")), TUNE);

  GameDir other;
  write_file(other.file("SOUND.TRE"), TUNE);
  write_file(other.file("SOUND.OLD"), "an old copy of something else");
  const RunResult as_is = other.run_with({"--export-mid", "heard", "game"}, "");
  EXPECT_EQ(as_is.status, 0) << as_is.errors;
  EXPECT_NE(as_is.errors.find("is not the backup of"), std::string::npos) << as_is.errors;
  EXPECT_EQ(read_file(other.cwd.path + "/heard/01-1-gm.mid"), heard);
}

// A file whose tunes address an MT-32 is exported as it is, twice (the
// MT-32's file after its start-up), and --check names the files of each
// tune.
TEST(ExportMid, MusicForAnMt32AndTheNamesInCheck) {
  const std::string sysex = binary("\xF0\x09\x41\x10\x16\x12\x10\x00\x01\x00\xF7");
  const Bytes for_mt32 = xdir(1) + cat_xmid(form_xmid(evnt(sysex + binary("\xC3\x05\x93\x3C\x40\x0A\xFF\x2F\x00"))));
  GameDir game;
  write_file(game.file("SOUND.TRE"), TUNE + for_mt32);
  const RunResult exported = game.run_with({"--export-mid", "heard", "game"}, "");
  ASSERT_EQ(exported.status, 0) << exported.errors;
  EXPECT_NE(exported.output.find("XMI file 2 addresses an MT-32 already"), std::string::npos) << exported.output;
  if (have_midicsv()) {
    const Heard gm = hear(game.cwd.path + "/heard/02-1-gm.mid");
    Heard mt32 = hear(game.cwd.path + "/heard/02-1-mt32.mid");
    expect_start_up(mt32);
    mt32 = without_start_up(mt32);
    EXPECT_EQ(mt32.programs, (std::vector<std::tuple<uint64_t, int, int>>{{36, 3, 5}}));
    EXPECT_EQ(gm.programs, (std::vector<std::tuple<uint64_t, int, int>>{{0, 3, 5}}));
    EXPECT_EQ(mt32.ons, (std::vector<std::tuple<uint64_t, int, int, int>>{{36, 3, 60, 64}}));
  }
  EXPECT_NE(read_file(game.cwd.path + "/heard/01-1-gm.mid"), read_file(game.cwd.path + "/heard/01-1-mt32.mid"));
  const RunResult check = game.run_with({"--check", "game"}, "");
  EXPECT_NE(check.output.find("  0:00, XMI file 2, tune 1\n"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("--export-mid names each tune's files by its XMI file and its place there, from\n"
                              "01-1-gm.mid to 02-1-mt32.mid.\n"),
            std::string::npos)
      << check.output;
}

// A plain listing of the files keeps the archive's order: the numbers are
// padded to the width of the largest, of the XMI files (two digits at the
// least) and of the tunes within one.
TEST(ExportMid, NamesKeepTheArchiveOrder) {
  const Bytes one = xdir(1) + cat_xmid(form_xmid(evnt(binary("\xC3\x05\x93\x3C\x40\x0A\xFF\x2F\x00"))));
  Bytes many;
  for (int file = 0; file < 120; ++file) many = many + one;
  Bytes ten_tunes;
  for (int tune = 0; tune < 10; ++tune) ten_tunes = ten_tunes + form_xmid(evnt(binary("\x93\x3C\x40\x0A\xFF\x2F\x00")));
  const Bytes tens = xdir(10) + cat_xmid(ten_tunes);
  const struct {
    const char* why;
    Bytes archive;
    std::string first, tenth, last;
  } cases[] = {
      {"120 XMI files", many, "001-1-gm.mid", "010-1-gm.mid", "120-1-mt32.mid"},
      {"one XMI file of ten tunes", tens, "01-01-gm.mid", "01-10-gm.mid", "01-10-mt32.mid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    GameDir game;
    write_file(game.file("SOUND.TRE"), c.archive);
    ASSERT_EQ(game.run_with({"--export-mid", "heard", "game"}, "").status, 0);
    const std::vector<std::string> names = sorted(list_dir(game.cwd.path + "/heard"));
    ASSERT_GE(names.size(), 20u);
    EXPECT_EQ(names.front(), c.first);
    EXPECT_EQ(names[18], c.tenth);
    EXPECT_EQ(names.back(), c.last);
    // Sorted as text, the files come in the archive's order.
    std::vector<std::string> in_order = names;
    std::stable_sort(in_order.begin(), in_order.end(), [](const std::string& a, const std::string& b) {
      return std::stoi(a) != std::stoi(b) ? std::stoi(a) < std::stoi(b)
                                          : std::stoi(a.substr(a.find('-') + 1)) < std::stoi(b.substr(b.find('-') + 1));
    });
    EXPECT_EQ(in_order, names);
  }
}

// The listing gives each tune's name, where a text or track name event of
// it holds one, and its length: to the end of its last sound, m:ss at the
// driver's 120 ticks a second.
TEST(ExportMid, EachTuneNamedAndTimed) {
  const struct {
    const char* why;
    std::string events;
    std::string named;  // the listing's, after the file's name, and --check's
  } cases[] = {
      {"a text, notes, the longest last",
       binary("\xFF\x01\x06" "Forest\x93\x3C\x40\x78\x78\x93\x3E\x40\x83\x60\xFF\x2F\x00"), "\"Forest\", 0:05"},
      {"a track name, and a rest at the end", binary("\xFF\x03\x05Night\x93\x3C\x40\x3C\x7F\x7F\x7F\x7F\xFF\x2F\x00"),
       "\"Night\", 0:04"},
      {"no name", binary("\x93\x3C\x40\x3C\xFF\x2F\x00"), "0:01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    GameDir game;
    write_file(game.file("SOUND.TRE"), xdir(1) + cat_xmid(form_xmid(evnt(c.events))));
    const RunResult exported = game.run_with({"--export-mid", "heard", "game"}, "");
    ASSERT_EQ(exported.status, 0) << exported.errors;
    EXPECT_NE(exported.output.find(join_path("heard", "01-1-gm.mid") + ": " + c.named + ", "), std::string::npos)
        << exported.output;
    const RunResult check = game.run_with({"--check", "game"}, "");
    EXPECT_NE(check.output.find("  " + c.named + ", XMI file 1, tune 1\n"), std::string::npos) << check.output;
  }
}

#ifndef _WIN32
// In a folder that others may write, a link planted at an export name is
// not followed: the file it leads to stays as it is, and the link too;
// links planted at our temporary names are removed, never written through.
TEST(ExportMid, LinksPlantedInTheFolderAreNotFollowed) {
  GameDir game;
  write_file(game.file("SOUND.TRE"), TUNE);
  const std::string folder = game.cwd.path + "/heard", victim = game.cwd.path + "/mine.txt";
  make_dir(folder);
  write_file(victim, "the player's own file");
  std::filesystem::create_symlink(victim, folder + "/01-1-gm.mid");
  for (int n = 0; n < 4; ++n) {
    for (const int pid : {1, 2, 3}) {
      std::filesystem::create_symlink(victim, folder + "/.halvmt32-new-" + std::to_string(pid) + "-" + std::to_string(n));
    }
  }
  const RunResult exported = game.run_with({"--export-mid", "heard", "game"}, "");
  EXPECT_EQ(exported.status, 1);
  EXPECT_NE(flat(exported.errors).find("\"heard/01-1-gm.mid\" is a link, which is not followed"), std::string::npos)
      << exported.errors;
  EXPECT_EQ(text_of(victim), "the player's own file");
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "/01-1-gm.mid"));
  EXPECT_EQ(sorted(list_dir(folder)), (std::vector<std::string>{"01-1-gm.mid", "01-1-mt32.mid"}));
}
#endif

}  // namespace
