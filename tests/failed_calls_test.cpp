// Every call that the host can fail, failed on purpose in a whole run: the
// run names what failed and why, and loses nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "game_dir.h"
#include "message.h"
#include "xmi_build.h"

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
  const std::string not_complete =
      "The conversion is NOT complete, and SOUND.TRE is as it was. The original music is safe in SOUND.OLD: run "
      "HALVMT32 again once this is mended, or put the original back by typing\n  halvmt32 --restore game\n";
  const FailedCall cases[] = {
      {"the new file's permissions", "fchmod", "/.halvmt32-new-", EIO, 253, not_created,
       "\nhalvmt32: the destination \"game/SOUND.TRE\" could not be made while giving the new file SOUND.TRE's "
       "permissions: Input/output error.\n",
       {"SOUND.OLD", "SOUND.TRE"}},
      {"the backup's permissions", "fchmod", "/.halvmt32-backup-", EIO, 251,
       "1MB of space req.\n\nThere was an opening the source file \"game/SOUND.OLD\"!",
       "\nhalvmt32: the backup \"game/SOUND.OLD\" could not be made while giving the copy SOUND.TRE's permissions: "
       "Input/output error; nothing was changed.\n",
       {"SOUND.TRE"}},
      {"the new file's owner", "fchown", "/.halvmt32-new-", EIO, 253, not_created,
       "\nhalvmt32: the destination \"game/SOUND.TRE\" could not be made while giving the new file SOUND.TRE's "
       "owner: Input/output error.\n",
       {"SOUND.OLD", "SOUND.TRE"}},
      {"an owner that may not be given", "fchown", "/.halvmt32-new-", EPERM, 2,
       "This will restore it back to the original form.\n", "", {"SOUND.OLD", "SOUND.TRE"}},
      {"the rename", "rename", "/SOUND.TRE", EIO, 1, "lcu=1\n",
       "\nError: could not put the new file in the place of \"game/SOUND.TRE\": Input/output error.\n" +
           not_complete,
       {"SOUND.OLD", "SOUND.TRE"}},
      {"the guard's read of SOUND.TRE", "pread", "/SOUND.TRE", EIO, 4, "\nBackup already created... skipping",
       "\nWhether \"game/SOUND.OLD\" is the backup of \"game/SOUND.TRE\" cannot be told: reading SOUND.TRE failed: "
       "Input/output error.\nNothing was changed.\n",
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
    EXPECT_EQ(other_words(result.errors), wrapped(c.errors));
    EXPECT_EQ(game.files(), c.files);
    if (c.status != 2) {
      EXPECT_EQ(text_of(game.file("SOUND.TRE")), c.backed_up ? CONVERTED : ARCHIVE);
    }
  }
}

// A first tune longer than a run holds at once (its plan is read once
// more, with reads of its own), a short one after it, and bytes around.
Bytes long_archive() {
  std::string events = binary("\xC1\x05\xB1\x0A\x20");
  while (events.size() < 300 * 1024) events += binary("\x91\x3C\x40\x10\x05\xE1\x00\x50\x03\x99\x24\x60\x08\x02");
  events += binary("\xFF\x2F\x00");
  return raw("TREE") + xdir(2) +
         cat_xmid(form_xmid(evnt(events)) + form_xmid(evnt(binary("\xC3\x05\x93\x3C\x40\x10\xFF\x2F\x00")))) +
         raw("tail");
}

// The lines of the calls' log that start with `what`.
std::vector<std::string> logged(const std::string& log_path, const std::string& what) {
  std::vector<std::string> lines;
  if (!file_exists(log_path)) return lines;
  const std::string log = text_of(log_path);
  for (size_t at = 0; at < log.size();) {
    const size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end - at);
    if (line.compare(0, what.size(), what) == 0) lines.push_back(line);
    at = end == std::string::npos ? log.size() : end + 1;
  }
  return lines;
}

// Every read of SOUND.OLD and SOUND.TRE, failed in turn, one in each run,
// for each way: a conversion names the file and how, and neither
// completes nor changes anything; --check says it cannot tell (4). Only
// the looks aside (the comparison with the old SOUND.TRE, what the way
// without --parse-xmi would damage) may fail and the run complete, saying so.
TEST(FailedCalls, EveryReadOfTheGameFilesInTurn) {
  const Bytes original = long_archive();
  Bytes converted;
  {
    GameDir first;
    write_file(first.file("SOUND.TRE"), original);
    ASSERT_EQ(first.run_with({"--parse-xmi", "game"}, "y").status, 2);
    converted = read_file(first.file("SOUND.TRE"));
  }
  struct Way {
    const char* why;
    std::vector<std::string> args;
  };
  const Way ways[] = {
      {"by value", {"game"}}, {"--parse-xmi", {"--parse-xmi", "game"}}, {"--check", {"--check", "game"}}};
  int failed_reads = 0;
  for (const Way& way : ways) {
    const bool checking = way.args[0] == "--check";
    for (const char* call : {"read", "pread"}) {
      for (const char* file : {"SOUND.OLD", "SOUND.TRE"}) {
        for (int at = 1;; ++at) {
          SCOPED_TRACE(std::string(way.why) + ", " + call + " of " + file + " number " + std::to_string(at));
          GameDir game;
          write_file(game.file("SOUND.OLD"), original);
          write_file(game.file("SOUND.TRE"), converted);
          RunOptions failing;
          failing.fail_call = call;
          failing.fail_path = std::string("/") + file;
          failing.fail_at = at;
          failing.calls_log = game.cwd.path + "/calls";
          const RunResult result = game.run_with(way.args, "y", failing);
          const bool failed = !logged(failing.calls_log, "failed").empty();
          const bool completed = result.output.find("Completed!") != std::string::npos;
          if (!failed) {
            EXPECT_EQ(result.status, checking ? 0 : 2) << result.output << result.errors;
            break;
          }
          ++failed_reads;
          ASSERT_LT(at, 200) << "reads without end";
          const std::string said = flat(result.output + result.errors);
          if (completed && !checking) {
            // The conversion is whole; only a look aside went: the
            // comparison with the old file, or what this way would damage.
            EXPECT_EQ(result.status, 2);
            const bool compared = said.find("could not be read to compare it with this conversion (Input/output "
                                            "error)") != std::string::npos;
            const bool previewed = said.find("could not be read to tell what this way would damage: Input/output "
                                             "error") != std::string::npos;
            EXPECT_TRUE(compared || previewed) << said;
          } else {
            // The guard cannot tell (4); a conversion that failed says so (1).
            const bool told = said.find("cannot be told") != std::string::npos;
            EXPECT_EQ(result.status, told ? 4 : 1) << said;
            if (checking) {
              EXPECT_EQ(result.status, 4) << said;
            }
            EXPECT_NE(said.find(std::string("game/") + file), std::string::npos) << said;
            EXPECT_NE(said.find("Input/output error"), std::string::npos) << said;
            EXPECT_EQ(said.find("Completed!"), std::string::npos) << said;
            EXPECT_EQ(said.find("clean conversion"), std::string::npos) << said;
            EXPECT_EQ(read_file(game.file("SOUND.TRE")), converted);
          }
          EXPECT_EQ(read_file(game.file("SOUND.OLD")), original);
          EXPECT_EQ(game.files(), (std::vector<std::string>{"SOUND.OLD", "SOUND.TRE"}));
        }
      }
    }
  }
  EXPECT_GT(failed_reads, 30);
}

// The new SOUND.TRE is on the disk before it takes the name, and its
// folder after; a flush that fails is a failed conversion.
TEST(FailedCalls, NewFileOnTheDiskBeforeItsName) {
  {
    GameDir game;
    write_file(game.file("SOUND.TRE"), ARCHIVE);
    RunOptions logging;
    logging.calls_log = game.cwd.path + "/calls";
    ASSERT_EQ(game.run("y", logging).status, 2);
    // From the new file's first step on (the backup's come before).
    std::vector<std::string> steps;
    for (const std::string& line : logged(logging.calls_log, "")) {
      if (!steps.empty() || line.find("/.halvmt32-new-") != std::string::npos) steps.push_back(line);
    }
    ASSERT_EQ(steps.size(), 3u) << text_of(logging.calls_log);
    EXPECT_EQ(steps[0].compare(0, 6, "fsync "), 0) << steps[0];
    EXPECT_EQ(steps[1].compare(0, 7, "rename "), 0) << steps[1];
    EXPECT_EQ(steps[1].substr(steps[1].size() - 10), "/SOUND.TRE") << steps[1];
    EXPECT_EQ(steps[2], "fsync " + game.path());
  }
  {
    GameDir game;
    write_file(game.file("SOUND.TRE"), ARCHIVE);
    RunOptions failing;
    failing.fail_call = "fsync";
    failing.fail_path = "/.halvmt32-new-";
    const RunResult result = game.run("y", failing);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(flat(result.errors).find("Error: could not flush to the disk the new file for \"game/SOUND.TRE\": "
                                       "Input/output error. The conversion is NOT complete,"),
              std::string::npos)
        << result.errors;
    EXPECT_EQ(text_of(game.file("SOUND.TRE")), ARCHIVE);
    EXPECT_EQ(game.files(), (std::vector<std::string>{"SOUND.OLD", "SOUND.TRE"}));
  }
}

}  // namespace

namespace {

// Every call that --restore and --export-mid make, failed in turn (the
// call's n-th use, in a run of its own): --restore never replaces a
// SOUND.TRE that it could not read or that holds other music, and never
// takes a failed read for "no backup" or "no music"; --export-mid never
// changes the game folder and leaves nothing hidden in its own.
TEST(FailedCalls, RestoreAndExportInTurn) {
  const Bytes original =
      xdir(1) + cat_xmid(form_xmid(evnt(binary("\xFF\x01\x04Test\xC3\x05\x93\x3C\x40\x10\x99\x24\x40\x10\xFF\x2F\x00"))));
  Bytes converted;
  {
    GameDir first;
    write_file(first.file("SOUND.TRE"), original);
    ASSERT_EQ(first.run_with({"--parse-xmi", "game"}, "y").status, 2);
    converted = read_file(first.file("SOUND.TRE"));
  }
  Bytes patched = original;
  patched[patched.size() - 9] = 0x41;  // another velocity: music, and no conversion of the original
  const char* calls[] = {"open", "openat", "fstat", "fcntl", "pread", "flock", "stat", "lstat", "fstatat", "fchmod",
                         "fchown", "write", "fsync", "rename", "renameat", "fclose", "mkdir", "unlinkat"};
  int failed_runs = 0;
  for (const char* call : calls) {
    for (const char* way : {"restore over a patch", "restore over a conversion", "export"}) {
      for (int at = 1;; ++at) {
        SCOPED_TRACE(std::string(way) + ", " + call + " number " + std::to_string(at));
        ASSERT_LT(at, 300) << "calls without end";
        GameDir game;
        const bool exporting = std::string(way) == "export";
        const Bytes archive = std::string(way) == "restore over a patch" ? patched : converted;
        write_file(game.file("SOUND.OLD"), original);
        write_file(game.file("SOUND.TRE"), archive);
        RunOptions failing;
        failing.fail_call = call;
        failing.fail_at = at;
        failing.calls_log = game.cwd.path + "/calls";
        const RunResult result = exporting ? game.run_with({"--export-mid", "heard", "game"}, "", failing)
                                           : game.run_with({"--restore", "game"}, "", failing);
        if (logged(failing.calls_log, "failed").empty()) break;
        ++failed_runs;
        const std::string said = flat(result.output + result.errors);
        EXPECT_EQ(game.files(), (std::vector<std::string>{"SOUND.OLD", "SOUND.TRE"})) << said;
        EXPECT_EQ(read_file(game.file("SOUND.OLD")), original);
        const Bytes now = read_file(game.file("SOUND.TRE"));
        if (exporting || archive == patched) {
          EXPECT_EQ(now, archive) << said;
        } else {
          EXPECT_TRUE(now == archive || (now == original && result.status == 0)) << said;
        }
        EXPECT_EQ(said.find("there is no backup"), std::string::npos) << said;
        EXPECT_EQ(said.find("holds no XMI music"), std::string::npos) << said;
        if (exporting && file_exists(game.cwd.path + "/heard")) {
          for (const std::string& name : list_dir(game.cwd.path + "/heard")) {
            EXPECT_NE(name[0], '.') << "left in the folder: " << name << "\n" << said;
          }
        }
        if (exporting && result.status == 0) {
          EXPECT_EQ(list_dir(game.cwd.path + "/heard").size(), 2u) << said;
        }
      }
    }
  }
  EXPECT_GT(failed_runs, 50);
  std::printf("[ runs with a failed call: %d ]\n", failed_runs);
}

}  // namespace
