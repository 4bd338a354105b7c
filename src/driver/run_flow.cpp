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
#include "options.h"
#include "patch_table.h"
#include "replacement.h"
#include "report.h"
#include "stream_scanner.h"
#include "structured_convert.h"
#include "temp_files.h"
#include "turns.h"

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

void print_banner() {
  console_print(
      "Halvorix MT-32 support!\n"
      "Version 1.0 10-05-1993\n"
      "Converts Halvorix sound file into a format that the MT-32 understands\n"
      "Written by the HALVMT32 team, 10/05/93\n"
      "Released as freeware: share it freely, use it at your own risk.\n");
}

bool archive_opens(const std::string& archive, const std::string& dest_path) {
  int error = 0;
  std::FILE* file = open_for_reading(archive, &error);
  if (file != nullptr) {
    close_file(file);
    return true;
  }
  report_no_archive(dest_path, error, false);
  return false;
}

void report_no_backup(const std::string& backup_path, const Failure& failure) {
  console_note("\nhalvmt32: the backup \"%s\" could not be made while %s: %s; nothing was changed.\n",
               backup_path.c_str(), failure.step, std::strerror(failure.error));
}

// The 1993 text of a SOUND.OLD that does not open.
void say_no_source(const std::string& source_path) {
  console_print("\nThere was an opening the source file \"%s\"!", source_path.c_str());
}

void report_unreadable_source(const std::string& source_path, int error) {
  say_no_source(source_path);
  console_note("\nhalvmt32: \"%s\" cannot be read: %s; nothing was changed.\n", source_path.c_str(),
               error_text(error));
}

// The backup is made once; every later run converts from it again.
// Returns SOUND.OLD open, or null where the run stops (said).
std::FILE* open_source(const std::string& game_dir, const std::string& archive, const std::string& backup,
                       const std::string& source_path) {
  int error = 0;
  std::FILE* source = open_for_reading(backup, &error);
  if (source != nullptr) {
    console_print("\nBackup already created... skipping");
    return source;
  }
  console_print("\nNow Backing up the original sound file.  1MB of space req.\n");
  if (error != ENOENT) {
    // A SOUND.OLD that is there is never replaced, whatever it is, and one
    // that would not open this once is not read the next moment either.
    say_no_source(source_path);
    console_note("\nhalvmt32: \"%s\" is there but cannot be read: %s. It is never replaced, so no backup\n"
                 "is made, and nothing was changed.\n",
                 source_path.c_str(), error_text(error));
    return nullptr;
  }
  const Failure failure = make_backup(archive, game_dir, join_path(game_dir, BACKUP));
  if (failure.failed()) {
    say_no_source(source_path);
    report_no_backup(source_path, failure);
    return nullptr;
  }
  source = open_for_reading(backup, &error);
  if (source == nullptr) report_unreadable_source(source_path, error);
  return source;
}

bool is_yes(int key) { return key == 'Y' || key == 'y'; }

// The game's files, as named in messages and as spelled on disk.
struct GameFiles {
  std::string source_path, dest_path;  // SOUND.OLD and SOUND.TRE as the user names them
  std::string backup, archive;         // the same as the disk spells them (DOS names are case-blind)
};

// The music a conversion reads: SOUND.OLD, or SOUND.TRE before there is one.
std::string original_of(const GameFiles& files) {
  int error = 0;
  std::FILE* backup = open_for_reading(files.backup, &error);
  if (backup == nullptr) return files.archive;
  close_file(backup);
  return files.backup;
}

// Only a conversion of SOUND.OLD is replaced: the two open files are
// compared, not their names. 0, or the status of the refusal, said; where
// they fit, *looked holds the pair as it was looked at.
int guard(const GameFiles& files, std::FILE* source_file, BackupPair* looked = nullptr) {
  int error = 0;
  std::FILE* archive_file = open_for_reading(files.archive, &error);
  BackupPair pair = archive_file != nullptr ? pair_backup(source_file, archive_file) : BackupPair{};
  if (archive_file == nullptr) {
    pair.error = error;
    pair.step = "opening SOUND.TRE";
  }
  if (!pair_fits(pair)) {
    explain_pairing(pair, source_file, files.source_path, files.dest_path, files.backup, files.archive,
                    Audience::CONVERSION);
    return pair.pairing == Pairing::UNKNOWN ? CANNOT_TELL_STATUS : NOT_THE_BACKUP_STATUS;
  }
  close_file(archive_file);
  if (looked != nullptr) *looked = pair;
  return 0;
}

// Whether the pair is the one looked at before the question, as it was:
// the same two files, neither written nor changed since. Every run takes
// the folder's lock before it looks, so no other run can have changed
// them; this finds a program that is no HALVMT32 (a game's installer, say)
// writing them while the question waited.
bool still_as_looked(const GameFiles& files, std::FILE* source_file, const BackupPair& looked) {
  if (!pair_fits(looked)) return false;
  FileIdentity backup, archive;
  int error = 0;
  if (!identify_stream(source_file, &backup, &error) || !unchanged(backup, looked.backup)) return false;
  std::FILE* archive_file = open_for_reading(files.archive, &error);
  if (archive_file == nullptr) return false;
  const bool same = identify_stream(archive_file, &archive, &error) && unchanged(archive, looked.archive);
  close_file(archive_file);
  return same;
}

// Once the new SOUND.TRE is in place: where the old one was no conversion
// with these tables.
void report_differences(const ByteSink& sink) {
  if (sink.compare_error != 0) {
    console_note("halvmt32: the old SOUND.TRE could not be read to compare it with this conversion (%s).\n",
                 std::strerror(sink.compare_error));
  } else if (sink.differing > 0) {
    console_note("halvmt32: the old SOUND.TRE differed from this conversion of SOUND.OLD in %s %s that a\n"
                 "conversion writes, the first at offset %s: taken for an earlier conversion with other\n"
                 "tables, options or way of converting, they are replaced.\n",
                 std::to_string(sink.differing).c_str(), sink.differing == 1 ? "byte" : "bytes",
                 std::to_string(sink.first_differing).c_str());
  }
}

void report_not_begun(const GameFiles& files, const Failure& failure) {
  console_print("\nThere was an error trying to create the destination file \"%s\"!", files.dest_path.c_str());
  console_note("\nhalvmt32: the destination \"%s\" could not be made while %s: %s.\n", files.dest_path.c_str(),
               failure.step, std::strerror(failure.error));
}

// Without --parse-xmi: what this way would damage, before the question, so
// that the player can answer N. Where it damages nothing, nothing is said.
void warn_of_damage(const std::string& game_dir, const GameFiles& files) {
  const std::string original = original_of(files);
  int error = 0;
  std::FILE* file = open_for_reading(original, &error);
  ByValuePreview preview;
  if (file != nullptr) {
    preview = preview_by_value(file);
    close_file(file);
  } else {
    preview.read_error = error;
  }
  if (preview.read_error != 0) {
    console_note("\nhalvmt32: \"%s\" could not be read to tell what this way would damage: %s.\n",
                 original.c_str(), error_text(preview.read_error));
  }
  const Tally& tally = preview.tally;
  if (!preview.known || (tally.damaged == 0 && !tally.other_problems)) return;
  std::string what = tally.found == 1 ? std::string("the one tune in SOUND.TRE")
                                      : std::to_string(tally.damaged) + " of the " + std::to_string(tally.found) +
                                            " tunes in SOUND.TRE";
  if (tally.damaged == 0) what = "SOUND.TRE outside its tunes";
  if (tally.left_as_gm > 0) what += " (and leaves " + std::to_string(tally.left_as_gm) + " as General MIDI)";
  console_note(
      "\nhalvmt32: warning: without --parse-xmi, this way of converting damages\n"
      "%s: bytes that are no events are rewritten by their value.\n"
      "--parse-xmi converts them all without damage: to stop here, answer N, then type\n"
      "  %s\n",
      what.c_str(), parse_xmi_command(game_dir).c_str());
}

int load_tables(const RunSettings& settings) {
  int status = load_patch_table(settings.patch_table);
  if (status == 0 && settings.conversion == Conversion::STRUCTURED) status = load_drum_table(settings.drum_table);
  return status;
}

// With --parse-xmi, all that can be known before the question is checked
// before it: the tables, SOUND.TRE and the folders it needs written, and
// whether SOUND.OLD, where it is there, is the original. Nothing is
// changed. 0, or the status of the failure, said.
int check_before_asking(const std::string& game_dir, const GameFiles& files, const RunSettings& settings,
                        BackupPair* looked) {
  int status = load_tables(settings);
  if (status != 0) return status;
  int error = 0;
  std::FILE* backup = open_for_reading(files.backup, &error);
  if (backup != nullptr) {
    status = guard(files, backup, looked);
    close_file(backup);
    if (status != 0) return status;
  } else if (error != ENOENT) {
    report_unreadable_source(files.source_path, error);
    return NO_SOURCE_STATUS;
  } else {
    const Failure no_backup = check_backup_folder(game_dir);
    if (no_backup.failed()) {
      report_no_backup(files.source_path, no_backup);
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
  const std::string original = original_of(files);
  std::FILE* music_file = open_for_reading(original, &error);
  bool music = false, xmi_data = false;
  if (music_file != nullptr) {
    error = holds_music(music_file, music, &xmi_data);
    close_file(music_file);
  }
  if (error != 0) {
    console_note("\nhalvmt32: \"%s\" could not be read: %s. Whether it holds music cannot be told;\n"
                 "nothing was changed.\n",
                 original.c_str(), error_text(error));
    return CANNOT_TELL_STATUS;
  }
  if (!music && xmi_data) {
    console_note("\nhalvmt32: \"%s\" holds XMI data, but no sequence of it can be read, so\n"
                 "--parse-xmi has nothing to convert; nothing was changed.\n",
                 original.c_str());
    return NO_MUSIC_STATUS;
  }
  if (!music) {
    console_note("\nhalvmt32: no XMI music was found in \"%s\": it is empty or holds\n"
                 "no XMI data, so --parse-xmi has nothing to convert; nothing was changed.\n",
                 original.c_str());
    return NO_MUSIC_STATUS;
  }
  return 0;
}
}  // namespace

int run_halvmt32(const char* argument, const RunSettings& settings) {
  const bool structured = settings.conversion == Conversion::STRUCTURED;
  std::string game_dir = argument != nullptr ? argument : "";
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

  GameFiles files;
  files.source_path = join_path(game_dir, BACKUP);
  files.dest_path = join_path(game_dir, ARCHIVE);
  const std::vector<std::string> names = find_entries(game_dir, {ARCHIVE, BACKUP});
  files.archive = join_path(game_dir, names[0]);
  files.backup = join_path(game_dir, names[1]);
  const std::string& source_path = files.source_path;
  const std::string& dest_path = files.dest_path;
  if (!archive_opens(files.archive, dest_path)) return NO_ARCHIVE_STATUS;
  // The first look at the files is under the folder's lock, which the run
  // holds to its end: no other run can change them meanwhile. With
  // --parse-xmi the pair is looked at before the question, so compared
  // once; without it, the player hears first of what this way would damage.
  const std::vector<std::string> locked = take_turns(game_dir, files.archive);
  BackupPair looked;
  if (structured) {
    const int status = check_before_asking(game_dir, files, settings, &looked);
    if (status != 0) return status;
  } else {
    warn_of_damage(game_dir, files);
  }

  console_print("%s", WARNING);
  console_print("\nIs this undersood? (Y/N) ");
  const KeyAnswer answer = settings.yes ? KeyAnswer{'Y', 0} : read_key();
  if (answer.restore_error != 0) {
    console_note("halvmt32: the terminal could not get its settings back (%s): type \"stty sane\" to mend it.\n",
                 std::strerror(answer.restore_error));
  }
  if (!is_yes(answer.key)) {
    console_print("No.\nExiting without conversion.\n");
    return FAILED_STATUS;
  }

  clean_up_after_killed_runs(locked);
  std::FILE* source_file = open_source(game_dir, files.archive, files.backup, source_path);
  if (source_file == nullptr) return NO_SOURCE_STATUS;
  // Looked at under the lock, and again where anything changed since.
  if (!still_as_looked(files, source_file, looked)) {
    const int refused = guard(files, source_file, &looked);
    if (refused != 0) return refused;
  }
  // The tables come before the destination, so a bad table touches nothing.
  if (!structured) {
    const int table_status = load_tables(settings);
    if (table_status != 0) return table_status;
  }
  Replacement dest;
  const Failure not_begun = begin_replacement(files.archive, &dest);
  if (not_begun.failed()) {
    report_not_begun(files, not_begun);
    return NO_DESTINATION_STATUS;
  }

  console_print("\nCommencing with AIL .XMI conversion: General MIDI to Roland MT-32 patches.\n");
  console_print("\nConverting GM \"%s\" into MT-32 to \"%s\".\n", source_path.c_str(), dest_path.c_str());
  ByteSource source = source_from_file(source_file);
  ByteSink sink = sink_to_file(dest.file);
  // A SOUND.TRE that differs from SOUND.OLD is compared with this
  // conversion as it is written: the guard lets by any bytes that a
  // conversion writes, and the player is told where they differ.
  std::FILE* replaced = nullptr;
  if (looked.pairing == Pairing::CONVERSION) {
    int error = 0;
    replaced = open_for_reading(files.archive, &error);
    if (replaced != nullptr) {
      compare_with(sink, replaced);
    } else {
      sink.compare_error = error;
    }
  }
  if (structured) {
    SoundSettings sound;
    sound.mirror_pan = settings.mirror_pan;
    convert_structured(source, sink, sound);
  } else {
    convert_stream(source, sink);
  }

  if (replaced != nullptr) close_file(replaced);
  // "Completed!" only once the new SOUND.TRE is whole and in place; until
  // then the old one stays.
  bool written = flush_sink(sink);
  if (source.read_error != 0 || !written) {
    abandon_replacement(dest);
    if (source.read_error != 0) {
      print_failed_report("read", source_path, source.read_error);
    } else {
      print_failed_report("write", dest_path, sink.write_error);
    }
    close_all_files();
    return FAILED_STATUS;
  }
  const Failure not_finished = finish_replacement(dest);
  if (not_finished.failed()) {
    const bool renaming = std::strcmp(not_finished.step, RENAME_STEP) == 0;
    const bool syncing = std::strcmp(not_finished.step, SYNC_STEP) == 0;
    print_failed_report(renaming  ? "put the new file in the place of"
                        : syncing ? "flush to the disk the new file for"
                                  : "write",
                        dest_path, not_finished.error);
    close_all_files();
    return FAILED_STATUS;
  }
  report_differences(sink);
  if (dest.folder_error != 0) {
    console_note("halvmt32: warning: the folder of \"%s\" could not be flushed to the disk (%s): after a\n"
                 "power cut it may hold the file as it was before this run.\n",
                 dest_path.c_str(), std::strerror(dest.folder_error));
  }
  print_report(dest_path);
  // The new SOUND.TRE is in place: the run is complete (2, as the files it
  // opened and closed), whatever the close of a file it only read says.
  int close_error = 0;
  if (close_all_files(&close_error) != 1) {
    console_note("halvmt32: warning: \"%s\" did not close cleanly: %s.\n", source_path.c_str(),
                 std::strerror(close_error));
  }
  return COMPLETED_STATUS;
}
