// The command line's options on the built executable: where they stand,
// what an unknown one does, and a --parse-xmi run from end to end.
#include <gtest/gtest.h>

#include <string>

#include "files.h"
#include "game_dir.h"
#include "xmi_build.h"

namespace {

// A container of our own around one XMI file: a program change, a text, a
// note whose duration takes two bytes, End of Track.
const Bytes ARCHIVE =
    raw("TRE\x1A") + xdir(1) +
    cat_xmid(form_xmid(evnt("\xC3\x05\xFF\x01\x05Hello\x93\x3C\x40\x83\x10\xFF\x2F" + std::string(1, '\0'))));
const Bytes STRUCTURED =
    raw("TRE\x1A") + xdir(1) +
    cat_xmid(form_xmid(evnt("\xC8\x05\xFF\x01\x05Hello\x98\x3C\x40\x83\x10\xFF\x2F" + std::string(1, '\0'))));

std::string unknown(const std::string& option) {
  return "halvmt32: unknown option \"" + option +
         "\"\n"
         "Usage: halvmt32 [--parse-xmi | --check] GAME-DIRECTORY\n"
         "Type halvmt32 --help for more.\n";
}

TEST(Options, UnknownOptionTouchesNothing) {
  for (const auto& args : {std::vector<std::string>{"--dry-run", "game"}, std::vector<std::string>{"game", "--dry-run"},
                           std::vector<std::string>{"--parse-xmi", "--dry-run", "game"}}) {
    SCOPED_TRACE(args.back());
    GameDir game;
    write_file(game.file("SOUND.TRE"), ARCHIVE);
    RunResult result = game.run_with(args, "y");
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, unknown("--dry-run"));
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(game.files(), std::vector<std::string>{"SOUND.TRE"});
    EXPECT_EQ(read_file(game.file("SOUND.TRE")), ARCHIVE);
  }
}

TEST(Options, ParseXmiWhereverItStands) {
  const std::string log =
      "Start of XMI data found\n"
      "Patch change found: 6 changed to 6\n"
      "Meta Event: Text, length 5 -Hello\n"
      "Meta Event: End of Track, length ;C:1=C:17;C:2=C:17;C:3=C:17;C:4=C:17;C:5=C:17;C:6=C:17;C:7=C:17;C:8=C:17;"
      "C:9=C:4;C:10=C:170 -\n";
  for (const auto& args :
       {std::vector<std::string>{"--parse-xmi", "game"}, std::vector<std::string>{"game", "--parse-xmi"},
        std::vector<std::string>{"game", "--parse-xmi", "ignored"}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    GameDir game;
    write_file(game.file("SOUND.TRE"), ARCHIVE);
    RunResult result = game.run_with(args, "y");
    EXPECT_EQ(result.status, 2);
    const std::string head = "\nConverting GM \"" + join_path("game", "SOUND.OLD") + "\" into MT-32 to \"" +
                             join_path("game", "SOUND.TRE") + "\".\n";
    size_t at = result.output.find(head);
    ASSERT_NE(at, std::string::npos) << result.output;
    EXPECT_EQ(result.output.substr(at + head.size(), log.size()), log);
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
      {{"--help"}, "Usage: halvmt32 [--parse-xmi | --check] GAME-DIRECTORY\n"},
      {{"game", "--help"}, "Usage: halvmt32 [--parse-xmi | --check] GAME-DIRECTORY\n"},
      {{"--version"}, std::string("halvmt32 ") + HALVMT32_VERSION + "\n"},
      {{"-h"}, "Usage: halvmt32 [--parse-xmi | --check] GAME-DIRECTORY\n"},
      {{"-?", "game"}, "Usage: halvmt32 [--parse-xmi | --check] GAME-DIRECTORY\n"},
#ifdef _WIN32
      {{"/?"}, "Usage: halvmt32 [--parse-xmi | --check] GAME-DIRECTORY\n"},
      {{"/h"}, "Usage: halvmt32 [--parse-xmi | --check] GAME-DIRECTORY\n"},
#endif
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.args[0]);
    GameDir game;
    write_file(game.file("SOUND.TRE"), ARCHIVE);
    RunResult result = game.run_with(c.args, "y");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output.rfind(c.starts, 0), 0u) << result.output;
    EXPECT_EQ(game.files(), std::vector<std::string>{"SOUND.TRE"});
  }
  // The help names every option and every exit status.
  std::string help = GameDir().run_with({"--help"}, "").output;
  for (const char* part : {"--parse-xmi", "--check", "--help", "--version", "  --  ", "  2  ", "  0  ", "  1  ",
                           "  3  ", "  250  ", "  251  ", "  252  ", "  253  ", "  254  ", "  255  "}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

TEST(Options, DoubleDashEndsTheOptions) {
  ScratchDir cwd;
  const std::string dir = "--parse-xmi";
  make_dir(cwd.path + "/" + dir);
  write_file(cwd.path + "/PATCHHLV.TXT", identity_table_text());
  write_file(cwd.path + "/" + dir + "/SOUND.TRE", ARCHIVE);
  RunResult result = run_program(HALVMT32_EXE, {"--", dir}, cwd.path, "y");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.output.rfind(BANNER, 0), 0u);
  EXPECT_EQ(read_file(cwd.path + "/" + dir + "/SOUND.OLD"), ARCHIVE);
  // Converted byte by value: the duration byte 0x83 was taken for a note off.
  EXPECT_NE(read_file(cwd.path + "/" + dir + "/SOUND.TRE"), STRUCTURED);
}

}  // namespace
