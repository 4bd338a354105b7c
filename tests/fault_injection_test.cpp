// Faults injected into whole runs of the executable; each test ends by
// checking that the game's original music survived.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "game_dir.h"
#include "xmi_build.h"

namespace {

// Music-like bytes: sequences of events between container bytes.
Bytes make_archive(size_t length, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(0, 127);
  Bytes out;
  const std::string start = binary(
      "FORM\x00\x00\x00\x0EXDIRINFO\x00\x01\xC0\x05\xFF\x01\x03"
      "abc");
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

const std::vector<std::string> BOTH_FILES = {"SOUND.OLD", "SOUND.TRE"};

// What a clean run makes of `archive`; empty if the run failed.
Bytes converted_from(const Bytes& archive) {
  GameDir clean;
  write_file(clean.file("SOUND.TRE"), archive);
  return clean.run().status == 2 ? read_file(clean.file("SOUND.TRE")) : Bytes();
}

// What the game directory holds before the run that is killed.
enum class Before { ORIGINAL_ONLY, BACKUP_AND_ORIGINAL, BACKUP_AND_CONVERTED };

void prepare(const GameDir& game, Before before, const Bytes& archive, const Bytes& converted) {
  write_file(game.file("SOUND.TRE"), before == Before::BACKUP_AND_CONVERTED ? converted : archive);
  if (before != Before::ORIGINAL_ONLY) write_file(game.file("SOUND.OLD"), archive);
}

std::chrono::microseconds time_of_run(Before before, const Bytes& archive, const Bytes& converted) {
  GameDir game;
  prepare(game, before, archive, converted);
  auto started = std::chrono::steady_clock::now();
  int status = wait_program(start_program(HALVMT32_EXE, {"game"}, game.cwd.path));
  EXPECT_EQ(status, 2);
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
}

TEST(FaultInjection, KilledAtAnyMomentLosesNothing) {
  const Bytes archive = make_archive(12 * 1024 * 1024, 1);
  const Bytes converted = converted_from(archive);
  ASSERT_FALSE(converted.empty());
  constexpr int KILLS = 15;
  for (Before before : {Before::ORIGINAL_ONLY, Before::BACKUP_AND_ORIGINAL, Before::BACKUP_AND_CONVERTED}) {
    // Kill moments spread over the first four fifths of a run of this very
    // kind, the fastest of three, so that nearly all land while it works.
    std::chrono::microseconds run_time = time_of_run(before, archive, converted);
    for (int i = 0; i < 2; ++i) run_time = std::min(run_time, time_of_run(before, archive, converted));
    int killed_before_backup = 0, killed_after_backup = 0, finished = 0;
    // One run killed `delay` into it; what it left must lose nothing, and
    // a run after it must finish the conversion. `status`: the killed run's.
    auto kill_at = [&](std::chrono::microseconds delay, int& status, bool& backup_there) {
      SCOPED_TRACE(std::to_string(delay.count()) + " us into a run of " + std::to_string(run_time.count()) +
                   " us, kind " + std::to_string(static_cast<int>(before)));
      GameDir game;
      prepare(game, before, archive, converted);
      int pid = start_program(HALVMT32_EXE, {"game"}, game.cwd.path);
      std::this_thread::sleep_for(delay);
      kill(pid, SIGKILL);
      status = wait_program(pid);
      backup_there = file_exists(game.file("SOUND.OLD"));
      // The backup is either not there or whole: never half a copy; and
      // SOUND.TRE is the file it was or the whole conversion, never a part.
      if (backup_there) {
        ASSERT_EQ(read_file(game.file("SOUND.OLD")), archive);
      }
      Bytes now = read_file(game.file("SOUND.TRE"));
      ASSERT_TRUE(now == converted || now == (before == Before::BACKUP_AND_CONVERTED ? converted : archive))
          << "SOUND.TRE holds " << now.size() << " bytes of neither";
      if (before == Before::ORIGINAL_ONLY && !backup_there) {
        ASSERT_EQ(now, archive);
      }

      RunResult again = game.run();
      ASSERT_EQ(again.status, 2) << again.output;
      EXPECT_EQ(read_file(game.file("SOUND.TRE")), converted);
      EXPECT_EQ(read_file(game.file("SOUND.OLD")), archive);
      EXPECT_EQ(game.files(), BOTH_FILES) << "a temporary file was left behind";
    };
    for (int step = 0; step < KILLS; ++step) {
      int status = 0;
      bool backup_there = false;
      kill_at(run_time * 4 * step / (5 * KILLS), status, backup_there);
      if (HasFatalFailure()) return;
      // A run that finished before its kill went faster than the runs it
      // was timed by (other tests load the machine unevenly): timed again
      // now, the kill is tried again twice at most.
      for (int again = 0; status == 2 && again < 2; ++again) {
        run_time = std::min(run_time, time_of_run(before, archive, converted));
        kill_at(run_time * 4 * step / (5 * KILLS), status, backup_there);
        if (HasFatalFailure()) return;
      }
      if (status == 2) {
        ++finished;
      } else if (backup_there) {
        ++killed_after_backup;
      } else {
        ++killed_before_backup;
      }
    }
    std::printf("[ kind %d, run of %lld us: killed before the backup was whole: %d, after: %d, finished first: %d ]\n",
                static_cast<int>(before), static_cast<long long>(run_time.count()), killed_before_backup,
                killed_after_backup, finished);
    // A kill that comes after the end proves nothing.
    EXPECT_LE(finished, KILLS / 3) << "most kills came too late to test anything";
  }
}

TEST(FaultInjection, InterruptDuringTheBackupOrTheConversionLeavesNoTemporaryFile) {
  const Bytes archive = make_archive(12 * 1024 * 1024, 2);
  const Bytes converted = converted_from(archive);
  ASSERT_FALSE(converted.empty());
  for (bool backup_made : {false, true}) {
    for (int delay_ms : {1, 2, 3, 5, 10, 20, 40}) {
      SCOPED_TRACE(std::to_string(delay_ms) + " ms, backup made before: " + std::to_string(backup_made));
      GameDir game;
      write_file(game.file("SOUND.TRE"), archive);
      if (backup_made) write_file(game.file("SOUND.OLD"), archive);
      int pid = start_program(HALVMT32_EXE, {"game"}, game.cwd.path);
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      kill(pid, delay_ms % 2 == 0 ? SIGINT : SIGTERM);
      int status = wait_program(pid);
      if (status == 2) continue;  // it was quicker than the signal
      if (file_exists(game.file("SOUND.OLD"))) {
        EXPECT_EQ(read_file(game.file("SOUND.OLD")), archive);
        EXPECT_EQ(game.files(), BOTH_FILES);
      } else {
        EXPECT_EQ(game.files(), std::vector<std::string>{"SOUND.TRE"});
      }
      // The signal may come after the new SOUND.TRE took its place.
      Bytes now = read_file(game.file("SOUND.TRE"));
      EXPECT_TRUE(now == archive || now == converted) << "SOUND.TRE holds " << now.size() << " bytes of neither";
    }
  }
}

TEST(FaultInjection, RunsStartedTogetherTakeTurns) {
  const Bytes archive = make_archive(4 * 1024 * 1024, 5);
  Bytes converted;
  for (int pair = 0; pair < 10; ++pair) {
    SCOPED_TRACE(pair);
    GameDir game;
    write_file(game.file("SOUND.TRE"), archive);
    int first = start_program(HALVMT32_EXE, {"game"}, game.cwd.path);
    int second = start_program(HALVMT32_EXE, {"game"}, game.cwd.path);
    EXPECT_EQ(wait_program(first), 2);
    EXPECT_EQ(wait_program(second), 2);
    EXPECT_EQ(game.files(), BOTH_FILES);
    EXPECT_EQ(read_file(game.file("SOUND.OLD")), archive);
    if (converted.empty()) converted = read_file(game.file("SOUND.TRE"));
    EXPECT_EQ(read_file(game.file("SOUND.TRE")), converted);
  }
  EXPECT_NE(converted, archive);
}

// Where the folder cannot be locked (flock fails, as on some network file
// systems), two runs at once still both complete: neither deletes the
// other's temporary file.
TEST(FaultInjection, RunsWithoutLocksDoNotTripEachOther) {
  const Bytes archive = make_archive(4 * 1024 * 1024, 6);
  const Bytes converted = converted_from(archive);
  RunOptions no_locks;
  no_locks.fail_call = "flock";
  no_locks.fail_errno = ENOLCK;
  for (int pair = 0; pair < 10; ++pair) {
    SCOPED_TRACE(pair);
    GameDir game;
    write_file(game.file("SOUND.TRE"), archive);
    write_file(game.file("SOUND.OLD"), archive);
    int first = start_program(program_for(no_locks), {"game"}, game.cwd.path, no_locks);
    // The second starts while the first is writing its new file.
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + pair));
    int second = start_program(program_for(no_locks), {"game"}, game.cwd.path, no_locks);
    EXPECT_EQ(wait_program(first), 2);
    EXPECT_EQ(wait_program(second), 2);
    EXPECT_EQ(read_file(game.file("SOUND.TRE")), converted);
    EXPECT_EQ(game.files(), BOTH_FILES);
  }
  // Two first runs: each makes a backup, and the one that finds the
  // other's SOUND.OLD there takes it, as it holds the same bytes.
  for (int pair = 0; pair < 12; ++pair) {
    SCOPED_TRACE("first runs " + std::to_string(pair));
    GameDir game;
    write_file(game.file("SOUND.TRE"), archive);
    int first = start_program(program_for(no_locks), {"game"}, game.cwd.path, no_locks);
    std::this_thread::sleep_for(std::chrono::microseconds(200 * pair));
    int second = start_program(program_for(no_locks), {"game"}, game.cwd.path, no_locks);
    const int one = wait_program(first), other = wait_program(second);
    EXPECT_EQ(one, 2);
    // The later one may find SOUND.TRE converted already: a conversion of
    // the backup, converted again from it.
    EXPECT_EQ(other, 2);
    EXPECT_EQ(read_file(game.file("SOUND.OLD")), archive);
    EXPECT_EQ(read_file(game.file("SOUND.TRE")), converted);
    EXPECT_EQ(game.files(), BOTH_FILES);
  }
}

// Real XMI music of about `length` bytes: XMI files of one long tune each.
Bytes xmi_archive(size_t length) {
  std::string events = binary("\xFF\x01\x04Loop\xC1\x05\xB1\x07\x64\xB1\x0A\x20");
  while (events.size() < 200 * 1024) events += binary("\x91\x3C\x40\x10\x05\xE1\x00\x50\x03\x99\x24\x60\x08\x02");
  events += binary("\xFF\x2F\x00");
  const Bytes file = xdir(1) + cat_xmid(form_xmid(evnt(events)));
  Bytes out;
  while (out.size() < length) out = out + file;
  return out;
}

// The names in an export folder that are none of its tunes' files.
std::vector<std::string> hidden_in(const std::string& folder) {
  std::vector<std::string> hidden;
  if (!file_exists(folder)) return hidden;
  for (const std::string& name : list_dir(folder)) {
    if (name[0] == '.') hidden.push_back(name);
  }
  return hidden;
}

// An export killed at any moment, by any signal: an interrupt or a
// termination leaves no temporary file, a kill leaves some that the next
// export removes; the game folder is only read.
TEST(FaultInjection, ExportKilledAtAnyMomentLeavesNothingHidden) {
  const Bytes archive = xmi_archive(6 * 1024 * 1024);
  int left_by_kills = 0;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    for (const int delay_ms : {3, 10, 25, 60}) {
      SCOPED_TRACE("signal " + std::to_string(signal_number) + " after " + std::to_string(delay_ms) + " ms");
      GameDir game;
      write_file(game.file("SOUND.TRE"), archive);
      const std::string folder = game.cwd.path + "/heard";
      const int pid = start_program(HALVMT32_EXE, {"--export-mid", "heard", "game"}, game.cwd.path);
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      kill(pid, signal_number);
      wait_program(pid);
      if (signal_number != SIGKILL) {
        EXPECT_EQ(hidden_in(folder), std::vector<std::string>{});
      } else if (!hidden_in(folder).empty()) {
        ++left_by_kills;
      }
      RunResult again = game.run_with({"--export-mid", "heard", "game"}, "");
      EXPECT_EQ(again.status, 0) << again.errors;
      EXPECT_EQ(hidden_in(folder), std::vector<std::string>{});
      EXPECT_EQ(game.files(), std::vector<std::string>{"SOUND.TRE"});
      EXPECT_EQ(read_file(game.file("SOUND.TRE")), archive);
    }
  }
  std::printf("[ kills that left temporary files for the next export: %d of 4 ]\n", left_by_kills);
}

// An export beside a conversion of the same game folder: they take turns,
// so the General MIDI files are the original's, whichever runs first.
TEST(FaultInjection, ExportBesideAConversion) {
  const Bytes archive = xmi_archive(3 * 1024 * 1024);
  GameDir alone;
  write_file(alone.file("SOUND.TRE"), archive);
  ASSERT_EQ(alone.run_with({"--export-mid", "heard", "game"}, "").status, 0);
  const std::vector<std::string> names = list_dir(alone.cwd.path + "/heard");
  for (int pair = 0; pair < 6; ++pair) {
    SCOPED_TRACE(pair);
    GameDir game;
    write_file(game.file("SOUND.TRE"), archive);
    const int conversion = start_program(HALVMT32_EXE, {"--parse-xmi", "game"}, game.cwd.path);
    std::this_thread::sleep_for(std::chrono::milliseconds(pair * 3));
    const int exporting = start_program(HALVMT32_EXE, {"--export-mid", "heard", "game"}, game.cwd.path);
    EXPECT_EQ(wait_program(conversion), 2);
    EXPECT_EQ(wait_program(exporting), 0);
    EXPECT_EQ(list_dir(game.cwd.path + "/heard"), names);
    for (const std::string& name : names) {
      if (name.find("-gm.mid") == std::string::npos) continue;
      EXPECT_EQ(read_file(game.cwd.path + "/heard/" + name), read_file(alone.cwd.path + "/heard/" + name)) << name;
    }
  }
}

// A run killed while it writes the new SOUND.TRE beside the file that a
// link leads to, in another folder: the next run leaves nothing there.
TEST(FaultInjection, KilledWithTheArchiveLinkedElsewhereLeavesNothing) {
  const Bytes archive = make_archive(12 * 1024 * 1024, 7);
  int left_behind = 0;
  for (int delay_ms : {2, 5, 10, 20}) {
    SCOPED_TRACE(delay_ms);
    GameDir game;
    const std::string elsewhere = game.cwd.path + "/elsewhere";
    make_dir(elsewhere);
    write_file(elsewhere + "/MUSIC.DAT", archive);
    write_file(game.file("SOUND.OLD"), archive);
    std::filesystem::create_symlink(elsewhere + "/MUSIC.DAT", game.file("SOUND.TRE"));
    int pid = start_program(HALVMT32_EXE, {"game"}, game.cwd.path);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    kill(pid, SIGKILL);
    wait_program(pid);
    if (list_dir(elsewhere).size() > 1) ++left_behind;
    RunResult again = game.run();
    EXPECT_EQ(again.status, 2);
    EXPECT_EQ(list_dir(elsewhere), std::vector<std::string>{"MUSIC.DAT"});
    EXPECT_EQ(game.files(), BOTH_FILES);
  }
  std::printf("[ kills that left a file beside MUSIC.DAT: %d of 4 ]\n", left_behind);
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
       "1MB of space req.\n\nThere was an opening the source file \"game/SOUND.OLD\"!"},
      {"SOUND.TRE cannot be rewritten", true, 0444, 0644, 0555, 253,
       "\nThere was an error trying to create the destination file \"game/SOUND.TRE\"!"},
      {"SOUND.TRE may not be written, though the directory may", true, 0444, 0644, 0755, 253,
       "\nThere was an error trying to create the destination file \"game/SOUND.TRE\"!"},
      {"read-only game directory, backup there: no new SOUND.TRE can be made", true, 0644, 0644, 0555, 253,
       "\nThere was an error trying to create the destination file \"game/SOUND.TRE\"!"},
      {"SOUND.TRE cannot be read", false, 0000, 0, 0755, 254,
       "I couldn't find the source file: \"game/SOUND.TRE\"!\nNo such file exists"},
      {"SOUND.OLD cannot be read: it is not replaced", true, 0644, 0000, 0777, 251,
       "Now Backing up the original sound file.  1MB of space req.\n\nThere was an opening the source file "
       "\"game/SOUND.OLD\"!"},
  };
  for (const PermissionCase& c : cases) {
    SCOPED_TRACE(c.why);
    GameDir game;
    write_file(game.file("SOUND.TRE"), archive);
    if (c.backup_there) write_file(game.file("SOUND.OLD"), archive);
    chmod(game.file("SOUND.TRE").c_str(), c.archive_mode);
    if (c.backup_there) chmod(game.file("SOUND.OLD").c_str(), c.backup_mode);
    chmod(game.path().c_str(), c.dir_mode);
    RunResult result = game.run("y", as_nobody);
    chmod(game.path().c_str(), 0755);
    EXPECT_EQ(result.status, c.status);
    ASSERT_GE(result.output.size(), c.tail.size());
    EXPECT_EQ(result.output.substr(result.output.size() - c.tail.size()), c.tail);
    chmod(game.file("SOUND.TRE").c_str(), 0644);
    EXPECT_EQ(read_file(game.file("SOUND.TRE")), archive);
    if (c.backup_there) {
      chmod(game.file("SOUND.OLD").c_str(), 0644);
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
    GameDir game(name);
    const Bytes archive = make_archive(5000, 4);
    write_file(game.file("SOUND.TRE"), archive);
    // A folder whose name starts with a dash goes after "--".
    RunResult result = game.run_with({"--", name}, "y");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.output.find("Completed! File " + name + "/SOUND.TRE now is"), std::string::npos);
    EXPECT_EQ(read_file(game.file("SOUND.OLD")), archive);
  }

  struct DoorCase {
    const char* why;
    void (*prepare)(const GameDir&);
    int status;
    std::string tail;
    bool refused = false;  // the tail is a refusal of ours, on standard error
  };
  const DoorCase cases[] = {
      {"SOUND.TRE is a directory", [](const GameDir& g) { make_dir(g.file("SOUND.TRE")); }, 254,
       "I couldn't find the source file: \"game/SOUND.TRE\"!\nNo such file exists"},
      {"PATCHHLV.TXT is a directory",
       [](const GameDir& g) {
         write_file(g.file("SOUND.TRE"), "INFO\x93");
         std::remove(g.table().c_str());
         make_dir(g.table());
       },
       252, "conversion information.  Cannot run!\n"},
      {"table full of junk",
       [](const GameDir& g) {
         write_file(g.file("SOUND.TRE"), "INFO\x93");
         write_file(g.table(), binary("\x7F"
                                      "ELF\x02\x01\x01\x00 junk\r\n"));
       },
       251, "PATCHHLV.TXT entry 1 (line 1, column 1) holds \"\\x7FELF\\x02\", which is not a program number from 1 to 128, failing!", true},
      {"empty archive", [](const GameDir& g) { write_file(g.file("SOUND.TRE"), ""); }, 2,
       "Bytes processed: 0.Remember: This program has not been fully tested.\n"
       "By preliminary tests it should work as normal.\n"
       "The music should translate OK, while some channels will be silent.\n"
       "If anything occurs (Lockup, fatal error) while using the altered file.\n"
       "You can restore the original by typing\n\"COPY SOUND.OLD SOUND.TRE\".\n"
       "This will restore it back to the original form.\n"},
  };
  for (const DoorCase& c : cases) {
    SCOPED_TRACE(c.why);
    GameDir game;
    c.prepare(game);
    RunResult result = game.run();
    EXPECT_EQ(result.status, c.status);
    if (c.refused) {
      EXPECT_NE(flat(result.errors).find(c.tail), std::string::npos) << result.errors;
      continue;
    }
    ASSERT_GE(result.output.size(), c.tail.size()) << result.output;
    EXPECT_EQ(result.output.substr(result.output.size() - c.tail.size()), c.tail);
  }
}

}  // namespace
