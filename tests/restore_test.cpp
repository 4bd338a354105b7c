// --restore on the built executable: the backup back in place, or a word
// of why not, and never a SOUND.TRE thrown away that is no conversion.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <string>

#include "files.h"
#include "game_dir.h"
#include "xmi_build.h"

namespace {

const Bytes MUSIC = xdir(1) + cat_xmid(form_xmid(evnt(binary("\xC3\x05\x93\x3C\x40\x10\xFF\x2F\x00"))));
// One note of four bytes more than MUSIC, so its length alone shows that it is no conversion of
// MUSIC: the refusal names its 68 bytes.
const Bytes OTHER = xdir(1) + cat_xmid(form_xmid(evnt(binary("\xC2\x07\x92\x40\x40\x20\x92\x43\x40\x20\xFF\x2F\x00"))));

TEST(Restore, PutsTheBackupBackOrSaysWhyNot) {
  // Keeps MUSIC's length, so only a comparison of the contents can show that it is no conversion.
  Bytes patched = MUSIC;
  patched[patched.size() - 5] = 0x41;  // another velocity: no conversion writes it
  enum Before {
    CONVERTED, NO_BACKUP, EMPTY_BACKUP, BACKUP_WITHOUT_MUSIC, PATCHED, RESTORED, ARCHIVE_GONE,
    ARCHIVE_EMPTY, ARCHIVE_ZEROS, ARCHIVE_CUT, ARCHIVE_OTHER_MUSIC
  };
  struct RestoreCase {
    const char* why;
    Before before;
    int status;
    std::string said;  // on standard output for what was done, on standard error for a refusal
    bool restored;     // SOUND.TRE is the original afterwards
  };
  const std::string tre = join_path("game", "SOUND.TRE"), old = join_path("game", "SOUND.OLD");
  // Status 0 and restored go together in every row. A missing backup gives 251; a backup or an
  // archive that is there but unfit gives 250.
  const RestoreCase cases[] = {
      {"after a conversion", CONVERTED, 0, "\"" + tre + "\" is the original music again, copied from its backup",
       true},
      {"no backup", NO_BACKUP, 251, "there is no backup \"" + old + "\"", false},
      {"an empty backup", EMPTY_BACKUP, 250, "\"" + old + "\" holds no XMI music", false},
      {"a backup without music", BACKUP_WITHOUT_MUSIC, 250, "it is no backup of the game's music", false},
      {"a SOUND.TRE patched since", PATCHED, 250, "in a byte that no conversion writes", false},
      {"restored already", RESTORED, 0, "the original music is there already", true},
      {"SOUND.TRE gone", ARCHIVE_GONE, 0, "is the original music again", true},
      // A SOUND.TRE that holds no whole music is no loss: a bad copy.
      {"SOUND.TRE empty", ARCHIVE_EMPTY, 0, "is the original music again", true},
      {"SOUND.TRE all zeros", ARCHIVE_ZEROS, 0, "is the original music again", true},
      {"SOUND.TRE cut off", ARCHIVE_CUT, 0, "is the original music again", true},
      {"SOUND.TRE other music", ARCHIVE_OTHER_MUSIC, 250, "\" holds 68. A conversion keeps the length", false},
  };
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.why);
    GameDir game;
    write_file(game.file("SOUND.TRE"), MUSIC);
    // This run makes SOUND.OLD, so it has to come before the case changes anything. Status 2 means
    // that the conversion was done.
    ASSERT_EQ(game.run_with({"--parse-xmi", "game"}, "y").status, 2);
    const Bytes converted = read_file(game.file("SOUND.TRE"));
    if (c.before == NO_BACKUP) std::remove(game.file("SOUND.OLD").c_str());
    if (c.before == EMPTY_BACKUP) write_file(game.file("SOUND.OLD"), "");
    // As long as the converted archive, so the refusal must come from the missing music and not
    // from a difference in length.
    if (c.before == BACKUP_WITHOUT_MUSIC) write_file(game.file("SOUND.OLD"), std::string(converted.size(), 'x'));
    if (c.before == PATCHED) write_file(game.file("SOUND.TRE"), patched);
    if (c.before == RESTORED) write_file(game.file("SOUND.TRE"), MUSIC);
    if (c.before == ARCHIVE_GONE) std::remove(game.file("SOUND.TRE").c_str());
    if (c.before == ARCHIVE_EMPTY) write_file(game.file("SOUND.TRE"), "");
    if (c.before == ARCHIVE_ZEROS) write_file(game.file("SOUND.TRE"), std::string(574, '\0'));
    // The last four bytes include the End of Track, so the file no longer holds its whole sequence
    // and may be replaced.
    if (c.before == ARCHIVE_CUT) write_file(game.file("SOUND.TRE"), Bytes(converted.begin(), converted.end() - 4));
    if (c.before == ARCHIVE_OTHER_MUSIC) write_file(game.file("SOUND.TRE"), OTHER);
    // Taken before the run, for the refused cases to compare with. Where the case removed the
    // archive there is nothing to read, and the value stays empty.
    const Bytes tre_before = file_exists(game.file("SOUND.TRE")) ? read_file(game.file("SOUND.TRE")) : Bytes{};
    const std::vector<std::string> files_before = game.files();
    // No key is fed to this run: --restore has to do its work without an answer to a question.
    const RunResult result = game.run_with({"--restore", "game"}, "");
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(flat(c.status == 0 ? result.output : result.errors).find(c.said), std::string::npos)
        << result.output << result.errors;
    if (c.restored) {
      EXPECT_EQ(read_file(game.file("SOUND.TRE")), MUSIC);
      EXPECT_EQ(read_file(game.file("SOUND.OLD")), MUSIC);
      const RunResult check = game.run_with({"--check", "game"}, "");
      EXPECT_EQ(check.status, 0);
      EXPECT_NE(check.output.find("the game has its\noriginal music"), std::string::npos) << check.output;
    } else {
      EXPECT_EQ(read_file(game.file("SOUND.TRE")), tre_before);
      EXPECT_EQ(game.files(), files_before);
    }
  }
}

}  // namespace

#ifndef _WIN32
// A patched SOUND.TRE that may be written but not read (mode 0200) cannot
// be told from a conversion: it is left as it is, and the run says why.
TEST(Restore, ASoundTreThatCannotBeReadStays) {
  GameDir game;
  write_file(game.file("SOUND.TRE"), MUSIC);
  ASSERT_EQ(game.run_with({"--parse-xmi", "game"}, "y").status, 2);
  // Replaced after the conversion, while the file can still be written normally; the backup still
  // holds MUSIC.
  write_file(game.file("SOUND.TRE"), OTHER);
  chmod(game.file("SOUND.TRE").c_str(), 0200);
  // Root reads a file whatever its mode says, so without this the test would not meet the refusal
  // when run as root.
  RunOptions as_nobody;
  as_nobody.unprivileged = true;
  const RunResult result = game.run_with({"--restore", "game"}, "", as_nobody);
  // The owner's read permission has to come back before read_file can look at the contents below.
  chmod(game.file("SOUND.TRE").c_str(), 0644);
  EXPECT_EQ(result.status, 4);
  EXPECT_NE(flat(result.errors).find("\"game/SOUND.TRE\" could not be read: Permission denied; whether the backup "
                                     "may replace SOUND.TRE cannot be told, so nothing was changed."),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(read_file(game.file("SOUND.TRE")), OTHER);
}
#endif
