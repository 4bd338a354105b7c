// --restore on the built executable: the backup back in place, or a word
// of why not, and never a SOUND.TRE thrown away that is no conversion.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "files.h"
#include "game_dir.h"
#include "xmi_build.h"

namespace {

const Bytes MUSIC = xdir(1) + cat_xmid(form_xmid(evnt(binary("\xC3\x05\x93\x3C\x40\x10\xFF\x2F\x00"))));

TEST(Restore, PutsTheBackupBackOrSaysWhyNot) {
  Bytes patched = MUSIC;
  patched[patched.size() - 5] = 0x41;  // another velocity: no conversion writes it
  enum Before { CONVERTED, NO_BACKUP, EMPTY_BACKUP, BACKUP_WITHOUT_MUSIC, PATCHED, RESTORED, ARCHIVE_GONE };
  struct RestoreCase {
    const char* why;
    Before before;
    int status;
    std::string said;  // on standard output for what was done, on standard error for a refusal
    bool restored;     // SOUND.TRE is the original afterwards
  };
  const std::string tre = join_path("game", "SOUND.TRE"), old = join_path("game", "SOUND.OLD");
  const RestoreCase cases[] = {
      {"after a conversion", CONVERTED, 0, "\"" + tre + "\" is the original music again, copied from its backup",
       true},
      {"no backup", NO_BACKUP, 251, "there is no backup \"" + old + "\"", false},
      {"an empty backup", EMPTY_BACKUP, 250, "\"" + old + "\" holds no XMI music", false},
      {"a backup without music", BACKUP_WITHOUT_MUSIC, 250, "it is no backup of the game's music", false},
      {"a SOUND.TRE patched since", PATCHED, 250, "in a byte that no conversion writes", false},
      {"restored already", RESTORED, 0, "the original music is there already", true},
      {"SOUND.TRE gone", ARCHIVE_GONE, 0, "is the original music again", true},
  };
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.why);
    GameDir game;
    write_file(game.file("SOUND.TRE"), MUSIC);
    ASSERT_EQ(game.run_with({"--parse-xmi", "game"}, "y").status, 2);
    const Bytes converted = read_file(game.file("SOUND.TRE"));
    if (c.before == NO_BACKUP) std::remove(game.file("SOUND.OLD").c_str());
    if (c.before == EMPTY_BACKUP) write_file(game.file("SOUND.OLD"), "");
    if (c.before == BACKUP_WITHOUT_MUSIC) write_file(game.file("SOUND.OLD"), std::string(converted.size(), 'x'));
    if (c.before == PATCHED) write_file(game.file("SOUND.TRE"), patched);
    if (c.before == RESTORED) write_file(game.file("SOUND.TRE"), MUSIC);
    if (c.before == ARCHIVE_GONE) std::remove(game.file("SOUND.TRE").c_str());
    const Bytes tre_before = file_exists(game.file("SOUND.TRE")) ? read_file(game.file("SOUND.TRE")) : Bytes{};
    const std::vector<std::string> files_before = game.files();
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
