// A player's first hour, on the built executable: --check after an undo,
// the tables found where they are installed, --parse-xmi failing before
// it asks, commands that paste, help where people look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files.h"
#include "game_dir.h"
#include "xmi_build.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// Runs the built program on throwaway game folders and checks its exit status, its words and the
// files it leaves. GameDir supplies a folder with a game in it, while Installed adds a copied
// program in a bin and share layout, so that table lookup can be tried apart from the current
// folder. Most tests start from these same few bytes of music: one program change, one note and an
// end of track. Here status 2 goes with a finished conversion, 0 with --check, and values from 250
// up with refusals.
const Bytes MUSIC = xdir(1) + cat_xmid(form_xmid(evnt(binary("\xC3\x05\x93\x3C\x40\x10\xFF\x2F\x00"))));
// Must match the program's wording letter for letter, spelling included: it is only used to assert
// that the prompt is absent, so a string that differed would let that check pass without testing
// anything.
const std::string PROMPT = "Is this undersood? (Y/N) ";

// SOUND.TRE put back from SOUND.OLD, as the README says to undo: the
// original music, whatever the names' case.
TEST(FirstHour, CheckAfterAnUndo) {
  // The second pair mixes cases, so on a case-sensitive file system both names must be found
  // without regard to case. The expected report uses capitals for either pair.
  for (const auto& names : std::vector<std::pair<std::string, std::string>>{{"SOUND.TRE", "SOUND.OLD"},
                                                                            {"Sound.Tre", "sound.old"}}) {
    SCOPED_TRACE(names.first);
    GameDir game;
    write_file(game.file(names.first), MUSIC);
    write_file(game.file(names.second), MUSIC);
    RunResult result = game.run_with({"--check", "game"}, "");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("SOUND.TRE is SOUND.OLD byte for byte: the game has its\n"
                                 "original music (not converted, or restored).\n"
                                 "To convert it so that it comes out right, type\n"
                                 "  halvmt32 --parse-xmi game\n"
                                 "To undo the conversion for good, delete SOUND.OLD as well.\n"),
              std::string::npos)
        << result.output;
    // Equal files mean nothing has been converted, so the report must not describe the music as if
    // a conversion had been made.
    EXPECT_EQ(result.output.find("Left as General MIDI"), std::string::npos);
  }
}

#ifndef _WIN32

// The program copied into a folder of its own, with or without tables
// beside it and in ../share/halvmt32, as an install lays them out.
struct Installed {
  ScratchDir root;
  GameDir game;  // its current folder holds no table
  std::string program() const { return root.path + "/bin/halvmt32"; }
  // A null table_folder installs no table at all. "/bin" already exists by the time the table is
  // written, while "/share/halvmt32" needs its parent made first.
  explicit Installed(const char* table_folder) {
    make_dir(root.path + "/bin");
    write_file(program(), read_file(HALVMT32_EXE));
    // The copy holds only the program's bytes, so it is given execute permission here before run()
    // starts it.
    chmod(program().c_str(), 0755);
    if (table_folder != nullptr) {
      const std::string folder = root.path + table_folder;
      if (std::string(table_folder) != "/bin") {
        make_dir(root.path + "/share");
        make_dir(folder);
      }
      write_file(folder + "/PATCHHLV.TXT", identity_table_text());
    }
    // The current folder is the first place searched, so a table left there would be used and hide
    // whether the installed one is found.
    std::remove(game.table().c_str());
    write_file(game.file("SOUND.TRE"), MUSIC);
  }
  // Starts the copy, not the original executable, because the search follows the program's own
  // location. The working folder is the one that holds "game", and the "y" answers the prompt.
  RunResult run(const std::vector<std::string>& args) const {
    return run_program(program(), args, game.cwd.path, "y");
  }
};

TEST(FirstHour, TheTableIsFoundWhereItIsInstalled) {
  {
    SCOPED_TRACE("beside the program");
    Installed installed("/bin");
    RunResult result = installed.run({"--parse-xmi", "game"});
    EXPECT_EQ(result.status, 2) << result.output << result.errors;
    EXPECT_EQ(other_words(result.errors), "") << "where the tables are, they are used without a word";
  }
  {
    SCOPED_TRACE("in the data folder");
    Installed installed("/share/halvmt32");
    RunResult result = installed.run({"--parse-xmi", "game"});
    EXPECT_EQ(result.status, 2) << result.output << result.errors;
    EXPECT_EQ(other_words(result.errors), "");
  }
  {
    SCOPED_TRACE("named by the option");
    Installed installed(nullptr);
    write_file(installed.root.path + "/mine.txt", identity_table_text());
    RunResult result = installed.run({"--parse-xmi", "--table", installed.root.path + "/mine.txt", "game"});
    EXPECT_EQ(result.status, 2) << result.output << result.errors;
    // The option is given in its other form, joined with "=". A named table that is missing must
    // end the run with 252, even though the run before it succeeded.
    RunResult missing = installed.run({"--parse-xmi", "--table=" + installed.root.path + "/none.txt", "game"});
    EXPECT_EQ(missing.status, 252);
    EXPECT_NE(flat(missing.errors).find("the table \"" + installed.root.path + "/none.txt\" cannot be read: No such file"),
              std::string::npos)
        << missing.errors;
  }
  {
    SCOPED_TRACE("nowhere");
    Installed installed(nullptr);
    RunResult result = installed.run({"--parse-xmi", "game"});
    EXPECT_EQ(result.status, 252);
    // The message lists the places in search order: the current folder, the program's folder, then
    // ../share/halvmt32 seen from the program.
    EXPECT_NE(flat(result.errors).find("PATCHHLV.TXT was looked for as \"./PATCHHLV.TXT\", \"" + installed.root.path +
                                 "/bin/PATCHHLV.TXT\", \"" + installed.root.path +
                                 "/share/halvmt32/PATCHHLV.TXT\""),
              std::string::npos)
        << result.errors;
    // The "y" was there to be read, so a lone SOUND.TRE shows that the run stopped before making a
    // backup.
    EXPECT_EQ(installed.game.files(), std::vector<std::string>{"SOUND.TRE"});
  }
  {
    SCOPED_TRACE("a bad table found elsewhere is named");
    Installed installed("/bin");
    // Replaces the good table with a single line, too short to use. The error has to give the full
    // path, since the user may not know which copy was read.
    write_file(installed.root.path + "/bin/PATCHHLV.TXT", "1\r\n");
    RunResult result = installed.run({"--parse-xmi", "game"});
    EXPECT_EQ(result.status, 251);
    EXPECT_NE(result.errors.find("the table read was \"" + installed.root.path + "/bin/PATCHHLV.TXT\".\n"),
              std::string::npos)
        << result.errors;
  }
}

// --parse-xmi finds out what it can before it asks: nothing is asked, and
// nothing changed, where the run could not go through.
TEST(FirstHour, ParseXmiFailsBeforeAsking) {
  struct EarlyCase {
    const char* why;
    int status;
    std::string said;  // on standard output or standard error
  };
  const EarlyCase cases[] = {
      {"no table", 252, "We couldn't open the PATCHHLV.TXT file"},
      {"a bad drum table", 251, "DRUMHLV.TXT is shorter than it should be, failing!"},
      {"a game folder that may not be written", 251,
       "the backup \"game/SOUND.OLD\" could not be made while creating the copy: Permission denied; nothing was "
       "changed."},
      {"a SOUND.TRE that may not be written", 253, "while opening SOUND.TRE for writing: Permission denied."},
      {"a SOUND.OLD that is no backup of SOUND.TRE", 250, "differ at offset"},
  };
  // Root ignores permission bits, so the read-only cases could not fail as expected if the program
  // ran with root's rights.
  RunOptions as_nobody;
  as_nobody.unprivileged = true;
  for (const EarlyCase& c : cases) {
    SCOPED_TRACE(c.why);
    GameDir game;
    write_file(game.file("SOUND.TRE"), MUSIC);
    // The text of each case also selects its setup below, so rewording one in the table means
    // rewording it here, or the case runs without its fault. As a std::string it is compared by
    // content, not by pointer.
    const std::string why = c.why;
    if (why == "no table") std::remove(game.table().c_str());
    if (why == "a bad drum table") write_file(game.cwd.path + "/DRUMHLV.TXT", "35\r\n");
    if (why == "a SOUND.TRE that may not be written") chmod(game.file("SOUND.TRE").c_str(), 0444);
    if (why == "a SOUND.OLD that is no backup of SOUND.TRE") {
      Bytes other = MUSIC;
      // One byte changes and the length stays the same, so the refusal must come from comparing
      // contents and not sizes.
      other[other.size() - 5] = 0x41;  // another velocity
      write_file(game.file("SOUND.OLD"), other);
    }
    // Mode 0555 lets the folder be entered and listed but no SOUND.OLD be created. The other cases
    // get 0777, so that the unprivileged user is stopped only by the fault under test.
    chmod(game.path().c_str(), why == "a game folder that may not be written" ? 0555 : 0777);
    const std::vector<std::string> before = game.files();
    // A "y" is ready on standard input, so a run that wrongly asked would go on to convert and be
    // caught by the checks on the files as well.
    RunResult result = game.run_with({"--parse-xmi", "game"}, "y", as_nobody);
    // Gives the owner write access again before the checks and before the folder is cleared away.
    chmod(game.path().c_str(), 0755);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output.find(PROMPT), std::string::npos) << result.output;
    EXPECT_NE(flat(result.output + result.errors).find(c.said), std::string::npos) << result.output << result.errors;
    EXPECT_EQ(game.files(), before);
    // The list of files compares names only, so the music's bytes are checked separately.
    EXPECT_EQ(read_file(game.file("SOUND.TRE")), MUSIC);
  }
}

// The command that --check suggests pastes into the shell as it stands.
TEST(FirstHour, SuggestedCommandsPaste) {
  // Each name breaks a careless command in its own way: a space splits it, an apostrophe ends
  // single quotes, a leading dash looks like an option, and double quotes and $ are special to the
  // shell.
  for (const std::string& name : {std::string("My Game"), std::string("it's"), std::string("-dash"),
                                  std::string("a \"b\" $c")}) {
    SCOPED_TRACE(name);
    GameDir game(name);
    write_file(game.file("SOUND.TRE"), MUSIC);
    RunResult check = game.run_with({"--check", "--", name}, "");
    const std::string head = "To convert it so that it comes out right, type\n  ";
    const size_t at = check.output.find(head);
    // Stops here if the text is missing, because adding to npos would wrap around and cut the
    // command from a meaningless position.
    ASSERT_NE(at, std::string::npos) << check.output;
    const size_t from = at + head.size();
    const std::string command = check.output.substr(from, check.output.find('\n', from) - from);
    // The prefix must be certain before it is cut off: substr(8) drops the eight letters of
    // "halvmt32" and keeps the space, so "halvmt32 --parse-xmi game" leaves " --parse-xmi game" to
    // follow the quoted path.
    ASSERT_EQ(command.rfind("halvmt32 ", 0), 0u);
    // The same words, with the program's path in front: the shell takes
    // them apart, and the run converts the game.
    const std::string shell_line = "printf y | '" + std::string(HALVMT32_EXE) + "'" + command.substr(8) + " >/dev/null";
    // A pipeline's status is that of its last command, so the 2 comes from the program and not
    // from printf, which supplies the answer.
    RunResult pasted = run_program("/bin/sh", {"-c", shell_line}, game.cwd.path, "");
    EXPECT_EQ(pasted.status, 2) << shell_line;
    EXPECT_TRUE(file_exists(game.file("SOUND.OLD")));
  }
}

#endif

TEST(FirstHour, AUsageThatPointsOnAndExtraArgumentsSaid) {
  GameDir game;
  write_file(game.file("SOUND.TRE"), MUSIC);
  RunResult bare = game.run_with({}, "");
  EXPECT_EQ(bare.status, 255);
  EXPECT_EQ(bare.errors,
            "halvmt32: to convert so that real music comes out right, type\n"
            "  halvmt32 --parse-xmi GAME-DIRECTORY\n"
            "and halvmt32 --help for everything else.\n");
  RunResult extra = game.run_with({"--parse-xmi", "game", "other", "more"}, "y");
  EXPECT_EQ(extra.status, 2);
  EXPECT_NE(flat(extra.errors).find("halvmt32: warning: only the first game directory is used; \"other\" and what follows "
                              "is ignored."),
            std::string::npos)
      << extra.errors;
  // With -h taken as a folder, the run fails with 254 because no such game is there; read as an
  // option it would have asked for help.
  RunResult dashed = game.run_with({"--", "-h"}, "y");
  EXPECT_EQ(dashed.status, 254) << "after --, -h is a folder's name";
}

}  // namespace
