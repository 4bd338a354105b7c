// Every call that the host can fail, failed on purpose in a whole run: the
// run names what failed and why, and loses nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "game_dir.h"

namespace {

const std::string ARCHIVE = binary("INFO\x93\x10\xC0\x05\xFF\x2F\x00");
const std::string CONVERTED = binary("INFO\x98\x10\xC8\x05\xFF\x2F\x00");

struct FailedCall {
  const char* why;
  const char* call;
  const char* path;
  int error;
  int status;
  std::string output_tail;  // the end of standard output
  std::string errors;       // standard error
  std::vector<std::string> files;
  bool backed_up = false;   // a second run: SOUND.OLD is there, SOUND.TRE its conversion
};

TEST(FailedCalls, NamedAndNothingLost) {
  const std::string not_created = "\nThere was an error trying to create the destination file \"game/SOUND.TRE\"!";
  const std::string not_complete = "The conversion is NOT complete. The original music is safe in SOUND.OLD:\n";
  const FailedCall cases[] = {
      {"the new file's permissions", "fchmod", "/.halvmt32-new-", EIO, 253, not_created,
       "\nhalvmt32: the destination \"game/SOUND.TRE\" could not be made while giving the new file SOUND.TRE's "
       "permissions: Input/output error.\n",
       {"SOUND.OLD", "SOUND.TRE"}},
      {"the backup's permissions", "fchmod", "/.halvmt32-backup-", EIO, 251,
       "The backup \"game/SOUND.OLD\" could not be made while giving the copy SOUND.TRE's permissions: Input/output "
       "error.\n\nThere was an opening the source file \"game/SOUND.OLD\"!",
       "\nhalvmt32: \"game/SOUND.OLD\" cannot be read: No such file or directory.\n",
       {"SOUND.TRE"}},
      {"the new file's owner", "fchown", "/.halvmt32-new-", EIO, 253, not_created,
       "\nhalvmt32: the destination \"game/SOUND.TRE\" could not be made while giving the new file SOUND.TRE's "
       "owner: Input/output error.\n",
       {"SOUND.OLD", "SOUND.TRE"}},
      {"an owner that may not be given", "fchown", "/.halvmt32-new-", EPERM, 2,
       "This will restore it back to the original form.\n", "", {"SOUND.OLD", "SOUND.TRE"}},
      {"the rename", "rename", "/SOUND.TRE", EIO, 1,
       "\nError: could not put the new file in the place of \"game/SOUND.TRE\": Input/output error.\n" +
           not_complete +
           "run HALVMT32 again once this is mended, or restore the original by typing\n"
           "\"COPY SOUND.OLD SOUND.TRE\".\n",
       "",
       {"SOUND.OLD", "SOUND.TRE"}},
      {"the guard's read of SOUND.TRE", "pread", "/SOUND.TRE", EIO, 250,
       "\nWhether \"game/SOUND.OLD\" is the backup of \"game/SOUND.TRE\" cannot be told: reading SOUND.TRE failed: "
       "Input/output error.\nNothing was changed.\n",
       "",
       {"SOUND.OLD", "SOUND.TRE"},
       true},
  };
  for (const FailedCall& c : cases) {
    SCOPED_TRACE(c.why);
    GameDir game;
    write_file(game.file("SOUND.TRE"), ARCHIVE);
    if (c.backed_up) {
      write_file(game.file("SOUND.OLD"), ARCHIVE);
      write_file(game.file("SOUND.TRE"), CONVERTED);
    }
    RunOptions failing;
    failing.fail_call = c.call;
    failing.fail_path = c.path;
    failing.fail_errno = c.error;
    RunResult result = game.run("y", failing);
    EXPECT_EQ(result.status, c.status);
    ASSERT_GE(result.output.size(), c.output_tail.size()) << result.output;
    EXPECT_EQ(result.output.substr(result.output.size() - c.output_tail.size()), c.output_tail);
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(game.files(), c.files);
    if (c.status != 2) {
      EXPECT_EQ(text_of(game.file("SOUND.TRE")), c.backed_up ? CONVERTED : ARCHIVE);
    }
  }
}

}  // namespace
