// End-to-end runs of the built executable on scratch game directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console.h"
#include "conversion_state.h"
#include "files.h"
#include "game_dir.h"
#include "message.h"
#include "report.h"
#include "xmi_build.h"

namespace {

// Runs the built program on scratch game directories and compares its output, exit status and
// files with exact expected values. The constants and helpers at the top put together the
// transcript in the order the program prints it: banner, warning and question, backup, conversion
// log, counts and closing text. Most runs use ARCHIVE and must give CONVERTED, with SOUND.OLD as
// the source of every conversion and SOUND.TRE as its target. Later tests cover the report's
// counters and writes that fail partway. One of them calls print_report directly, so it has to
// reset the shared conversion state first.
const std::string USAGE =
    "\nError: Location of Halvorix missing from command line!\n"
    "Operation:\n   Type:\nHALVMT32 C:\\HALVORIX\nWhere C:\\HALVORIX is the location of the Halvorix Program.\n";

const std::string WARNING_AND_PROMPT =
    "Note: This program has not been fully tested.\n"
    "By preliminary tests it should work as normal.\n"
    "The music should translate OK, while some channels will be silent.\n"
    "If anything occurs (Lockup, fatal error) while using the altered file.\n"
    "You can restore the original by typing\n"
    "\"COPY SOUND.OLD SOUND.TRE\".\n"
    "This will restore it back to the original form.\n"
    "1MB of free space is required for the operation to be successful.\n"
    "\nIs this undersood? (Y/N) ";

// Relative, because the program prints the directory as it was typed and the tests pass just
// "game".
const std::string GAME_TRE = join_path("game", "SOUND.TRE");
const std::string GAME_OLD = join_path("game", "SOUND.OLD");

// The answer shown is "No." for whatever key was not a yes, even for "q" or the end of the input.
const std::string DECLINED = "No.\nExiting without conversion.\n";
const std::string BACKING_UP = "\nNow Backing up the original sound file.  1MB of space req.\n";
// Has no line end of its own: the transcript that follows starts with one.
const std::string SKIPPING = "\nBackup already created... skipping";

// Two XMI files inside an archive, with bytes between them that hold no tag.
const std::string ARCHIVE = binary(
    "TREE\x00\x02\x90\x91"
    "FORM\x00\x00\x00\x0EXDIRINFO\x00\x01"
    "CAT \x00\x00\x00\x30XMIDFORM\x00\x00\x00\x24XMIDEVNT\x00\x00\x00\x1A"
    "\xC0\x00\xFF\x01\x05Hello\xFF\x51\x03\x07\xA1\x20\x93\x3C\x40\x83\x10\x99\x24\x7F\x10\xFF\x2F\x00"
    "\x90\x91 between "
    "FORM\x00\x00\x00\x0EXDIRINFO\x00\x01"
    "\xC1\x30\x91\x40\x40\x20\xFF\x2F\x00");

// What the byte-by-value rule makes of ARCHIVE, at the same length. In the first sequence channel
// 1 moves to 9 (0xC0 to 0xC8) and channel 4 to 8 (0x93 to 0x97), while channel 10 stays. The
// duration 0x83 0x10 has a first byte that looks like a note off on channel 4, so it becomes 0x87.
// The 0xA1 inside the tempo data is copied, and so are the 0x90 0x91 before the first tag and
// between the sequences. The second sequence starts its mapping afresh, with channel 2 on 9.
const std::string CONVERTED = binary(
    "TREE\x00\x02\x90\x91"
    "FORM\x00\x00\x00\x0EXDIRINFO\x00\x01"
    "CAT \x00\x00\x00\x30XMIDFORM\x00\x00\x00\x24XMIDEVNT\x00\x00\x00\x1A"
    "\xC8\x00\xFF\x01\x05Hello\xFF\x51\x03\x07\xA1\x20\x97\x3C\x40\x87\x10\x99\x24\x7F\x10\xFF\x2F\x00"
    "\x90\x91 between "
    "FORM\x00\x00\x00\x0EXDIRINFO\x00\x01"
    "\xC8\x30\x98\x40\x40\x20\xFF\x2F\x00");

// 17 stands for an output channel that no source channel has taken; real channels are 1 to 16.
const std::string FREE7 = ";C:1=C:17;C:2=C:17;C:3=C:17;C:4=C:17;C:5=C:17;C:6=C:17;C:7=C:17";

// The channel table is printed in the middle of the End of Track line, before the length.
// "C:10=C:170" is therefore the entry "C:10=C:17" followed by the length 0. Programs are shown
// counted from 1: the byte 0x30 is 48 and appears as 49, unchanged because the table in use maps
// every program to itself.
const std::string CONVERSION_LOG =
    "Start of XMI data found\n"
    "Uses N/A channel #1\n"
    "Patch change found: 1 changed to 1\n"
    "Meta Event: Text, length 5 -Hello\n"
    "Meta Event: Tempo Change, length 3 -\n"
    "Meta Event: End of Track, length " + FREE7 + ";C:8=C:4;C:9=C:1;C:10=C:170 -\n"
    "Start of XMI data found\n"
    "Patch change found: 49 changed to 49\n"
    "Meta Event: End of Track, length " + FREE7 + ";C:8=C:17;C:9=C:2;C:10=C:170 -\n";

// Events are counted under their source channel, over both sequences. Channel 4 has two, the note
// 0x93 and the duration byte 0x83 taken for an event; channel 2 has the program change 0xC1 and
// the note 0x91. With one each on channels 1 and 10 that makes 6. The one unavailable use is the
// program change on channel 1.
std::string counts_for_archive() {
  const int counts[16] = {1, 2, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  std::string text;
  for (int k = 1; k <= 16; ++k) {
    text += "Events Channel #" + std::to_string(k) + ": " + std::to_string(counts[k - 1]) + "\n";
  }
  return text + "Nonavail uses: 1 Total # of MIDI events: 6, lcu=1\n";
}

// Builds everything printed after the backup message, with dir as it was typed. The source named
// is SOUND.OLD, not SOUND.TRE, on a first run as well. The byte count is followed directly by
// "Remember:", without a line end between them.
std::string conversion_transcript(const std::string& dir) {
  return "\nCommencing with AIL .XMI conversion: General MIDI to Roland MT-32 patches.\n"
         "\nConverting GM \"" + join_path(dir, "SOUND.OLD") + "\" into MT-32 to \"" + join_path(dir, "SOUND.TRE") +
         "\".\n" +
         CONVERSION_LOG + counts_for_archive() + "Completed! File " + join_path(dir, "SOUND.TRE") +
         " now is a \"MT-32\" file!\nBytes processed: " + std::to_string(ARCHIVE.size()) +
         ".Remember: This program has not been fully tested.\n"
         "By preliminary tests it should work as normal.\n"
         "The music should translate OK, while some channels will be silent.\n"
         "If anything occurs (Lockup, fatal error) while using the altered file.\n"
         "You can restore the original by typing\n"
         "\"COPY SOUND.OLD SOUND.TRE\".\n"
         "This will restore it back to the original form.\n";
}

TEST(RunFlow, MissingArgumentShowsUsage) {
  GameDir game;
  // An empty argument counts as a missing one. The trace shows the number of arguments, 0 or 1, to
  // tell the two runs apart.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{""}}) {
    SCOPED_TRACE(args.size());
    RunResult result = game.run_with(args, "y");
    EXPECT_EQ(result.output, BANNER + USAGE);
    EXPECT_EQ(result.status, 255);
  }
}

TEST(RunFlow, MissingArchiveStopsBeforeThePrompt) {
  GameDir game;
  // The directory is empty, so the run must stop with the name of the missing file before it shows
  // the warning or asks its question.
  RunResult result = game.run();
  EXPECT_EQ(result.output, BANNER + "I couldn't find the source file: \"" + GAME_TRE + "\"!\nNo such file exists");
  EXPECT_EQ(result.status, 254);

  // A backup alone is not enough: the archive itself must be there.
  write_file(game.file("SOUND.OLD"), ARCHIVE);
  result = game.run();
  EXPECT_EQ(result.status, 254);
  EXPECT_EQ(game.files(), std::vector<std::string>{"SOUND.OLD"});
}

TEST(RunFlow, AnythingButYesChangesNothing) {
  // The empty string is the end of the input, and "\x1b[A" is what a terminal sends for the up
  // arrow: several bytes for one key, none of them a yes.
  for (const std::string key : {"n", "N", "\n", "", "\x1b[A", "q"}) {
    SCOPED_TRACE(key);
    GameDir game;
    write_file(game.file("SOUND.TRE"), ARCHIVE);
    RunResult result = game.run(key);
    EXPECT_EQ(result.output, BANNER + WARNING_AND_PROMPT + DECLINED);
    EXPECT_EQ(result.status, 1);
    // No SOUND.OLD either: the backup is made only after a yes.
    EXPECT_EQ(game.files(), std::vector<std::string>{"SOUND.TRE"});
    EXPECT_EQ(text_of(game.file("SOUND.TRE")), ARCHIVE);
  }
}

// Without --parse-xmi the run says on standard error, before the
// question, what this way would damage; where it damages nothing, nothing.
// Standard output stays the 1993 transcript either way.
TEST(RunFlow, TheDamagingWayIsToldBeforeTheQuestion) {
  // No byte of 0x80 or more stands outside a real event here: the duration is the single byte 0x10
  // and the chunk lengths are small. The value rule then finds just the events, and there is
  // nothing to warn of. ARCHIVE differs by its duration 0x83 0x10.
  const Bytes harmless = raw("TRE\x1A") + xdir(1) + cat_xmid(form_xmid(evnt(binary("\xC3\x05\x93\x3C\x40\x10\xFF\x2F\x00"))));
  struct WarningCase {
    const char* name;
    Bytes archive;
    std::string errors;
  };
  const WarningCase cases[] = {
      {"a duration taken for an event", raw(ARCHIVE),
       "\nhalvmt32: warning: without --parse-xmi, this way of converting damages the one\n"
       "tune in SOUND.TRE: bytes that are no events are rewritten by their value.\n"
       "--parse-xmi converts them all without damage: to stop here, answer N, then type\n"
       "  halvmt32 --parse-xmi game\n"},
      {"harmless", harmless, ""},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameDir game;
    write_file(game.file("SOUND.TRE"), c.archive);
    // Answering no shows that the warning comes before the question and does not depend on a
    // conversion having run.
    RunResult result = game.run("n");
    EXPECT_EQ(result.output, BANNER + WARNING_AND_PROMPT + DECLINED);
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(read_file(game.file("SOUND.TRE")), c.archive);
  }
}

// --parse-xmi over a SOUND.TRE without music changes nothing and says so.
TEST(RunFlow, ParseXmiOverNoMusicChangesNothing) {
  const std::string none = "\nhalvmt32: \"" + GAME_TRE +
                           "\" holds no XMI music: it is empty or holds no XMI\n"
                           "data, so --parse-xmi has nothing to convert; nothing was changed.\n";
  const std::string unreadable = "\nhalvmt32: \"" + GAME_TRE +
                                 "\" holds XMI data, but no sequence of it can be read,\n"
                                 "so --parse-xmi has nothing to convert; nothing was changed.\n";
  const std::string cut = "\nhalvmt32: \"" + GAME_TRE +
                          "\" is cut off at byte 22, in its CAT chunk at offset\n"
                          "22: music is missing (a copy or a download that stopped short), so --parse-xmi\n"
                          "has nothing to convert; nothing was changed.\n";
  // The first is a directory chunk of 22 bytes with nothing after it, hence the offset 22 in the
  // message. The second is complete in its structure but has a TIMB chunk and no EVNT, so there is
  // no sequence to read.
  const Bytes directory_only = xdir(1), no_sequence = xdir(1) + cat_xmid(form_xmid(chunk("TIMB", {0, 0})));
  const std::pair<std::string, std::string> cases[] = {
      {"", none},
      {"TREE no music at all", none},
      {std::string(directory_only.begin(), directory_only.end()), cut},
      {std::string(no_sequence.begin(), no_sequence.end()), unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    GameDir game;
    write_file(game.file("SOUND.TRE"), c.first);
    RunResult result = game.run_with({"--parse-xmi", "game"}, "y");
    EXPECT_EQ(result.status, 3);
    // The yes is never asked for: after the banner the run stops with status 3, and no backup is
    // made.
    EXPECT_EQ(result.output, BANNER);
    EXPECT_EQ(result.errors, c.second);
    EXPECT_EQ(game.files(), std::vector<std::string>{"SOUND.TRE"});
  }
  // Music cut off by the file's end is music: it converts as far as it goes.
  const Bytes tune =
      raw("TRE\x1A") + xdir(1) + cat_xmid(form_xmid(evnt(binary("\xC3\x05\x93\x3C\x40\x10\xFF\x2F\x00"))));
  GameDir cut_game;
  // Four bytes off the end take the End of Track with them, but the program change and the note
  // before it remain to be converted.
  write_file(cut_game.file("SOUND.TRE"), Bytes(tune.begin(), tune.end() - 4));
  EXPECT_EQ(cut_game.run_with({"--parse-xmi", "game"}, "y").status, 2);
}

TEST(RunFlow, FirstRunBacksUpAndConvertsSecondRunGivesTheSame) {
  for (const std::string key : {"y", "Y"}) {
    SCOPED_TRACE(key);
    GameDir game;
    write_file(game.file("SOUND.TRE"), ARCHIVE);
    RunResult first = game.run(key);
    EXPECT_EQ(first.output, BANNER + WARNING_AND_PROMPT + BACKING_UP + conversion_transcript("game"));
    EXPECT_EQ(first.status, 2);
    EXPECT_EQ(text_of(game.file("SOUND.OLD")), ARCHIVE);
    EXPECT_EQ(text_of(game.file("SOUND.TRE")), CONVERTED);
    EXPECT_EQ(game.files(), (std::vector<std::string>{"SOUND.OLD", "SOUND.TRE"}));

    // The second run must read the backup. Reading SOUND.TRE would give another log, because its
    // first event is already on channel 9 (0xC8) and no longer on the unavailable channel 1.
    RunResult second = game.run(key);
    EXPECT_EQ(second.output, BANNER + WARNING_AND_PROMPT + SKIPPING + conversion_transcript("game"));
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(text_of(game.file("SOUND.OLD")), ARCHIVE);
    EXPECT_EQ(text_of(game.file("SOUND.TRE")), CONVERTED);
  }
}

TEST(RunFlow, TrailingSeparatorDoublesIt) {
  GameDir game;
  write_file(game.file("SOUND.TRE"), ARCHIVE);
  // The transcript is built from the same string, so the paths printed must keep the typed
  // separator and add their own after it.
  const std::string trailing = std::string("game") + PATH_SEPARATOR;
  RunResult result = game.run_with({trailing}, "y");
  EXPECT_EQ(result.output, BANNER + WARNING_AND_PROMPT + BACKING_UP + conversion_transcript(trailing));
  EXPECT_EQ(result.status, 2);
}

TEST(RunFlow, ShellMetacharactersAndOtherLettersInTheDirectoryNameAreJustName) {
#ifdef _WIN32
  // Windows names cannot hold * ? " | < >.
  const std::string metacharacters = "x&del PWNED & echo %PATH% ^& (touch PWNED) `touch PWNED`;rm -rf PWNED";
#else
  // Quotes, a pipe, a redirection, substitutions and a wildcard: a shell given this name unquoted
  // would act on PWNED instead of treating it all as one name.
  const std::string metacharacters = "x&del *.*;rm -rf PWNED $(touch PWNED) `touch PWNED` 'a\"b|c>PWNED";
#endif
  for (const std::string& name : {metacharacters, std::string("Spiele \xC3\x84rger \xE2\x99\xAB \xE6\x97\xA5")}) {
    SCOPED_TRACE(name);
    GameDir game(name);
    // A canary in the directory the program runs in. Removing it or redirecting output into it
    // would change its contents, which are checked after the run.
    write_file(game.cwd.path + "/PWNED", "keep");
    write_file(game.file("SOUND.TRE"), ARCHIVE);
    RunResult result = game.run();
    EXPECT_EQ(result.output, BANNER + WARNING_AND_PROMPT + BACKING_UP + conversion_transcript(name));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(text_of(game.cwd.path + "/PWNED"), "keep");
    EXPECT_EQ(text_of(game.file("SOUND.OLD")), ARCHIVE);
    EXPECT_EQ(text_of(game.file("SOUND.TRE")), CONVERTED);
  }
}

TEST(RunFlow, LongDirectoryPathsWork) {
  std::string name = "g";
  // Twelve levels of 41 characters each, separator included, after the "g" make a path of 493
  // characters.
  for (int i = 0; i < 12; ++i) name += "/" + std::string(40, static_cast<char>('a' + i));
  GameDir game("g");
  std::string path = game.cwd.path + "/g";
  // Creates one level per round, parents first. The top directory "g" is there already from
  // GameDir, so the first round makes "g/" and its forty letters a. In the last round next is
  // npos, and substr then gives the whole name.
  for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
    size_t next = name.find('/', slash + 1);
    make_dir(game.cwd.path + "/" + name.substr(0, next));
  }
  write_file(game.cwd.path + "/" + name + "/SOUND.TRE", ARCHIVE);
  RunResult result = game.run_with({name}, "y");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(text_of(game.cwd.path + "/" + name + "/SOUND.TRE"), CONVERTED);
}

TEST(RunFlow, FileNamesAreCaseBlind) {
  GameDir game;
  write_file(game.file("sound.tre"), ARCHIVE);
  RunResult result = game.run();
  EXPECT_EQ(result.status, 2);
  // The archive keeps the spelling found on disk, while a new backup gets its name in capitals.
  EXPECT_EQ(game.files(), (std::vector<std::string>{"SOUND.OLD", "sound.tre"}));
  EXPECT_EQ(text_of(game.file("sound.tre")), CONVERTED);
  EXPECT_EQ(text_of(game.file("SOUND.OLD")), ARCHIVE);

  // An existing backup in another case is the backup.
  GameDir other;
  // The archive is already converted, so a right result depends on finding "sound.old" and
  // converting from it.
  write_file(other.file("Sound.Tre"), CONVERTED);
  write_file(other.file("sound.old"), ARCHIVE);
  result = other.run();
  // The messages name the files in capitals, whatever their spelling on disk.
  EXPECT_EQ(result.output, BANNER + WARNING_AND_PROMPT + SKIPPING + conversion_transcript("game"));
  EXPECT_EQ(other.files(), (std::vector<std::string>{"Sound.Tre", "sound.old"}));
  EXPECT_EQ(text_of(other.file("Sound.Tre")), CONVERTED);
}

TEST(RunFlow, DirectoryNamedLikeTheBackupIsNoBackup) {
  GameDir game;
  write_file(game.file("SOUND.TRE"), ARCHIVE);
  // The name is taken, but not by a file that can be read. The run must neither count it as an
  // existing backup nor put one in its place, and without a backup SOUND.TRE may not be touched.
  make_dir(game.file("SOUND.OLD"));
  RunResult result = game.run();
  EXPECT_EQ(result.output, BANNER + WARNING_AND_PROMPT + BACKING_UP + "\nThere was an opening the source file \"" +
                               GAME_OLD + "\"!");
  // ARCHIVE also draws the warning about damage on standard error, so the errors are not compared
  // as they come.
  EXPECT_EQ(other_words(result.errors), "\nhalvmt32: \"" + GAME_OLD +
                                           "\" is there but cannot be read: Is a directory. It is\n"
                                           "never replaced, so no backup is made, and nothing was changed.\n");
  EXPECT_EQ(result.status, 251);
  EXPECT_EQ(text_of(game.file("SOUND.TRE")), ARCHIVE);
  EXPECT_EQ(game.files(), (std::vector<std::string>{"SOUND.OLD", "SOUND.TRE"}));
}

TEST(RunFlow, HalfABackupLeftByAKilledRunIsRemoved) {
  GameDir game;
  write_file(game.file("SOUND.TRE"), ARCHIVE);
  // Nine bytes of an unfinished copy under a temporary name. The run must clear it away and make
  // its backup from the archive, not from this rest.
  write_file(game.file(".halvmt32-backup-killed"), ARCHIVE.substr(0, 9));
  RunResult result = game.run();
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(game.files(), (std::vector<std::string>{"SOUND.OLD", "SOUND.TRE"}));
  EXPECT_EQ(text_of(game.file("SOUND.OLD")), ARCHIVE);
}

TEST(RunFlow, BadTableLeavesTheArchiveUntouched) {
  struct TableCase {
    const char* why;
    const char* table;  // null: no table at all
    int status;
    std::string message;
  };
  // Cut before the last "128", which leaves 127 of the 128 entries.
  std::string short_table = identity_table_text().substr(0, identity_table_text().rfind("128"));
  // The extra line makes 0 the first entry, below the lowest program number, 1. The refusal names
  // this entry, although the table is now also one entry too long.
  std::string bad_table = "0\r\n" + identity_table_text();
  const TableCase cases[] = {
      {"missing", nullptr, 252,
       "\nWe couldn't open the PATCHHLV.TXT file, which holds the\nconversion information.  Cannot run!\n"},
      {"short", short_table.c_str(), 251, "\nPATCHHLV.TXT is shorter than it should be, failing!\n"},
      {"out of range", bad_table.c_str(), 251, ""},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.why);
    GameDir game;
    write_file(game.file("SOUND.TRE"), ARCHIVE);
    if (c.table == nullptr) {
      // The table is read only after the yes and the backup, so each case still ends with a
      // complete SOUND.OLD.
      std::remove(game.table().c_str());
    } else {
      write_file(game.table(), std::string(c.table));
    }
    RunResult result = game.run();
    EXPECT_EQ(result.output, BANNER + WARNING_AND_PROMPT + BACKING_UP + c.message);
    // An empty message stands for a refusal that standard output does not show; the text is then
    // looked for at the very start of the remaining errors.
    if (c.message.empty()) {
      // Our refusal, beside the 1993 texts, on standard error.
      EXPECT_EQ(other_words(result.errors).rfind("\nPATCHHLV.TXT entry 1 (line 1, column 1) holds \"0\", which is not a "
                                                 "program\nnumber from 1 to 128, failing!\n",
                                                 0),
                0u)
          << result.errors;
    }
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(text_of(game.file("SOUND.TRE")), ARCHIVE);
    EXPECT_EQ(text_of(game.file("SOUND.OLD")), ARCHIVE);
  }
}

}  // namespace

namespace {

// The list needs at least 16 entries, indexed from 0 for the channels 1 to 16. Values may be
// negative, as a wrapped counter is.
std::string counts(const std::vector<int>& per_channel, const std::string& summary) {
  std::string text;
  for (size_t k = 1; k <= 16; ++k) {
    text += "Events Channel #" + std::to_string(k) + ": " + std::to_string(per_channel[k - 1]) + "\n";
  }
  return text + summary;
}

const std::string REMEMBER =
    "Remember: This program has not been fully tested.\n"
    "By preliminary tests it should work as normal.\n"
    "The music should translate OK, while some channels will be silent.\n"
    "If anything occurs (Lockup, fatal error) while using the altered file.\n"
    "You can restore the original by typing\n"
    "\"COPY SOUND.OLD SOUND.TRE\".\n"
    "This will restore it back to the original form.\n";

// If the output has no report, find gives npos and substr throws, which fails the test instead of
// comparing something else.
std::string report_after(const std::string& output) {
  return output.substr(output.find("Events Channel #1:"));
}

TEST(Report, SourceWithoutTheTag) {
  GameDir game;
  // Eleven bytes without an "INFO" tag. The note and program bytes are then no events: the counts
  // stay 0, yet the run still finishes with status 2.
  write_file(game.file("SOUND.TRE"), binary("FORM\x90\x91\xC3\x00\xFF\x2F\x00"));
  RunResult result = game.run();
  EXPECT_EQ(report_after(result.output),
            counts(std::vector<int>(16, 0), "Nonavail uses: 0 Total # of MIDI events: 0, lcu=1\n") +
                "Completed! File " + GAME_TRE + " now is a \"MT-32\" file!\nBytes processed: 11." + REMEMBER);
  EXPECT_EQ(result.status, 2);
}

TEST(Report, CountersWrap) {
  GameDir game;
  // Nothing but status bytes after the tag, each counted as an event although no data follows:
  // 40000 on channel 1, 30000 on channel 10 and one on channel 4.
  write_file(game.file("SOUND.TRE"), "INFO" + std::string(40000, '\x90') + std::string(30000, '\x99') + "\x93");
  RunResult result = game.run();
  std::vector<int> per_channel(16, 0);
  // A channel's counter is printed as a signed 16-bit number, so 40000 shows as -25536. The total
  // of 70001 wraps to 4465, while the count of unavailable uses still shows 40000 and the byte
  // count its full 70005.
  per_channel[0] = 40000 - 65536;
  per_channel[3] = 1;
  per_channel[9] = 30000;
  EXPECT_EQ(report_after(result.output),
            counts(per_channel, "Nonavail uses: 40000 Total # of MIDI events: 4465, lcu=3\n") +
                "Completed! File " + GAME_TRE + " now is a \"MT-32\" file!\nBytes processed: 70005." + REMEMBER);
}

// The count is 64 bits: a 4.5 GiB archive is not reported as 512 MiB.
TEST(Report, BytesProcessedPastFourGiB) {
  reset_conversion_state();
  // Set by hand, so the test needs no file of that size.
  conversion_stats.bytes_processed = 4831838208ull;
  std::string log;
  console_capture(&log);
  print_report("SOUND.TRE");
  // Ends the capture while log still exists; a pointer to it left behind would outlive the string.
  console_capture(nullptr);
  EXPECT_NE(log.find("Bytes processed: 4831838208."), std::string::npos) << log;
}

// Whole copies of ARCHIVE until the size is well above the limit of 100 KiB used below.
std::string big_archive() {
  std::string archive;
  while (archive.size() < 300 * 1024) archive += ARCHIVE;
  return archive;
}

// CONVERTED is as long as ARCHIVE, so this loop makes the same number of copies as big_archive and
// the two match byte for byte in position.
std::string big_converted() {
  std::string converted;
  while (converted.size() < 300 * 1024) converted += CONVERTED;
  return converted;
}

TEST(Report, FullDiskIsNoSuccess) {
#ifdef _WIN32
  GTEST_SKIP() << "a file size limit needs a POSIX host";
#endif
  GameDir game;
  const std::string archive = big_archive();
  write_file(game.file("SOUND.TRE"), archive);
  // With a backup in place the run skips making one, so the size limit is first met while the
  // converted file is written.
  write_file(game.file("SOUND.OLD"), archive);
  RunOptions full_disk;
  full_disk.file_size_limit = 100 * 1024;
  RunResult result = game.run("y", full_disk);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output.find("Completed!"), std::string::npos);
  // Only the end is compared, because the warning about damage comes before it on standard error.
  const std::string tail = wrapped(
      "\nError: could not write \"" + GAME_TRE + "\": File too large.\n"
      "The conversion is NOT complete, and SOUND.TRE is as it was. The original music is safe in SOUND.OLD: run "
      "HALVMT32 again once this is mended, or put the original back by typing\n  halvmt32 --restore game\n");
  ASSERT_GE(result.errors.size(), tail.size());
  EXPECT_EQ(result.errors.substr(result.errors.size() - tail.size()), tail);
  // The counts are still printed: the failed write takes away the "Completed!" line, not the
  // report before it.
  EXPECT_NE(result.output.find("Events Channel #16: 0\nNonavail uses: "), std::string::npos);
  EXPECT_EQ(text_of(game.file("SOUND.OLD")), archive);
  // The old SOUND.TRE stays, whole, and no half of the new one is left.
  EXPECT_EQ(text_of(game.file("SOUND.TRE")), archive);
  EXPECT_EQ(game.files(), (std::vector<std::string>{"SOUND.OLD", "SOUND.TRE"}));

  // Without the limit the same directory converts normally, so the failed run left nothing that
  // stands in the way.
  RunResult again = game.run();
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(text_of(game.file("SOUND.TRE")), big_converted());
  EXPECT_EQ(text_of(game.file("SOUND.OLD")), archive);
}

TEST(Report, BackupThatCannotBeWrittenLeavesNothingBehind) {
#ifdef _WIN32
  GTEST_SKIP() << "a file size limit needs a POSIX host";
#endif
  GameDir game;
  const std::string archive = big_archive();
  // There is no SOUND.OLD this time, so the limit is met by the copy for the backup and the
  // conversion never starts.
  write_file(game.file("SOUND.TRE"), archive);
  RunOptions full_disk;
  full_disk.file_size_limit = 100 * 1024;
  RunResult result = game.run("y", full_disk);
  // The 1993 transcript, and one message of what happened.
  EXPECT_EQ(result.output, BANNER + WARNING_AND_PROMPT + BACKING_UP + "\nThere was an opening the source file \"" +
                               GAME_OLD + "\"!");
  EXPECT_EQ(other_words(result.errors), "\nhalvmt32: the backup \"" + GAME_OLD +
                                           "\" could not be made while writing the copy:\n"
                                           "File too large; nothing was changed.\n");
  EXPECT_EQ(result.status, 251);
  // The unfinished copy must be gone as well: a later run could otherwise take a partial SOUND.OLD
  // for the original music.
  EXPECT_EQ(game.files(), std::vector<std::string>{"SOUND.TRE"});
  EXPECT_EQ(text_of(game.file("SOUND.TRE")), archive);
}

}  // namespace
