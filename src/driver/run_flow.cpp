#include "run_flow.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "backup.h"
#include "backup_guard.h"
#include "by_value_preview.h"
#include "byte_stream.h"
#include "console.h"
#include "conversion_state.h"
#include "exit_status.h"
#include "files.h"
#include "game_files.h"
#include "game_survey.h"
#include "message.h"
#include "music_walk.h"
#include "options.h"
#include "patch_table.h"
#include "replacement.h"
#include "report.h"
#include "stream_scanner.h"
#include "structured_convert.h"
#include "temp_files.h"
#include "turns.h"
#include "verdict.h"

namespace {

const char WARNING[] =
    "Note: This program has not been fully tested.\n"
    "By preliminary tests it should work as normal.\n"
    "The music should translate OK, while some channels will be silent.\n"
    "If anything occurs (Lockup, fatal error) while using the altered file.\n"
    "You can restore the original by typing\n"
    "\"COPY SOUND.OLD SOUND.TRE\".\n"
    "This will restore it back to the original form.\n"
    "1MB of free space is required for the operation to be successful.\n";

constexpr char NOTHING[] = "nothing was changed";

void print_banner() {
  console_print(
      "Halvorix MT-32 support!\n"
      "Version 1.0 10-05-1993\n"
      "Converts Halvorix sound file into a format that the MT-32 understands\n"
      "Written by the HALVMT32 team, 10/05/93\n"
      "Released as freeware: share it freely, use it at your own risk.\n");
}

bool archive_opens(const GameFiles& files) {
  int error = 0;
  std::FILE* file = open_for_reading(files.archive, &error);
  if (file != nullptr) {
    close_file(file);
    return true;
  }
  report_no_archive(files.archive_path, error, false);
  return false;
}

void report_no_backup(const GameFiles& files, const Failure& failure) {
  say(Way::CONVERSION, "\nthe backup \"%s\" could not be made while %s: %s; %s.\n", files.backup_path.c_str(),
      failure.step, std::strerror(failure.error), NOTHING);
  say_more("%s", access_advice(failure.error).c_str());
}

// The 1993 text of a SOUND.OLD that does not open.
void say_no_source(const GameFiles& files) {
  console_print("\nThere was an opening the source file \"%s\"!", files.backup_path.c_str());
}

void report_unreadable_backup(const GameFiles& files, int error, bool made) {
  say_no_source(files);
  if (made) {
    say_failure(Way::CONVERSION, files.backup_path, "read", error, NOTHING);
  } else {
    // A SOUND.OLD that is there is never replaced, whatever it is, and one
    // that would not open this once is not read the next moment either.
    say(Way::CONVERSION, "\"%s\" is there but cannot be read: %s. It is never replaced, so no backup is made, and %s.\n",
        files.backup_path.c_str(), error_text(error), NOTHING);
  }
  say_more("%s", access_advice(error).c_str());
}

// The backup is made once; every later run converts from it again.
// Returns SOUND.OLD open, or null where the run stops (said); `made`: by
// this run.
std::FILE* open_source(const GameFiles& files, Survey& survey, bool& made) {
  made = false;
  if (survey.backup != nullptr) {
    console_print("\nBackup already created... skipping");
    return survey.backup;
  }
  console_print("\nNow Backing up the original sound file.  1MB of space req.\n");
  if (survey.backup_error != ENOENT) {
    report_unreadable_backup(files, survey.backup_error, false);
    return nullptr;
  }
  const Failure failure = make_backup(files.archive, files.dir, files.backup);
  // EEXIST: another run made SOUND.OLD meanwhile (runs that cannot take
  // turns). It is taken as any backup is: where the guard below finds it
  // the original of SOUND.TRE.
  if (failure.failed() && failure.error != EEXIST) {
    say_no_source(files);
    report_no_backup(files, failure);
    return nullptr;
  }
  made = !failure.failed();
  survey.backup = open_for_reading(files.backup, &survey.backup_error);
  survey.paired = false;  // a new file: looked at anew
  if (survey.backup == nullptr) report_unreadable_backup(files, survey.backup_error, made);
  return survey.backup;
}

bool is_yes(int key) { return key == 'Y' || key == 'y'; }

// Only a conversion of SOUND.OLD is replaced: the two open files are
// compared, not their names. 0, or the status of the refusal, said.
int refusal(const Survey& survey, const GameFiles& files, bool dropped) {
  if (survey.archive == nullptr) {
    say_failure(Way::CONVERSION, files.archive_path, "read", survey.archive_error,
                "whether SOUND.OLD is its original cannot be told, so nothing was changed");
    say_more("%s", access_advice(survey.archive_error).c_str());
    return CANNOT_TELL_STATUS;
  }
  if (pair_fits(survey.pair)) return 0;
  explain_pairing(survey, files, Audience::CONVERSION, dropped);
  return survey.pair.pairing == Pairing::UNKNOWN ? CANNOT_TELL_STATUS : NOT_THE_BACKUP_STATUS;
}

// Whether the pair is the one looked at before the question, as it was:
// the same two files, neither written nor changed since. Every run takes
// the folder's lock before it looks, so no other run can have changed
// them; this finds a program that is no HALVMT32 (a game's installer, say)
// writing them while the question waited.
bool still_as_looked(const Survey& survey) {
  if (!survey.paired || survey.archive == nullptr || survey.backup == nullptr) return false;
  if (survey.pair.pairing == Pairing::UNKNOWN) return true;  // no identities: what failed stands
  FileIdentity backup, archive;
  int error = 0;
  return identify_stream(survey.backup, &backup, &error) && unchanged(backup, survey.pair.backup) &&
         identify_stream(survey.archive, &archive, &error) && unchanged(archive, survey.pair.archive);
}

// Once the new SOUND.TRE is in place: where the old one was no conversion
// with these tables.
void report_differences(const ByteSink& sink) {
  if (sink.compare_error != 0) {
    say(Way::CONVERSION, "the old SOUND.TRE could not be read to compare it with this conversion (%s).\n",
        std::strerror(sink.compare_error));
  } else if (sink.differing > 0) {
    say(Way::CONVERSION,
        "the old SOUND.TRE differed from this conversion of SOUND.OLD in %s %s that a conversion writes, the first "
        "at offset %s: taken for an earlier conversion with other tables, options or way of converting, they are "
        "replaced.\n",
        std::to_string(sink.differing).c_str(), sink.differing == 1 ? "byte" : "bytes",
        std::to_string(sink.first_differing).c_str());
  }
}

void report_not_begun(const GameFiles& files, const Failure& failure) {
  console_print("\nThere was an error trying to create the destination file \"%s\"!", files.archive_path.c_str());
  say(Way::CONVERSION, "\nthe destination \"%s\" could not be made while %s: %s.\n", files.archive_path.c_str(),
      failure.step, std::strerror(failure.error));
  say_more("%s", access_advice(failure.error).c_str());
}

// Without --parse-xmi: what this way would damage, before the question, so
// that the player can answer N. Where it damages nothing, nothing is said.
ByValuePreview warn_of_damage(const GameFiles& files, const Survey& survey) {
  std::FILE* original = survey.backup != nullptr ? survey.backup : survey.archive;
  ByValuePreview preview = preview_by_value(original);
  const std::string& shown = survey.backup != nullptr ? files.backup_path : files.archive_path;
  if (preview.read_error != 0) {
    say(Way::CONVERSION, "\n\"%s\" could not be read to tell what this way would damage: %s.\n", shown.c_str(),
        error_text(preview.read_error));
    return preview;
  }
  const Tally& tally = preview.tally;
  if (!preview.known || (tally.damaged == 0 && !tally.other_problems)) return preview;
  std::string what = tally.found == 1 ? std::string("the one tune in SOUND.TRE")
                                      : std::to_string(tally.damaged) + " of the " + std::to_string(tally.found) +
                                            " tunes in SOUND.TRE";
  if (tally.damaged == 0) what = "SOUND.TRE outside its tunes";
  if (tally.left_as_gm > 0) what += " (and leaves " + std::to_string(tally.left_as_gm) + " as General MIDI)";
  say(Way::CONVERSION,
      "\nwarning: without --parse-xmi, this way of converting damages %s: bytes that are no events are rewritten by "
      "their value.\n",
      what.c_str());
  say_more("--parse-xmi converts them all without damage: to stop here, answer N, then type\n  %s\n",
           parse_xmi_command(files.dir).c_str());
  return preview;
}

// With --parse-xmi, all that can be known before the question is checked
// before it: the tables, SOUND.TRE and the folders it needs written, and
// whether SOUND.OLD, where it is there, is the original. Nothing is
// changed. 0, or the status of the failure, said.
int check_before_asking(const GameFiles& files, const Survey& survey, int table_status, const TableWords& words,
                        bool dropped) {
  say_table_words(words, Way::CONVERSION);
  if (table_status != 0) return table_status;
  if (survey.backup != nullptr) {
    const int refused = refusal(survey, files, dropped);
    if (refused != 0) return refused;
  } else if (survey.backup_error != ENOENT) {
    report_unreadable_backup(files, survey.backup_error, false);
    return NO_SOURCE_STATUS;
  } else {
    const Failure no_backup = check_backup_folder(files.dir);
    if (no_backup.failed()) {
      report_no_backup(files, no_backup);
      return NO_SOURCE_STATUS;
    }
  }
  Replacement trial;
  const Failure not_begun = begin_replacement(files.archive, &trial);
  if (not_begun.failed()) {
    report_not_begun(files, not_begun);
    return NO_DESTINATION_STATUS;
  }
  abandon_replacement(trial);
  // A conversion that finds nothing to convert is no success.
  std::FILE* original = original_of(survey);
  const std::string& shown = survey.backup != nullptr ? files.backup_path : files.archive_path;
  MusicCount count;
  const int error = first_tune(original, count);
  if (error != 0) {
    say(Way::CONVERSION, "\n\"%s\" could not be read: %s. Whether it holds music cannot be told; %s.\n",
        shown.c_str(), error_text(error), NOTHING);
    return CANNOT_TELL_STATUS;
  }
  if (count.tunes == 0) {
    say(Way::CONVERSION, "\n%s, so --parse-xmi has nothing to convert; %s.\n", music_verdict(count, shown).c_str(),
        NOTHING);
    return NO_MUSIC_STATUS;
  }
  return 0;
}

// The run's end where the new SOUND.TRE could not be made whole.
int report_failure(const GameFiles& files, const ByteSource& source, const ByteSink& sink, const Failure& finish,
                   bool dropped) {
  if (source.read_error != 0) {
    print_failed_report("read", files.backup_path, source.read_error, files.dir, dropped);
  } else if (sink.write_error != 0) {
    print_failed_report("write", files.archive_path, sink.write_error, files.dir, dropped);
  } else {
    const bool renaming = std::strcmp(finish.step, RENAME_STEP) == 0;
    const bool syncing = std::strcmp(finish.step, SYNC_STEP) == 0;
    print_failed_report(renaming  ? "put the new file in the place of"
                        : syncing ? "flush to the disk the new file for"
                                  : "write",
                        files.archive_path, finish.error, files.dir, dropped);
  }
  close_all_files();
  return FAILED_STATUS;
}

}  // namespace

int run_halvmt32(const char* argument, const RunSettings& settings) {
  const bool structured = settings.conversion == Conversion::STRUCTURED;
  const std::string game_dir = argument != nullptr ? argument : "";
  reset_conversion_state();
  print_banner();
  if (game_dir.empty()) {
    console_print("\nError: Location of Halvorix missing from command line!\n");
    console_print(
        "Operation:\n   Type:\nHALVMT32 C:\\HALVORIX\nWhere C:\\HALVORIX is the location of the "
        "Halvorix Program.\n");
    point_at_the_options();
    return USAGE_STATUS;
  }

  const GameFiles files = find_game_files(game_dir);
  if (!archive_opens(files)) return NO_ARCHIVE_STATUS;
  // The first look at the files is under the folder's lock, which the run
  // holds to its end: no other run can change them meanwhile. The tables
  // are read once, now; what they have to say comes in its place.
  const std::vector<std::string> locked = take_turns(game_dir, files.archive);
  Survey survey = survey_game(files);
  TableWords table_words;
  // The drum table is --parse-xmi's alone.
  const int table_status = load_tables(settings.patch_table, settings.drum_table, &table_words, structured);
  ByValuePreview preview;
  if (structured) {
    const int status = check_before_asking(files, survey, table_status, table_words, settings.dropped);
    if (status != 0) {
      close_survey(survey);
      return status;
    }
  } else {
    preview = warn_of_damage(files, survey);
  }

  console_print("%s", WARNING);
  console_print("\nIs this undersood? (Y/N) ");
  const KeyAnswer answer = settings.yes ? KeyAnswer{'Y', 0} : read_key();
  if (answer.restore_error != 0) {
    say(Way::CONVERSION, "the terminal could not be set back as it was (%s). To mend it, type\n  stty sane\n",
        std::strerror(answer.restore_error));
  }
  if (!is_yes(answer.key)) {
    console_print("No.\nExiting without conversion.\n");
    return FAILED_STATUS;
  }

  clean_up_after_killed_runs(locked);
  bool made = false;
  std::FILE* source_file = open_source(files, survey, made);
  if (source_file == nullptr) return NO_SOURCE_STATUS;
  // Looked at under the lock, and again where anything changed since; a
  // look that could not be made is not made again on a guess.
  const bool as_looked = still_as_looked(survey);
  if (as_looked && !pair_fits(survey.pair)) return refusal(survey, files, settings.dropped);
  if (!as_looked) {
    if (survey.archive != nullptr) close_file(survey.archive);
    survey.archive = open_for_reading(files.archive, &survey.archive_error);
    if (survey.archive != nullptr) survey.pair = pair_backup(source_file, survey.archive);
    survey.paired = survey.archive != nullptr;
    const int refused = refusal(survey, files, settings.dropped);
    if (refused != 0) return refused;
  }
  // The tables come before the destination, so a bad table touches nothing.
  if (!structured) {
    say_table_words(table_words, Way::CONVERSION);
    if (table_status != 0) return table_status;
  }
  Replacement dest;
  const Failure not_begun = begin_replacement(files.archive, &dest);
  if (not_begun.failed()) {
    report_not_begun(files, not_begun);
    return NO_DESTINATION_STATUS;
  }

  console_print("\nCommencing with AIL .XMI conversion: General MIDI to Roland MT-32 patches.\n");
  console_print("\nConverting GM \"%s\" into MT-32 to \"%s\".\n", files.backup_path.c_str(),
                files.archive_path.c_str());
  ByteSource source = source_from_file(source_file);
  ByteSink sink = sink_to_file(dest.file);
  // A SOUND.TRE that differs from SOUND.OLD is compared with this
  // conversion as it is written: the guard lets by any bytes that a
  // conversion writes, and the player is told where they differ.
  if (survey.pair.pairing == Pairing::CONVERSION) compare_with(sink, survey.archive);
  MusicCount count = preview.count;
  if (structured) {
    SoundSettings sound;
    sound.mirror_pan = settings.mirror_pan;
    count = convert_structured(source, sink, sound);
  } else {
    convert_stream(source, sink);
  }

  // "Completed!" only once the new SOUND.TRE is whole and in place; until
  // then the old one stays.
  Failure finished;
  if (source.read_error != 0 || !flush_sink(sink)) {
    abandon_replacement(dest);
    return report_failure(files, source, sink, finished, settings.dropped);
  }
  // Windows puts no file in the place of one that is open.
  if (survey.archive != nullptr) close_file(survey.archive);
  survey.archive = nullptr;
  finished = finish_replacement(dest);
  if (finished.failed()) return report_failure(files, source, sink, finished, settings.dropped);
  report_differences(sink);
  if (dest.folder_error != 0) {
    say(Way::CONVERSION,
        "warning: the folder of \"%s\" could not be flushed to the disk (%s): after a power cut it may hold the file "
        "as it was before this run.\n",
        files.archive_path.c_str(), std::strerror(dest.folder_error));
  }
  print_report(files.archive_path);
  // The new SOUND.TRE is in place: the run is complete (2, as the files it
  // opened and closed), whatever the close of a file it only read says.
  int close_error = 0;
  close_all_files(&close_error);
  if (close_error != 0) {
    say(Way::CONVERSION, "warning: \"%s\" did not close cleanly: %s.\n", files.backup_path.c_str(),
        std::strerror(close_error));
  }
  Converted converted;
  converted.structured = structured;
  converted.count = count;
  converted.damaged = structured ? 0 : preview.tally.damaged;
  converted.left_as_gm = structured ? 0 : preview.tally.left_as_gm;
  converted.known = structured || preview.known;
  converted.backed_up = !made;
  converted.dropped = settings.dropped;
  say_verdict(files, converted);
  return COMPLETED_STATUS;
}
