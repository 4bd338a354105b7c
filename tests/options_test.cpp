// The command line's options on the built executable: where they stand,
// what an unknown one does, and a --parse-xmi run from end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "exit_status.h"
#include "files.h"
#include "game_dir.h"
#include "message.h"
#include "xmi_build.h"

namespace {

// A container of our own around one XMI file: a program change, a text, a
// note whose duration takes two bytes, End of Track.
const Bytes ARCHIVE =
    raw("TRE\x1A") + xdir(1) +
    cat_xmid(form_xmid(evnt("\xC3\x05\xFF\x01\x05Hello\x93\x3C\x40\x83\x10\xFF\x2F" + std::string(1, '\0'))));
// What --parse-xmi makes of ARCHIVE: the status bytes C3 and 93 become C8 and 98, so MIDI channel
// 4 goes out on MIDI channel 9. Program 5, the text and the two-byte duration 83 10 (3 * 128 + 16
// = 400 ticks) stay as they were, so both archives have the same length.
const Bytes STRUCTURED =
    raw("TRE\x1A") + xdir(1) +
    cat_xmid(form_xmid(evnt("\xC8\x05\xFF\x01\x05Hello\x98\x3C\x40\x83\x10\xFF\x2F" + std::string(1, '\0'))));

// Compared with the whole of standard error, so one extra or missing character in the usage text
// fails the tests.
std::string unknown(const std::string& option) {
  return "halvmt32: unknown option \"" + option +
         "\"\n"
         "Usage: halvmt32 [--parse-xmi] [--yes] GAME-DIRECTORY\n"
         "Type halvmt32 --help for more.\n";
}

// Every dash word before "--" that is no option is unknown: a folder of
// such a name goes after "--".
TEST(Options, UnknownOptionTouchesNothing) {
  struct UnknownCase {
    std::vector<std::string> args;
    std::string option;
  };
  const UnknownCase cases[] = {
      {{"--dry-run", "game"}, "--dry-run"}, {{"game", "--dry-run"}, "--dry-run"},
      {{"--parse-xmi", "--dry-run", "game"}, "--dry-run"}, {{"-V", "game"}, "-V"}, {{"-v", "game"}, "-v"},
      {{"game", "-x"}, "-x"},
  };
  // Each run gets "y" as its input. A run that got past the option check would thus have its
  // question answered and convert the archive, and the file checks below would show it.
  for (const UnknownCase& c : cases) {
    SCOPED_TRACE(c.option);
    GameDir game;
    write_file(game.file("SOUND.TRE"), ARCHIVE);
    RunResult result = game.run_with(c.args, "y");
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, unknown(c.option));
    EXPECT_EQ(result.status, 255);
    // A conversion leaves the original as SOUND.OLD, so a folder with SOUND.TRE alone shows that
    // none was begun.
    EXPECT_EQ(game.files(), std::vector<std::string>{"SOUND.TRE"});
    EXPECT_EQ(read_file(game.file("SOUND.TRE")), ARCHIVE);
  }
}

// An option that names a file or folder takes the next word only where it
// is no dash word, and an empty name is none: --export-mid --check game
// makes no folder named --check.
TEST(Options, AFileOptionWithoutItsName) {
  // The name can be missing in four ways: a dash word follows, an empty word follows, nothing
  // stands after the equals sign, or the command line ends. `what` is the noun the message uses
  // for the missing name.
  const struct {
    std::vector<std::string> args;
    std::string option, what;
  } cases[] = {
      {{"--export-mid", "--check", "game"}, "--export-mid", "folder"},
      {{"--table", "", "--parse-xmi", "game"}, "--table", "file"},
      {{"--drum-table=", "--parse-xmi", "game"}, "--drum-table", "file"},
      {{"--parse-xmi", "game", "--table"}, "--table", "file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    GameDir game;
    write_file(game.file("SOUND.TRE"), ARCHIVE);
    const RunResult result = game.run_with(c.args, "y");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.output, "");
    // Only the first sentence goes through wrapped(); the hint about --help is added after it as a
    // line of its own.
    EXPECT_EQ(result.errors, wrapped("halvmt32: " + c.option + " names no " + c.what +
                                     " (one whose name starts with a dash is given as " + c.option + "=NAME).\n") +
                                 "Type halvmt32 --help for more.\n");
    EXPECT_EQ(list_dir(game.cwd.path).size(), 2u);  // the table and the game folder, and nothing made
    EXPECT_EQ(read_file(game.file("SOUND.TRE")), ARCHIVE);
  }
}

// An option that does nothing in the run asked for is refused, with why.
TEST(Options, OptionsThatDoNothingAreRefused) {
  // `why` is the bare reason; the check below adds the program's name before it and the full stop
  // after it.
  struct PointlessCase {
    std::vector<std::string> args;
    std::string why;
  };
  const PointlessCase cases[] = {
      {{"--no-pan-mirror", "game"}, "--no-pan-mirror works with --parse-xmi: without it, pans are left as they are"},
      {{"--drum-table", "D.TXT", "game"},
       "--drum-table works with --parse-xmi: without it, rhythm keys are left as they are"},
      {{"--check", "--parse-xmi", "game"}, "--check converts nothing, so --parse-xmi does nothing with it"},
      {{"--check", "--no-pan-mirror", "game"}, "--check converts nothing, so --no-pan-mirror does nothing with it"},
      {{"--check", "-y", "game"}, "--check asks nothing, so --yes does nothing with it"},
      {{"--restore", "--parse-xmi", "game"}, "--restore converts nothing, so --parse-xmi does nothing with it"},
      {{"--restore", "--table", "T.TXT", "game"}, "--restore converts nothing, so a table does nothing with it"},
      {{"--check", "--restore", "game"}, "--check, --restore and --export-mid are runs of their own: give one of them"},
      {{"--export-mid", "out", "--check", "game"},
       "--check, --restore and --export-mid are runs of their own: give one of them"},
      {{"--export-mid", "out", "--yes", "game"}, "--export-mid asks nothing, so --yes does nothing with it"},
  };
  for (const PointlessCase& c : cases) {
    SCOPED_TRACE(c.why);
    GameDir game;
    write_file(game.file("SOUND.TRE"), ARCHIVE);
    RunResult result = game.run_with(c.args, "y");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.output, "");
    // The whole of standard error is compared, so a run with a pointless option gives one reason
    // and no second message.
    EXPECT_EQ(result.errors, wrapped("halvmt32: " + c.why + ".\n") + "Type halvmt32 --help for more.\n");
    EXPECT_EQ(game.files(), std::vector<std::string>{"SOUND.TRE"});
  }
}

// --yes answers the question; without it the end of input is no answer Y.
TEST(Options, YesAnswersTheQuestion) {
  // The input is empty here, so the run can only convert if the option itself answers the
  // question. Status 2 is what a finished conversion returns.
  for (const char* yes : {"--yes", "-y"}) {
    SCOPED_TRACE(yes);
    GameDir game;
    write_file(game.file("SOUND.TRE"), ARCHIVE);
    RunResult result = game.run_with({"--parse-xmi", yes, "game"}, "");
    EXPECT_EQ(result.status, 2) << result.output;
    EXPECT_EQ(read_file(game.file("SOUND.TRE")), STRUCTURED);
  }
  // The same empty input without --yes: the end of input counts as No, the run ends with status 1
  // and the archive keeps its bytes.
  GameDir game;
  write_file(game.file("SOUND.TRE"), ARCHIVE);
  RunResult result = game.run_with({"--parse-xmi", "game"}, "");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("No.\nExiting without conversion.\n"), std::string::npos);
  EXPECT_EQ(read_file(game.file("SOUND.TRE")), ARCHIVE);
}

TEST(Options, ParseXmiWhereverItStands) {
  // The log counts programs and channels from 1: program byte 05 is shown as 6, and C:9=C:4 is the
  // move from status nibble 3 to nibble 8 seen in STRUCTURED.
  const std::string log =
      "Start of XMI data found\n"
      "Patch change found: 6 changed to 6\n"
      "Meta Event: Text, length 5 -Hello\n"
      "Meta Event: End of Track, length ;C:1=C:17;C:2=C:17;C:3=C:17;C:4=C:17;C:5=C:17;C:6=C:17;C:7=C:17;C:8=C:17;"
      "C:9=C:4;C:10=C:170 -\n";
  // The option works before and after the folder, and a second plain word after the folder changes
  // nothing in the result.
  for (const auto& args :
       {std::vector<std::string>{"--parse-xmi", "game"}, std::vector<std::string>{"game", "--parse-xmi"},
        std::vector<std::string>{"game", "--parse-xmi", "ignored"}}) {
    // Each list needs at least two words, because args[1] is read without a check.
    SCOPED_TRACE(args[0] + " " + args[1]);
    GameDir game;
    write_file(game.file("SOUND.TRE"), ARCHIVE);
    RunResult result = game.run_with(args, "y");
    EXPECT_EQ(result.status, 2);
    // The conversion reads the original under its backup name, SOUND.OLD, and writes the result
    // under the old name, SOUND.TRE.
    const std::string head = "\nConverting GM \"" + join_path("game", "SOUND.OLD") + "\" into MT-32 to \"" +
                             join_path("game", "SOUND.TRE") + "\".\n";
    size_t at = result.output.find(head);
    // This must stop the test: with npos, at + head.size() would wrap round to a small offset and
    // the next check would compare unrelated text.
    ASSERT_NE(at, std::string::npos) << result.output;
    // Taking exactly log.size() characters right after the heading proves that nothing is printed
    // between the heading and the first event, while the text after the log stays free.
    EXPECT_EQ(result.output.substr(at + head.size(), log.size()), log);
    // The two events are the program change and the note. The text and End of Track carry no
    // channel and are not counted here.
    EXPECT_NE(result.output.find("Events Channel #4: 2\n"), std::string::npos);
    EXPECT_NE(result.output.find("Bytes processed: " + std::to_string(ARCHIVE.size()) + ".Remember:"),
              std::string::npos);
    EXPECT_EQ(read_file(game.file("SOUND.TRE")), STRUCTURED);
    EXPECT_EQ(read_file(game.file("SOUND.OLD")), ARCHIVE);
  }
}

TEST(Options, HelpAndVersionTouchNothing) {
  struct InfoCase {
    std::vector<std::string> args;
    std::string starts;
  };
  const InfoCase cases[] = {
      {{"--help"}, "Usage: halvmt32 [--parse-xmi] [--yes] GAME-DIRECTORY\n"},
      {{"game", "--help"}, "Usage: halvmt32 [--parse-xmi] [--yes] GAME-DIRECTORY\n"},
      {{"--version"}, std::string("halvmt32 ") + HALVMT32_VERSION + "\n"},
      {{"-h"}, "Usage: halvmt32 [--parse-xmi] [--yes] GAME-DIRECTORY\n"},
      {{"-?", "game"}, "Usage: halvmt32 [--parse-xmi] [--yes] GAME-DIRECTORY\n"},
#ifdef _WIN32
      {{"/?"}, "Usage: halvmt32 [--parse-xmi] [--yes] GAME-DIRECTORY\n"},
      {{"/h"}, "Usage: halvmt32 [--parse-xmi] [--yes] GAME-DIRECTORY\n"},
#endif
  };
  // The "y" and the archive are there for the same reason as with unknown options: a help word
  // that was overlooked would lead to a visible conversion.
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.args[0]);
    GameDir game;
    write_file(game.file("SOUND.TRE"), ARCHIVE);
    RunResult result = game.run_with(c.args, "y");
    EXPECT_EQ(result.status, 0);
    // rfind with position 0 can match only at the very start, so the output has to begin with this
    // text, with no banner before it.
    EXPECT_EQ(result.output.rfind(c.starts, 0), 0u) << result.output;
    EXPECT_EQ(game.files(), std::vector<std::string>{"SOUND.TRE"});
  }
  // The help names every option.
  std::string help = GameDir().run_with({"--help"}, "").output;
  // The blanks round the last "--" matter: without them the dashes of any long option would match,
  // and a help text that left out the bare "--" would pass.
  for (const char* part : {"--parse-xmi", "--no-pan-mirror", "--yes", "--check", "--restore", "--table",
                           "--drum-table", "--help", "--version", "  --  "}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

// The statuses of one line each, read from `text` after `from`: the
// numbers that `line_start` begins a line with, in order.
std::vector<int> statuses_in(const std::string& text, const std::string& from, const std::string& line_start,
                             const std::string& until) {
  // Walks from line feed to line feed between `from` and `until`. A missing heading gives an empty
  // list, which then fails the caller's comparison.
  std::vector<int> found;
  size_t at = text.find(from);
  // The search for the end starts behind the heading, so an earlier `until` in the text does not
  // count. If none follows, `end` is npos and the lines are read to the end of the text.
  const size_t end = text.find(until, at == std::string::npos ? 0 : at + from.size());
  // `at` is the heading at first and a line feed from then on, so at + 1 is where a line begins.
  // That position is at most text.size(), which compare() still accepts.
  for (; at != std::string::npos && at < end; at = text.find('\n', at + 1)) {
    const size_t begin = at + 1;
    // `line_start` may itself hold a line feed: for the manual page, ".TP\n.B " has to match
    // across two lines.
    if (text.compare(begin, line_start.size(), line_start) != 0) continue;
    const size_t digits = begin + line_start.size();
    // A line with the right start but no digit after it, such as the header of a table, is passed
    // over. The cast is needed because isdigit is undefined for negative char values.
    if (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
      found.push_back(std::atoi(text.c_str() + digits));
    }
  }
  return found;
}

// Every status the program ends with is in one table, the same in the
// help, the manual page and the README.
TEST(Options, EveryStatusInOneTable) {
  std::vector<int> statuses;
  for (int status : {COMPLETED_STATUS, CLEAN_STATUS, FAILED_STATUS, NO_MUSIC_STATUS, CANNOT_TELL_STATUS,
                     NOT_THE_BACKUP_STATUS, NO_SOURCE_STATUS, TABLE_BAD_STATUS, TABLE_MISSING_STATUS,
                     NO_DESTINATION_STATUS, NO_ARCHIVE_STATUS, USAGE_STATUS}) {
    // The shell sees only the low byte of a status, so -5 is listed as 251. Statuses that share a
    // number are kept once, at their first place, and the order of the list above is the order the
    // documents must use.
    if (std::find(statuses.begin(), statuses.end(), status & 0xFF) == statuses.end()) statuses.push_back(status & 0xFF);
  }
  const std::string help = GameDir().run_with({"--help"}, "").output;
  const std::string man = text_of(std::string(HALVMT32_SOURCE_DIR) + "/docs/halvmt32.1");
  const std::string readme = text_of(std::string(HALVMT32_SOURCE_DIR) + "/README.md");
  // Vectors are compared in order and length, so a status that is missing, added or moved in one
  // of the three texts fails.
  EXPECT_EQ(statuses_in(help, "Exit status:", "  ", "\n\n"), statuses);
  EXPECT_EQ(statuses_in(man, ".SH EXIT STATUS", ".TP\n.B ", "\n.PP"), statuses);
  EXPECT_EQ(statuses_in(readme, "## Exit statuses", "| ", "\n\nA completed"), statuses);
}

// The folder itself bears the name of an option, so the test sets up its own working directory and
// calls run_program directly. The patch table goes beside the folder, not into it.
TEST(Options, DoubleDashEndsTheOptions) {
  ScratchDir cwd;
  const std::string dir = "--parse-xmi";
  make_dir(cwd.path + "/" + dir);
  write_file(cwd.path + "/PATCHHLV.TXT", identity_table_text());
  write_file(cwd.path + "/" + dir + "/SOUND.TRE", ARCHIVE);
  RunResult result = run_program(HALVMT32_EXE, {"--", dir}, cwd.path, "y");
  EXPECT_EQ(result.status, 2);
  // The banner comes first on a normal run, which shows that the word after "--" was taken as the
  // folder.
  EXPECT_EQ(result.output.rfind(BANNER, 0), 0u);
  EXPECT_EQ(read_file(cwd.path + "/" + dir + "/SOUND.OLD"), ARCHIVE);
  // Converted byte by value: the duration byte 0x83 was taken for a note off.
  EXPECT_NE(read_file(cwd.path + "/" + dir + "/SOUND.TRE"), STRUCTURED);
}

}  // namespace
