// The ways a run could lose or half-write the game's music, each shown on
// the built executable: two names of one file, a backup that is not the
// original, leftovers of killed runs, a close that fails, a log that
// cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "backup_guard.h"
#include "files.h"
#include "foreign_bytes.h"
#include "game_dir.h"
#include "message.h"
#include "reference_rule.h"
#include "xmi_build.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// One sequence: a program change and a note, so that a conversion shows.
const std::string ARCHIVE = binary("FORM\x00\x00\x00\x0EXDIRINFO\x00\x01\xC3\x05\x93\x3C\x40\x10\xFF\x2F\x00");
const std::string CONVERTED = binary("FORM\x00\x00\x00\x0EXDIRINFO\x00\x01\xC8\x05\x98\x3C\x40\x10\xFF\x2F\x00");

const std::string PROMPT_END = "\nIs this undersood? (Y/N) ";
const std::string SKIPPING = "\nBackup already created... skipping";

std::string after_prompt(const RunResult& result) {
  size_t at = result.output.find(PROMPT_END);
  return at == std::string::npos ? result.output : result.output.substr(at + PROMPT_END.size());
}

const std::string GAME_TRE = join_path("game", "SOUND.TRE");
const std::string GAME_OLD = join_path("game", "SOUND.OLD");

TEST(Guards, OneFileUnderBothNamesIsNeverConverted) {
  struct LinkCase {
    const char* why;
    const char* real;  // the name that holds the file
    const char* link;  // the other name
    bool symbolic;
  };
  const LinkCase cases[] = {
      {"SOUND.OLD a hard link to SOUND.TRE", "SOUND.TRE", "SOUND.OLD", false},
      {"lower-case sound.old a hard link to SOUND.TRE", "SOUND.TRE", "sound.old", false},
      {"SOUND.OLD a symbolic link to SOUND.TRE", "SOUND.TRE", "SOUND.OLD", true},
      {"SOUND.TRE a symbolic link to SOUND.OLD", "SOUND.OLD", "SOUND.TRE", true},
      {"lower-case sound.old a symbolic link to SOUND.TRE", "SOUND.TRE", "sound.old", true},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.why);
#ifdef _WIN32
    if (c.symbolic) continue;  // symbolic links need a privilege on Windows
#endif
    GameDir game;
    write_file(game.file(c.real), ARCHIVE);
    if (c.symbolic) {
      fs::create_symlink(c.real, fs::u8path(game.file(c.link)));
    } else {
      fs::create_hard_link(fs::u8path(game.file(c.real)), fs::u8path(game.file(c.link)));
    }
    const std::vector<std::string> names = game.files();
    RunResult result = game.run();
    const bool archive_is_link = c.symbolic && std::string(c.link) == "SOUND.TRE";
    // The 1993 transcript on standard output, the refusal on standard error.
    EXPECT_EQ(after_prompt(result), SKIPPING);
    EXPECT_EQ(other_words(result.errors),
              wrapped("\n\"" + GAME_OLD + "\" and \"" + GAME_TRE +
                      "\" are one and the same file under two names. Converting it would overwrite the original "
                      "music while reading it, so nothing was changed.\n" +
                      (archive_is_link ? "SOUND.TRE is a link to SOUND.OLD: delete the link SOUND.TRE (not "
                                         "SOUND.OLD), put a copy of SOUND.OLD in its place and run HALVMT32 again.\n"
                                       : "Delete the second name, SOUND.OLD (SOUND.TRE keeps the music), and run "
                                         "HALVMT32 again: it then makes a real backup.\n")));
    EXPECT_EQ(result.status, 250);
    EXPECT_EQ(text_of(game.file(c.real)), ARCHIVE);
    EXPECT_EQ(game.files(), names);
  }
}

// A SOUND.OLD that is not the original of SOUND.TRE (another length, or a
// byte that no conversion writes: an empty or cut-off leftover, an old
// backup beside a patched game) is never converted over it. Restoring it is
// advised only where it holds XMI music, and so can be the original.
TEST(Guards, BackupThatIsNotTheOriginal) {
  const Bytes tune = xdir(1) + cat_xmid(form_xmid(evnt(std::string("\x90\x3C\x40\x10\xFF\x2F\x00", 7))));
  const std::string music(tune.begin(), tune.end());
  std::string patched = music;
  patched[patched.size() - 5] = '\x41';  // a velocity
#ifdef _WIN32
  const std::string copy = "COPY game\\SOUND.OLD game\\SOUND.TRE";
#else
  const std::string copy = "cp game/SOUND.OLD game/SOUND.TRE";
#endif
  const std::string restore =
      "Either:\n"
      "- SOUND.OLD is the original and SOUND.TRE was damaged: put it back by typing\n"
      "  " + copy + "\n"
      "  (--restore leaves a SOUND.TRE that holds music as it is); or\n"
      "- the game was patched or installed anew: move SOUND.OLD out of the game\n"
      "  directory, so that the current SOUND.TRE is backed up, and run HALVMT32 again.\n";
  const std::string restore_command = "\"" + GAME_TRE +
                                      "\" holds no XMI music: it is empty or holds no XMI data.\n"
                                      "You can put the original music back by typing\n  halvmt32 --restore game\n";
  const std::string move_away =
      "SOUND.OLD holds no XMI music, so it is no backup of the game's music: move SOUND.OLD out of the game "
      "directory, so that the current SOUND.TRE is backed up, and run HALVMT32 again.\n";
  auto other_length = [](const std::string& backup, const std::string& archive) {
    return "\nThe backup \"" + GAME_OLD + "\" holds " + std::to_string(backup.size()) + " bytes, but \"" + GAME_TRE +
           "\" holds " + std::to_string(archive.size()) +
           ". A conversion keeps the length, so this SOUND.TRE is not a conversion of this SOUND.OLD, and nothing "
           "was changed.\n";
  };
  const std::string differ = "\nThe backup \"" + GAME_OLD + "\" and \"" + GAME_TRE + "\" differ at offset " +
                             std::to_string(patched.size() - 5) +
                             ", in a byte that no conversion writes: this SOUND.TRE is not a conversion of this "
                             "SOUND.OLD, and nothing was changed.\n";
  struct NotOriginal {
    const char* why;
    std::string backup, archive, told;
  };
  const NotOriginal cases[] = {
      {"an empty leftover", "", ARCHIVE, other_length("", ARCHIVE) + move_away},
      {"a cut-off leftover", ARCHIVE.substr(0, 9), ARCHIVE, other_length(ARCHIVE.substr(0, 9), ARCHIVE) + move_away},
      {"no music, longer", ARCHIVE + "patch 1.1", ARCHIVE, other_length(ARCHIVE + "patch 1.1", ARCHIVE) + move_away},
      {"music, longer", music + "patch 1.1", music, other_length(music + "patch 1.1", music) + restore},
      {"music, the same length, a patched velocity", music, patched, differ + restore},
      {"music, and SOUND.TRE emptied", music, "", other_length(music, "") + restore_command},
  };
  for (const NotOriginal& c : cases) {
    SCOPED_TRACE(c.why);
    GameDir game;
    write_file(game.file("SOUND.TRE"), c.archive);
    write_file(game.file("SOUND.OLD"), c.backup);
    RunResult result = game.run();
    EXPECT_EQ(after_prompt(result), SKIPPING);
    EXPECT_EQ(other_words(result.errors), wrapped(c.told));
    EXPECT_EQ(result.status, 250);
    EXPECT_EQ(text_of(game.file("SOUND.TRE")), c.archive);
    EXPECT_EQ(text_of(game.file("SOUND.OLD")), c.backup);
    EXPECT_EQ(game.files(), (std::vector<std::string>{"SOUND.OLD", "SOUND.TRE"}));
  }
}

// A table edited between runs makes a SOUND.TRE whose programs no longer
// match SOUND.OLD's: still a conversion of it, so converting again is right,
// and the run says where the old file differed; --check says so too.
TEST(Guards, TableEditedBetweenRunsConvertsAgain) {
  const Bytes tune = xdir(1) + cat_xmid(form_xmid(evnt(std::string("\xC3\x05\x93\x3C\x40\x10\xE3\x00\x50\xB3\x0A\x20\xFF\x2F\x00", 15))));
  std::string edited = identity_table_text();
  edited.replace(edited.find("\n6\r\n") + 1, 1, "9");  // GM program 6 now plays MT-32 preset 9
  for (const char* way : {"", "--parse-xmi"}) {
    SCOPED_TRACE(*way != '\0' ? way : "default");
    GameDir game;
    write_file(game.file("SOUND.TRE"), tune);
    auto run = [&] { return *way != '\0' ? game.run_with({way, "game"}, "y") : game.run(); };
    ASSERT_EQ(run().status, 2);
    const Bytes first = read_file(game.file("SOUND.TRE"));
    write_file(game.table(), edited);
    const std::string word = "differs from the conversion that --parse-xmi makes now, with the tables it finds, "
                             "in 1 byte that a conversion writes, the first at offset 55:";
    if (*way != '\0') {
      const RunResult check = game.run_with({"--check", "game"}, "");
      EXPECT_EQ(check.status, 0) << check.output;
      EXPECT_NE(flat(check.output).find(word), std::string::npos) << check.output;
    }
    RunResult again = run();
    EXPECT_EQ(again.status, 2) << again.output;
    EXPECT_NE(again.errors.find("differed from this conversion of SOUND.OLD in 1\nbyte that a conversion writes, "
                                "the first at offset 55: taken for an earlier\nconversion"),
              std::string::npos)
        << again.errors;
    const Bytes second = read_file(game.file("SOUND.TRE"));
    EXPECT_NE(second, first);
    EXPECT_EQ(read_file(game.file("SOUND.OLD")), tune);
    // Converted again with the same table: nothing to say.
    EXPECT_EQ(run().errors.find("differed"), std::string::npos);
    if (*way != '\0') {
      const RunResult check = game.run_with({"--check", "game"}, "");
      EXPECT_EQ(check.status, 0) << check.output;
      EXPECT_EQ(check.output.find("differs from the conversion"), std::string::npos) << check.output;
    }
  }
}

#ifndef _WIN32

// One file under both names, and a stat that fails at any of its points
// (the system cannot say, a network file system): the run is refused, or
// goes through without harm, but never loses the one copy of the music.
TEST(Guards, FailedStatAtAnyPointLosesNothing) {
  struct LinkSetup {
    const char* why;
    const char* real;
    const char* link;
  };
  const LinkSetup setups[] = {{"SOUND.TRE a symbolic link to SOUND.OLD", "SOUND.OLD", "SOUND.TRE"},
                              {"SOUND.OLD a symbolic link to SOUND.TRE", "SOUND.TRE", "SOUND.OLD"}};
  for (const LinkSetup& setup : setups) {
    for (const char* call : {"stat", "lstat", "fstat"}) {
      for (int at = 1; at <= 12; ++at) {
        SCOPED_TRACE(std::string(setup.why) + ", " + call + " number " + std::to_string(at));
        GameDir game;
        write_file(game.file(setup.real), ARCHIVE);
        fs::create_symlink(setup.real, fs::u8path(game.file(setup.link)));
        RunOptions failing;
        failing.fail_call = call;
        failing.fail_at = at;
        RunResult result = game.run("y", failing);
        EXPECT_NE(result.status, 2) << result.output;
        EXPECT_EQ(text_of(game.file(setup.real)), ARCHIVE);
        EXPECT_TRUE(fs::is_symlink(fs::u8path(game.file(setup.link))));
        EXPECT_EQ(game.files(), (std::vector<std::string>{"SOUND.OLD", "SOUND.TRE"}));
      }
    }
  }
}

// A conversion of ARCHIVE in `game` whose close of the file with `path`
// in its name fails.
RunResult convert_with_failing_close(const GameDir& game, const char* path) {
  write_file(game.file("SOUND.TRE"), ARCHIVE);
  RunOptions failing;
  failing.fail_call = "fclose";
  failing.fail_path = path;
  return game.run("y", failing);
}

// The new SOUND.TRE is in place: a close of SOUND.OLD, which was only read,
// that fails is a warning, and the run is complete.
TEST(Guards, FailedCloseOfTheBackupIsAWarning) {
  GameDir game;
  RunResult result = convert_with_failing_close(game, "/SOUND.OLD");
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.output.find("Completed!"), std::string::npos);
  EXPECT_EQ(other_words(result.errors), "halvmt32: warning: \"" + GAME_OLD + "\" did not close cleanly: Input/output error.\n");
  EXPECT_EQ(text_of(game.file("SOUND.TRE")), CONVERTED);
}

// A file size limit (ulimit -f) below the archive's size ends the run as a
// full disk does, with the old SOUND.TRE in place.
TEST(Guards, FileSizeLimitIsAFullDisk) {
  const Bytes tune = xdir(1) + cat_xmid(form_xmid(evnt(binary("\xC3\x05\x93\x3C\x40\x10\xFF\x2F\x00"))));
  const std::string large = std::string(tune.begin(), tune.end()) + std::string(200000, '\x10');
  for (const char* way : {"", "--parse-xmi"}) {
    SCOPED_TRACE(*way != '\0' ? way : "default");
    GameDir game;
    write_file(game.file("SOUND.TRE"), large);
    write_file(game.file("SOUND.OLD"), large);
    RunOptions limited;
    limited.file_size_limit = 100000;
    RunResult result = *way != '\0' ? game.run_with({way, "game"}, "y", limited) : game.run("y", limited);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.errors.find("\nError: could not write \"" + GAME_TRE + "\": File too large.\n"), std::string::npos)
        << result.errors;
    EXPECT_EQ(text_of(game.file("SOUND.TRE")), large);
    EXPECT_EQ(game.files(), (std::vector<std::string>{"SOUND.OLD", "SOUND.TRE"}));
  }
}

// A FIFO, a folder or a file that may not be read under either name: the
// 1993 text stands, and standard error says what is there.
TEST(Guards, NamesThatAreNoReadableFiles) {
  enum Kind { FIFO, FOLDER, MODE_000 };
  struct NameCase {
    const char* why;
    const char* name;
    Kind kind;
    int status;
    std::string reason;
  };
  const NameCase cases[] = {
      {"SOUND.TRE a FIFO", "SOUND.TRE", FIFO, 254, "not a regular file"},
      {"SOUND.TRE a folder", "SOUND.TRE", FOLDER, 254, "Is a directory"},
      {"SOUND.TRE unreadable", "SOUND.TRE", MODE_000, 254, "Permission denied"},
      {"SOUND.OLD a FIFO", "SOUND.OLD", FIFO, 251, "not a regular file"},
      {"SOUND.OLD a folder", "SOUND.OLD", FOLDER, 251, "Is a directory"},
      {"SOUND.OLD unreadable", "SOUND.OLD", MODE_000, 251, "Permission denied"},
  };
  RunOptions as_nobody;
  as_nobody.unprivileged = true;
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.why);
    GameDir game;
    const std::string path = game.file(c.name);
    if (std::string(c.name) == "SOUND.OLD") write_file(game.file("SOUND.TRE"), ARCHIVE);
    if (c.kind == FIFO) {
      ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
    }
    if (c.kind == FOLDER) make_dir(path);
    if (c.kind == MODE_000) {
      write_file(path, ARCHIVE);
      chmod(path.c_str(), 0);
    }
    chmod(game.path().c_str(), 0777);
    const std::vector<std::string> names = game.files();
    RunResult result = game.run("y", as_nobody);
    EXPECT_EQ(result.status, c.status);
    const std::string shown = join_path("game", c.name);
    const std::string there = c.status == 251 ? "is there but " : "";
    EXPECT_NE(result.errors.find("\"" + shown + "\" " + there + "cannot be read: " + c.reason + "."), std::string::npos)
        << result.errors;
    if (c.status == 254) {
      EXPECT_EQ(result.output.substr(result.output.size() - 20), "\nNo such file exists");
    } else {
      EXPECT_EQ(text_of(game.file("SOUND.TRE")), ARCHIVE);
    }
    EXPECT_EQ(game.files(), names);
  }
}

// Where a link leads SOUND.TRE into another folder, the new file is written
// there: that folder is locked and cleaned of what killed runs left too.
TEST(Guards, LinkedArchiveFolderIsCleanedToo) {
  GameDir game;
  const std::string elsewhere = game.cwd.path + "/elsewhere";
  make_dir(elsewhere);
  write_file(elsewhere + "/MUSIC.DAT", ARCHIVE);
  fs::create_symlink(elsewhere + "/MUSIC.DAT", game.file("SOUND.TRE"));
  write_file(elsewhere + "/.halvmt32-new-Ab3dE9", "half a file");
  write_file(game.file(".halvmt32-new-X1y2Z3"), "half a file");
  RunResult result = game.run();
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(text_of(elsewhere + "/MUSIC.DAT"), CONVERTED);
  EXPECT_EQ(list_dir(elsewhere), std::vector<std::string>{"MUSIC.DAT"});
  EXPECT_EQ(game.files(), (std::vector<std::string>{"SOUND.OLD", "SOUND.TRE"}));
}

#endif

// The guard on two files of these bytes, as SOUND.OLD and SOUND.TRE.
BackupPair pair_of_files(const ScratchDir& dir, const Bytes& old_bytes, const Bytes& new_bytes) {
  write_file(dir.path + "/old", old_bytes);
  write_file(dir.path + "/new", new_bytes);
  std::FILE* old_file = std::fopen((dir.path + "/old").c_str(), "rb");
  std::FILE* new_file = std::fopen((dir.path + "/new").c_str(), "rb");
  BackupPair pair;
  if (old_file != nullptr && new_file != nullptr) {
    pair = pair_backup(old_file, new_file);
  } else {
    ADD_FAILURE() << "the pair did not open";
  }
  if (old_file != nullptr) std::fclose(old_file);
  if (new_file != nullptr) std::fclose(new_file);
  return pair;
}

// The guard against the rule byte by byte.
TEST(Guards, AByteThatNoConversionWritesIsFoundWhereverItStands) {
  std::mt19937 random(21);
  std::uniform_int_distribution<int> byte(0, 255), percent(0, 99);
  ScratchDir dir;
  for (int round = 0; round < 600; ++round) {
    SCOPED_TRACE(round);
    Bytes old_bytes(1 + random() % 300);
    for (uint8_t& b : old_bytes) {
      const int r = percent(random);
      // Status bytes, pan's controller number, and the rhythm channel's key
      // events (note off, note on, key pressure) among the data bytes.
      const int rhythm_key = 0x89 + 0x10 * (byte(random) % 3);
      const int data = byte(random) & 0x7F;
      b = static_cast<uint8_t>(r < 30 ? 0x80 + byte(random) % 0x70 : r < 35 ? 10 : r < 40 ? rhythm_key : data);
    }
    Bytes new_bytes = old_bytes;
    for (int changes = percent(random) % 12; changes > 0; --changes) {
      new_bytes[random() % new_bytes.size()] = static_cast<uint8_t>(byte(random));
    }
    size_t expected = new_bytes.size();
    bool differs = false;
    for (size_t i = 0; i < new_bytes.size() && expected == new_bytes.size(); ++i) {
      differs = differs || old_bytes[i] != new_bytes[i];
      if (old_bytes[i] != new_bytes[i] && !written_by_a_conversion(old_bytes.data(), new_bytes.data(), i)) expected = i;
    }
    const BackupPair pair = pair_of_files(dir, old_bytes, new_bytes);
    if (expected < new_bytes.size()) {
      ASSERT_EQ(pair.pairing, Pairing::NOT_A_CONVERSION);
      ASSERT_EQ(pair.foreign_offset, expected);
    } else {
      ASSERT_EQ(pair.pairing, differs ? Pairing::CONVERSION : Pairing::IDENTICAL);
    }
  }
}

// SOUND.OLD is read 64 KiB at a time: what a changed byte may be follows
// from the bytes before it, on the other side of a piece's end too, and the
// first foreign byte is the one found.
TEST(Guards, TheBytesBeforeAChangeCountAcrossEveryStretch) {
  struct Case {
    const char* what;
    std::vector<uint8_t> before;  // SOUND.OLD's last bytes before the boundary
    int changed;                  // the byte at the boundary in SOUND.TRE; SOUND.OLD has 0x11
    bool conversion;
  };
  const Case cases[] = {
      {"a program", {0xC3}, 0x12, true},
      {"a rhythm key", {0x99}, 0x12, true},
      {"a bend's second byte", {0xE3, 0x00}, 0x12, true},
      {"a pan value", {0xB3, 10}, 0x12, true},
      {"a volume value", {0xB3, 7}, 0x12, false},
      {"a note's key", {0x93}, 0x12, false},
      {"an interval", {0x00, 0x00}, 0x12, false},
      {"a data byte made a status byte", {0xC3}, 0x92, false},
  };
  constexpr size_t MIB = 1024 * 1024;
  ScratchDir dir;
  // A piece's end at 64 KiB and at a MiB.
  for (const size_t boundary : {size_t{64 * 1024}, MIB}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(boundary));
      Bytes old_bytes(boundary + 64, 0x00);
      old_bytes[boundary] = 0x11;
      std::copy(c.before.begin(), c.before.end(),
                old_bytes.begin() + static_cast<std::ptrdiff_t>(boundary - c.before.size()));
      Bytes new_bytes = old_bytes;
      new_bytes[boundary] = static_cast<uint8_t>(c.changed);
      const BackupPair pair = pair_of_files(dir, old_bytes, new_bytes);
      if (c.conversion) {
        EXPECT_EQ(pair.pairing, Pairing::CONVERSION);
      } else {
        EXPECT_EQ(pair.pairing, Pairing::NOT_A_CONVERSION);
        EXPECT_EQ(pair.foreign_offset, boundary);
      }
    }
  }
  Bytes old_bytes(3 * MIB, 0x00), new_bytes(3 * MIB, 0x00);
  new_bytes[2 * MIB] = new_bytes[MIB + 5] = 0x42;
  const BackupPair pair = pair_of_files(dir, old_bytes, new_bytes);
  EXPECT_EQ(pair.pairing, Pairing::NOT_A_CONVERSION);
  EXPECT_EQ(pair.foreign_offset, MIB + 5);
}

TEST(Guards, LeftoversOfKilledRunsAreRemoved) {
  struct LeftoverCase {
    const char* why;
    bool backup_there;
    const char* name;
  };
  const LeftoverCase cases[] = {
      {"half a backup", false, ".halvmt32-backup-killed"},
      {"a backup's temporary name, the backup already published", true, ".halvmt32-backup-published"},
      {"half a new SOUND.TRE, no backup yet", false, ".halvmt32-new-killed"},
      {"half a new SOUND.TRE beside the backup", true, ".halvmt32-new-killed"},
  };
  for (const LeftoverCase& c : cases) {
    SCOPED_TRACE(c.why);
    GameDir game;
    write_file(game.file("SOUND.TRE"), ARCHIVE);
    if (c.backup_there) write_file(game.file("SOUND.OLD"), ARCHIVE);
    write_file(game.file(c.name), ARCHIVE.substr(0, 9));
    RunResult result = game.run();
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(game.files(), (std::vector<std::string>{"SOUND.OLD", "SOUND.TRE"}));
    EXPECT_EQ(text_of(game.file("SOUND.OLD")), ARCHIVE);
    EXPECT_EQ(text_of(game.file("SOUND.TRE")), CONVERTED);
  }
}

#ifndef _WIN32

TEST(Guards, FailedCloseKeepsThePreviousArchive) {
  GameDir game;
  RunResult result = convert_with_failing_close(game, "/.halvmt32-new-");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output.find("Completed!"), std::string::npos);
  const std::string tail = wrapped(
      "\nError: could not write \"" + GAME_TRE +
      "\": Input/output error.\n"
      "The conversion is NOT complete, and SOUND.TRE is as it was. The original music is safe in SOUND.OLD: run "
      "HALVMT32 again once this is mended, or put the original back by typing\n  halvmt32 --restore game\n");
  ASSERT_GE(result.errors.size(), tail.size()) << result.errors;
  EXPECT_EQ(result.errors.substr(result.errors.size() - tail.size()), tail);
  EXPECT_EQ(text_of(game.file("SOUND.TRE")), ARCHIVE);
  EXPECT_EQ(game.files(), (std::vector<std::string>{"SOUND.OLD", "SOUND.TRE"}));

  RunResult again = game.run();
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(text_of(game.file("SOUND.TRE")), CONVERTED);
}

TEST(Guards, LogThatCannotBeWrittenIsAFailure) {
  struct OutputCase {
    const char* why;
    RunOptions options;
    std::string reason;
  };
  OutputCase cases[] = {{"a full device", {}, "No space left on device"},
                        {"a pipe that nobody reads", {}, "Broken pipe"}};
  cases[0].options.stdout_path = "/dev/full";
  cases[1].options.stdout_closed = true;
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.why);
    GameDir game;
    write_file(game.file("SOUND.TRE"), ARCHIVE);
    RunResult result = game.run("y", c.options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(other_words(result.errors), wrapped("halvmt32: could not write to standard output: " + c.reason +
                                                  "; SOUND.TRE was converted all the same (its original is "
                                                  "SOUND.OLD).\n"));
    // The conversion itself went through, whole.
    EXPECT_EQ(text_of(game.file("SOUND.TRE")), CONVERTED);
    EXPECT_EQ(text_of(game.file("SOUND.OLD")), ARCHIVE);
  }
}

// The other ways end the same where standard output fails: status 1, and
// what was done still said, on standard error.
TEST(Guards, EveryWaySaysWhatStandsWhenItsLogCannotBeWritten) {
  struct WayCase {
    std::vector<std::string> args;
    std::string stands;
  };
  const WayCase cases[] = {
      {{"--restore", "game"}, "SOUND.TRE holds the original music all the same."},
      {{"--export-mid", "heard", "game"}, "the tunes were exported all the same, in \"heard\"."},
      {{"--check", "game"}, "nothing was changed."},
  };
  RunOptions full;
  full.stdout_path = "/dev/full";
  for (const WayCase& c : cases) {
    SCOPED_TRACE(c.args[0]);
    GameDir game;
    write_file(game.file("SOUND.TRE"), read_file(std::string(HALVMT32_SOURCE_DIR) + "/sample/HALVORIX/SOUND.TRE"));
    ASSERT_EQ(game.run().status, 2);
    RunResult result = game.run_with(c.args, "", full);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(flat(result.errors).find("could not write to standard output: No space left on device; " + c.stands),
              std::string::npos)
        << result.errors;
  }
}

TEST(Guards, LinkedArchiveHasItsFileReplacedAndKeepsItsPermissions) {
  GameDir game;
  make_dir(game.cwd.path + "/elsewhere");
  const std::string real = game.cwd.path + "/elsewhere/MUSIC.DAT";
  write_file(real, ARCHIVE);
  chmod(real.c_str(), 0640);
  fs::create_symlink(real, game.file("SOUND.TRE"));
  RunResult result = game.run();
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(fs::is_symlink(game.file("SOUND.TRE")));
  EXPECT_EQ(text_of(real), CONVERTED);
  EXPECT_EQ(text_of(game.file("SOUND.OLD")), ARCHIVE);
  struct stat status;
  ASSERT_EQ(stat(real.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(list_dir(game.cwd.path + "/elsewhere"), std::vector<std::string>{"MUSIC.DAT"});
}

#endif

}  // namespace
