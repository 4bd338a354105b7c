// Faults injected into whole runs of the executable; each test ends by
// checking that the game's original music survived.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "test_support.h"

namespace {

// Music-like bytes: sequences of events between container bytes.
Bytes make_archive(size_t length, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(0, 127);
  Bytes out;
  const std::string start = binary("FORM\x00\x00\x00\x0EXDIRINFO\x00\x01\xC0\x05\xFF\x01\x03" "abc");
  while (out.size() < length) {
    out.insert(out.end(), start.begin(), start.end());
    for (int i = 0; i < 2000; ++i) {
      out.push_back(static_cast<uint8_t>(0x90 + value(random) % 9));
      out.push_back(static_cast<uint8_t>(value(random)));
      out.push_back(static_cast<uint8_t>(value(random)));
      out.push_back(static_cast<uint8_t>(value(random) % 20));
    }
    out.insert(out.end(), {0xFF, 0x2F, 0x00, 0x12, 0x34});
  }
  out.resize(length);
  return out;
}

struct Scratch {
  Scratch() {
    chmod(cwd.path.c_str(), 0755);  // reachable when a test runs the program as nobody
    make_dir(game());
    write_file(cwd.path + "/PATCHHLV.TXT", identity_table_text());
  }
  std::string game() const { return cwd.path + "/game"; }
  std::string file(const std::string& name) const { return game() + "/" + name; }
  std::vector<std::string> files() const {
    std::vector<std::string> names = list_dir(game());
    std::sort(names.begin(), names.end());
    return names;
  }
  RunResult run(const RunOptions& options = {}) const {
    return run_program(HALVMT32_EXE, {"game"}, cwd.path, "y", options);
  }
  ScratchDir cwd;
};

const std::vector<std::string> BOTH_FILES = {"SOUND.OLD", "SOUND.TRE"};

TEST(FaultInjection, KilledAtAnyMomentLosesNothing) {
  const Bytes archive = make_archive(12 * 1024 * 1024, 1);
  Scratch clean;
  write_file(clean.file("SOUND.TRE"), archive);
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(clean.run().status, 2);
  // Kill moments spread over a whole run, however fast this build is.
  const auto run_time = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  const Bytes converted = read_file(clean.file("SOUND.TRE"));

  int killed_before_backup = 0, killed_after_backup = 0, finished = 0;
  for (bool backup_made : {false, true}) {
    for (int step = 0; step < 15; ++step) {
      const auto delay = run_time * step / 12;
      SCOPED_TRACE(std::to_string(delay.count()) + " us, backup made before: " + std::to_string(backup_made));
      Scratch game;
      write_file(game.file("SOUND.TRE"), archive);
      if (backup_made) write_file(game.file("SOUND.OLD"), archive);
      int pid = start_program(HALVMT32_EXE, {"game"}, game.cwd.path);
      std::this_thread::sleep_for(delay);
      kill(pid, SIGKILL);
      int status = wait_program(pid);
      if (status == 2) {
        ++finished;
      } else if (file_exists(game.file("SOUND.OLD"))) {
        ++killed_after_backup;
      } else {
        ++killed_before_backup;
      }
      // The backup is either not there or whole: never half a copy.
      if (file_exists(game.file("SOUND.OLD"))) {
        ASSERT_EQ(read_file(game.file("SOUND.OLD")), archive);
      } else {
        ASSERT_EQ(read_file(game.file("SOUND.TRE")), archive);
      }

      RunResult again = game.run();
      ASSERT_EQ(again.status, 2) << again.output;
      EXPECT_EQ(read_file(game.file("SOUND.TRE")), converted);
      EXPECT_EQ(read_file(game.file("SOUND.OLD")), archive);
      EXPECT_EQ(game.files(), BOTH_FILES) << "a temporary file was left behind";
    }
  }
  std::printf("[ killed before the backup was whole: %d, after: %d, finished first: %d ]\n", killed_before_backup,
              killed_after_backup, finished);
}

TEST(FaultInjection, InterruptDuringTheBackupLeavesNoTemporaryFile) {
  const Bytes archive = make_archive(12 * 1024 * 1024, 2);
  for (int delay_ms : {2, 5, 10, 20}) {
    SCOPED_TRACE(delay_ms);
    Scratch game;
    write_file(game.file("SOUND.TRE"), archive);
    int pid = start_program(HALVMT32_EXE, {"game"}, game.cwd.path);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    kill(pid, SIGINT);
    int status = wait_program(pid);
    if (status == 2) continue;  // it was quicker than the signal
    std::vector<std::string> left = game.files();
    if (file_exists(game.file("SOUND.OLD"))) {
      EXPECT_EQ(read_file(game.file("SOUND.OLD")), archive);
      EXPECT_EQ(left, BOTH_FILES);
    } else {
      EXPECT_EQ(left, std::vector<std::string>{"SOUND.TRE"});
      EXPECT_EQ(read_file(game.file("SOUND.TRE")), archive);
    }
  }
}

TEST(FaultInjection, FilesThatCannotBeWrittenOrRead) {
  const Bytes archive = make_archive(100000, 3);
  RunOptions as_nobody;
  as_nobody.unprivileged = true;
  struct PermissionCase {
    const char* why;
    bool backup_there;
    mode_t archive_mode, backup_mode, dir_mode;
    int status;
    std::string tail;
  };
  const PermissionCase cases[] = {
      {"read-only game directory: no backup can be made", false, 0644, 0, 0555, 251,
       "The backup \"game/SOUND.OLD\" could not be made: Permission denied.\n"
       "\nThere was an opening the source file \"game/SOUND.OLD\"!"},
      {"SOUND.TRE cannot be rewritten", true, 0444, 0644, 0555, 253,
       "\nThere was an error trying to create the destination file \"game/SOUND.TRE\"!"},
      {"SOUND.TRE cannot be read", false, 0000, 0, 0755, 254,
       "I couldn't find the source file: \"game/SOUND.TRE\"!\nNo such file exists"},
      {"SOUND.OLD cannot be read: it is not replaced", true, 0644, 0000, 0777, 251,
       "The backup \"game/SOUND.OLD\" could not be made: File exists.\n"
       "\nThere was an opening the source file \"game/SOUND.OLD\"!"},
  };
  for (const PermissionCase& c : cases) {
    SCOPED_TRACE(c.why);
    Scratch game;
    write_file(game.file("SOUND.TRE"), archive);
    if (c.backup_there) write_file(game.file("SOUND.OLD"), archive);
    chmod(game.file("SOUND.TRE").c_str(), c.archive_mode);
    if (c.backup_there) chmod(game.file("SOUND.OLD").c_str(), c.backup_mode);
    chmod(game.game().c_str(), c.dir_mode);
    RunResult result = game.run(as_nobody);
    chmod(game.game().c_str(), 0755);
    EXPECT_EQ(result.status, c.status);
    ASSERT_GE(result.output.size(), c.tail.size());
    EXPECT_EQ(result.output.substr(result.output.size() - c.tail.size()), c.tail);
    EXPECT_EQ(read_file(game.file("SOUND.TRE")), archive);
    if (c.backup_there) {
      EXPECT_EQ(read_file(game.file("SOUND.OLD")), archive);
    }
    EXPECT_EQ(game.files(), c.backup_there ? BOTH_FILES : std::vector<std::string>{"SOUND.TRE"});
  }
}

TEST(FaultInjection, BadInputAtTheDoor) {
  // Names a shell or a careless path builder would trip over.
  for (const std::string name : {"with blanks  in it", "quotes ' and \"", "non-ASCII \xC3\xA4\xC3\xB6 \xE2\x99\xAB",
                                 "-starts-with-dash", "..dots.."}) {
    SCOPED_TRACE(name);
    ScratchDir cwd;
    make_dir(cwd.path + "/" + name);
    write_file(cwd.path + "/PATCHHLV.TXT", identity_table_text());
    const Bytes archive = make_archive(5000, 4);
    write_file(cwd.path + "/" + name + "/SOUND.TRE", archive);
    RunResult result = run_program(HALVMT32_EXE, {name}, cwd.path, "y");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.output.find("Completed! File " + name + "/SOUND.TRE now is"), std::string::npos);
    EXPECT_EQ(read_file(cwd.path + "/" + name + "/SOUND.OLD"), archive);
  }

  struct DoorCase {
    const char* why;
    void (*prepare)(const Scratch&);
    int status;
    std::string tail;
  };
  const DoorCase cases[] = {
      {"SOUND.TRE is a directory",
       [](const Scratch& g) { make_dir(g.file("SOUND.TRE")); }, 254,
       "I couldn't find the source file: \"game/SOUND.TRE\"!\nNo such file exists"},
      {"PATCHHLV.TXT is a directory",
       [](const Scratch& g) {
         write_file(g.file("SOUND.TRE"), "INFO\x93");
         std::remove((g.cwd.path + "/PATCHHLV.TXT").c_str());
         make_dir(g.cwd.path + "/PATCHHLV.TXT");
       },
       252, "conversion information.  Cannot run!\n"},
      {"table full of junk",
       [](const Scratch& g) {
         write_file(g.file("SOUND.TRE"), "INFO\x93");
         write_file(g.cwd.path + "/PATCHHLV.TXT", binary("\x7F" "ELF\x02\x01\x01\x00 junk\r\n"));
       },
       251, "\nPATCHHLV.TXT entry 1 holds \"\\x7FELF\\x02\", which is not a program number from 1 to 128, failing!\n"},
      {"empty archive",
       [](const Scratch& g) { write_file(g.file("SOUND.TRE"), ""); }, 2,
       "Bytes processed: 0.Remember: This program has not been fully tested.\n"
       "By preliminary tests it should work as normal.\n"
       "The music should translate OK, while some channels will be silent.\n"
       "If anything occurs (Lockup, fatal error) while using the altered file.\n"
       "You can restore the original by typing\n\"COPY SOUND.OLD SOUND.TRE\".\n"
       "This will restore it back to the original form.\n"},
  };
  for (const DoorCase& c : cases) {
    SCOPED_TRACE(c.why);
    Scratch game;
    c.prepare(game);
    RunResult result = game.run();
    EXPECT_EQ(result.status, c.status);
    ASSERT_GE(result.output.size(), c.tail.size()) << result.output;
    EXPECT_EQ(result.output.substr(result.output.size() - c.tail.size()), c.tail);
  }
}

}  // namespace
