// The ways a run could lose or half-write the game's music, each shown on
// the built executable: two names of one file, a backup that is not the
// original, leftovers of killed runs, a close that fails, a log that
// cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files.h"
#include "game_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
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
    EXPECT_EQ(after_prompt(result),
              SKIPPING + "\n\"" + GAME_OLD + "\" and \"" + GAME_TRE +
                  "\" are one and the same file under two names.\n"
                  "Converting it would overwrite the original music while reading it,\n"
                  "so nothing was changed.\n" +
                  (archive_is_link ? "SOUND.TRE is a link to SOUND.OLD: delete the link SOUND.TRE (not SOUND.OLD),\n"
                                     "put a copy of SOUND.OLD in its place and run HALVMT32 again.\n"
                                   : "Delete the second name, SOUND.OLD (SOUND.TRE keeps the music), and run\n"
                                     "HALVMT32 again: it then makes a real backup.\n"));
    EXPECT_EQ(result.status, 250);
    EXPECT_EQ(text_of(game.file(c.real)), ARCHIVE);
    EXPECT_EQ(game.files(), names);
  }
}

TEST(Guards, BackupOfAnotherLengthIsNotTheOriginal) {
  // An empty or cut-off leftover, or an old backup beside a patched game.
  for (const std::string& backup : {std::string(), ARCHIVE.substr(0, 9), ARCHIVE + "patch 1.1"}) {
    SCOPED_TRACE(backup.size());
    GameDir game;
    write_file(game.file("SOUND.TRE"), ARCHIVE);
    write_file(game.file("SOUND.OLD"), backup);
    RunResult result = game.run();
    EXPECT_EQ(after_prompt(result),
              SKIPPING + "\nThe backup \"" + GAME_OLD + "\" holds " + std::to_string(backup.size()) + " bytes, but \"" +
                  GAME_TRE + "\" holds " + std::to_string(ARCHIVE.size()) +
                  ".\n"
                  "A conversion keeps the length, so this SOUND.TRE is not a conversion of\n"
                  "this SOUND.OLD, and nothing was changed. Either:\n"
                  "- SOUND.OLD is the original and SOUND.TRE was damaged: restore it by typing\n"
                  "  \"COPY SOUND.OLD SOUND.TRE\"; or\n"
                  "- the game was patched or installed anew: move SOUND.OLD out of the game\n"
                  "  directory, so that the current SOUND.TRE is backed up, and run HALVMT32 again.\n");
    EXPECT_EQ(result.status, 250);
    EXPECT_EQ(text_of(game.file("SOUND.TRE")), ARCHIVE);
    EXPECT_EQ(text_of(game.file("SOUND.OLD")), backup);
    EXPECT_EQ(game.files(), (std::vector<std::string>{"SOUND.OLD", "SOUND.TRE"}));
  }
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
  write_file(game.file("SOUND.TRE"), ARCHIVE);
  RunOptions failing_close;
  failing_close.fail_call = "fclose";
  failing_close.fail_path = "/.halvmt32-new-";
  RunResult result = game.run("y", failing_close);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output.find("Completed!"), std::string::npos);
  const std::string tail = "\nError: could not write \"" + GAME_TRE +
                           "\": Input/output error.\n"
                           "The conversion is NOT complete. The original music is safe in SOUND.OLD:\n"
                           "run HALVMT32 again once this is mended, or restore the original by typing\n"
                           "\"COPY SOUND.OLD SOUND.TRE\".\n";
  ASSERT_GE(result.output.size(), tail.size()) << result.output;
  EXPECT_EQ(result.output.substr(result.output.size() - tail.size()), tail);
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
    EXPECT_EQ(result.errors, "halvmt32: could not write to standard output: " + c.reason + "\n");
    // The conversion itself went through, whole.
    EXPECT_EQ(text_of(game.file("SOUND.TRE")), CONVERTED);
    EXPECT_EQ(text_of(game.file("SOUND.OLD")), ARCHIVE);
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
