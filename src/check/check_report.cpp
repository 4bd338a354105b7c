/*
 * Judges whether SOUND.TRE is a sound conversion of SOUND.OLD, prints the findings and gives the
 * result as an exit status. The survey opens and pairs the two files first, and pairs that cannot
 * be compared end the check there. Otherwise one walk goes through the music, printing each tune's
 * block as it goes, and its counts together with the survey's pairing decide the closing words.
 * Without a backup, or with an identical one, SOUND.TRE is walked alone. Once the survey is made,
 * each way out closes it.
 */
#include "check_report.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "archive_walk.h"
#include "backup_guard.h"
#include "game_survey.h"
#include "message.h"
#include "byte_stream.h"
#include "command_line.h"
#include "console.h"
#include "conversion_state.h"
#include "exit_status.h"
#include "files.h"
#include "game_files.h"
#include "patch_table.h"
#include "sequence_check.h"

namespace {

void report_cannot_tell(const std::string& path, int error) {
  say(Way::CHECK, "\n\"%s\" could not be read: %s. What a conversion did cannot be told; nothing was changed.\n",
      path.c_str(), error_text(error));
}

// The number agrees with its noun: 1 gives "1 byte", while 0 and 2 give "0 bytes" and "2 bytes".
std::string bytes_word(uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// A file cut off has lost music, whatever its sequences say: damage.
int report_cut(const WalkResult& walk, const GameFiles& files, bool backup) {
  const std::string& game_dir = files.dir;
  print_wrapped("\n%s.\n", music_verdict(walk.count, files.archive_path).c_str());
  // The walk counts a tune that the cut runs through as found, so it is taken off: 12 found with
  // the last one cut leaves 11 whole.
  const int whole = walk.tally.found - (walk.count.cut_tune ? 1 : 0);
  if (whole > 0) print_wrapped("Sequences found whole before the cut: %d.\n", whole);
  // A conversion reads SOUND.OLD where there is one, so a fresh SOUND.TRE alone would not help:
  // the next run would start from the cut backup again.
  print_wrapped("Copy SOUND.TRE whole again from the game's disks or installer, %sthen type\n  %s\n",
                backup ? "delete SOUND.OLD\n(a copy of the cut file), " : "", parse_xmi_command(game_dir).c_str());
  return FAILED_STATUS;
}

// The last words: what the check found, and the ways on.
int summarise(const WalkResult& walk, bool compared, const GameFiles& files, const Survey& survey) {
  const std::string& game_dir = files.dir;
  std::FILE* backup = survey.backup;
  const BackupPair* pair = &survey.pair;
  const Tally& t = walk.tally;
  // The order of these tests matters. A cut comes first, since a cut file may hold no tune at all
  // and would otherwise pass for one without music.
  if (holding_of(walk.count) == Holding::CUT) return report_cut(walk, files, backup != nullptr);
  if (t.found == 0) {
    print_wrapped("\n%s, so there is nothing to check.\n", music_verdict(walk.count, files.archive_path).c_str());
    MusicCount backup_music;
    // The backup is counted only where it differs from SOUND.TRE, as an identical one holds no
    // music either. The null test must stay in front: without a backup there is no stream to
    // count.
    if (backup != nullptr && pair->pairing != Pairing::IDENTICAL && count_music(backup, backup_music) == 0 &&
        backup_music.tunes > 0) {
      print_wrapped("SOUND.OLD holds XMI music: you can have it back %s\n", restore_advice(game_dir, false).c_str());
    }
    return NO_MUSIC_STATUS;
  }
  // Not compared means one of two things: a backup identical to SOUND.TRE, or no backup at all.
  // Nothing was converted in either case, so the tally speaks only of how the original data
  // parses.
  if (!compared) {
    if (backup != nullptr) {
      print_wrapped(
          "\nSequences found: %d. SOUND.TRE is SOUND.OLD byte for byte: the game has its "
          "original music (not converted, or restored).\n",
          t.found);
    } else {
      print_wrapped("\nSequences found: %d, all of them General MIDI: SOUND.TRE has not been converted.\n", t.found);
    }
    if (t.damaged > 0 || t.other_problems) {
      print_wrapped("Some of its data does not parse (see above): that part would be left as it is.\n");
      return FAILED_STATUS;
    }
    print_wrapped("To convert it so that it comes out right, type\n  %s\n", parse_xmi_command(game_dir).c_str());
    if (backup != nullptr) print_wrapped("To undo the conversion for good, delete SOUND.OLD as well.\n");
    return CLEAN_STATUS;
  }
  if (pair->pairing == Pairing::NOT_A_CONVERSION) {
    // Converting again would be refused: the advice is the guard's.
    print_wrapped("\nSequences found: %d.\n", t.found);
    explain_pairing(survey, files, Audience::CHECK);
    print_ways_on(survey, files, Audience::CHECK);
    return FAILED_STATUS;
  }
  print_wrapped("\nSequences found: %d, converted cleanly: %d, damaged: %d, left as General MIDI: %d.\n", t.found,
                t.clean, t.damaged, t.left_as_gm);
  // One tune left as General MIDI, or one problem outside the tunes, is enough to miss the clean
  // result, even with no tune damaged.
  if (t.damaged == 0 && t.left_as_gm == 0 && !t.other_problems) {
    print_wrapped("Every sequence of SOUND.TRE is a clean conversion of SOUND.OLD.\n");
    // Other tables make a different conversion, not a damaged one, so the status stays clean. The
    // count is taken only where the walk was given the tables.
    if (walk.differing > 0) {
      print_wrapped(
          "It differs from the conversion that --parse-xmi makes now, with the tables it finds, "
          "in %s that a conversion writes, the first at offset %s: it was converted with "
          "other tables or options. Converting again gives this conversion:\n  %s\n",
          bytes_word(walk.differing).c_str(), std::to_string(walk.first_differing).c_str(),
          parse_xmi_command(game_dir).c_str());
    }
    return CLEAN_STATUS;
  }
  print_wrapped(
      "To have the original music back, type\n"
      "  %s\n"
      "To convert it so that it comes out right, run HALVMT32 with --parse-xmi (it "
      "converts from SOUND.OLD):\n"
      "  %s\n",
      halvmt32_command("--restore", game_dir).c_str(), parse_xmi_command(game_dir).c_str());
  return FAILED_STATUS;
}

}  // namespace

// An empty table name means that none was given. A null directory is treated like an empty one and
// ends in the usage message before any file is looked for.
int run_check(const char* argument, const std::string& patch_file, const std::string& drum_file) {
  const std::string game_dir = argument != nullptr ? argument : "";
  if (game_dir.empty()) {
    say(Way::CHECK, "the game directory is missing.\nUsage: halvmt32 --check GAME-DIRECTORY\n");
    return USAGE_STATUS;
  }
  const GameFiles files = find_game_files(game_dir);
  Survey survey = survey_game(files);
  if (survey.archive == nullptr) {
    report_no_archive(files.archive_path, survey.archive_error, true);
    close_survey(survey);
    return NO_ARCHIVE_STATUS;
  }
  // ENOENT just means that there is no backup, which is normal. Any other error must stop here:
  // going on with a null backup would report SOUND.TRE as never converted.
  if (survey.backup == nullptr && survey.backup_error != ENOENT) {
    print_wrapped("The backup \"%s\" cannot be read: %s.\n", files.backup_path.c_str(), error_text(survey.backup_error));
    say_more("%s", access_advice(survey.backup_error).c_str());
    close_survey(survey);
    return NO_SOURCE_STATUS;
  }
  const BackupPair& pair = survey.pair;
  // Bytes that no conversion writes are shown one by one below.
  if (survey.paired && !pair_fits(pair) && pair.pairing != Pairing::NOT_A_CONVERSION) {
    // One file under both names, two lengths, or a pair that could not be read: no walk in step
    // would mean anything. Only the unread pair gives the "cannot tell" status, the others count
    // as failed.
    explain_pairing(survey, files, Audience::CHECK);
    close_survey(survey);
    return pair.pairing == Pairing::UNKNOWN ? CANNOT_TELL_STATUS : FAILED_STATUS;
  }

  // SOUND.TRE that is SOUND.OLD byte for byte is looked at as it is.
  const bool compared = survey.backup != nullptr && pair.pairing != Pairing::IDENTICAL;
  // The tables that a conversion now would use, found as it finds them:
  // one named, and those the comparison with a conversion needs. One that
  // cannot be read is refused, as a conversion refuses it.
  const bool conversion = compared && pair.pairing == Pairing::CONVERSION;
  CheckSettings settings;
  if (conversion || !patch_file.empty() || !drum_file.empty()) {
    // The reset clears the loaded table too, so it has to come before load_tables.
    reset_conversion_state();
    TableWords words;
    const int status = load_tables(patch_file, drum_file, &words);
    if (status != 0) {
      say_table_words(words, Way::CHECK);
      close_survey(survey);
      return status;
    }
    // A table named for a pair that is no conversion is still loaded, so that an unreadable one is
    // refused, but the walk does not compare with it.
    settings.tables = conversion;
  }
  if (compared) {
    print_wrapped("Checking \"%s\" against its backup \"%s\"; nothing is changed.\n", files.archive_path.c_str(),
                  files.backup_path.c_str());
  } else if (survey.backup != nullptr) {
    print_wrapped("\"%s\" is its backup \"%s\" byte for byte: General MIDI; nothing is changed.\n",
                  files.archive_path.c_str(), files.backup_path.c_str());
  } else {
    print_wrapped("No backup \"%s\": \"%s\" as it is, General MIDI; nothing is changed.\n", files.backup_path.c_str(),
                  files.archive_path.c_str());
  }
  ByteSource archive_source = source_from_file(survey.archive);
  ByteSource backup_source = compared ? source_from_file(survey.backup) : ByteSource{};
  // The first argument is the original: SOUND.OLD when comparing, else SOUND.TRE itself with
  // nothing beside it.
  const WalkResult walk =
      compared ? walk_archive(backup_source, &archive_source, settings) : walk_archive(archive_source, nullptr, settings);
  if (!walk.whole) {
    close_survey(survey);
    const bool archive_failed = archive_source.read_error != 0;
    const int read_error = archive_failed ? archive_source.read_error : backup_source.read_error;
    // An incomplete walk without a read error means that the lengths no longer match, though the
    // survey found them equal. A walk of one file alone gets here only through a read error.
    if (read_error != 0) {
      report_cannot_tell(archive_failed ? files.archive_path : files.backup_path, read_error);
    } else {
      say(Way::CHECK,
          "\n\"%s\" and \"%s\" came apart while they were read (a program changed them meanwhile): what a "
          "conversion did cannot be told. Check again.\n",
          files.backup_path.c_str(), files.archive_path.c_str());
    }
    return CANNOT_TELL_STATUS;
  }
  if (walk.tally.found > 0) {
    // Named only now: the names are padded to the widths of the whole archive.
    const MusicCount& c = walk.count;
    const ExportWidths widths{c.last_file, c.most_tunes};
    print_wrapped("\n--export-mid names each tune's files by its XMI file and its place there, from "
                  "%s-gm.mid to %s-mt32.mid.\n",
                  export_name(c.first_file, c.first_place, widths).c_str(),
                  export_name(c.last_file, c.last_place, widths).c_str());
  }
  // The summary may still read the backup's stream to count its music, so the survey is closed
  // after it.
  const int status = summarise(walk, compared, files, survey);
  close_survey(survey);
  return status;
}
