#include "run_flow.h"

#include <cstring>
#include <string>

#include "backup.h"
#include "backup_guard.h"
#include "byte_stream.h"
#include "console.h"
#include "conversion_state.h"
#include "files.h"
#include "game_lock.h"
#include "patch_table.h"
#include "replacement.h"
#include "report.h"
#include "stream_scanner.h"
#include "structured_convert.h"
#include "temp_files.h"

namespace {

constexpr int NO_ARGUMENT_STATUS = -1;
constexpr int NO_ARCHIVE_STATUS = -2;
constexpr int NO_DESTINATION_STATUS = -3;
constexpr int NO_SOURCE_STATUS = -5;
constexpr int NOT_THE_BACKUP_STATUS = -6;
constexpr int DECLINED_STATUS = 1;
constexpr int FAILED_STATUS = 1;

const char ARCHIVE[] = "SOUND.TRE";
const char BACKUP[] = "SOUND.OLD";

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

bool archive_exists(const std::string& archive) {
  int error = 0;
  std::FILE* file = open_for_reading(archive, &error);
  if (file == nullptr) return false;
  close_file(file);
  return true;
}

// Runs on one directory take turns; the one that waits says so.
void take_turn(const std::string& game_dir) {
  if (lock_game_directory(game_dir, false) != LockResult::BUSY) return;
  console_print("\nAnother HALVMT32 run is converting this game directory: waiting for it to end.\n");
  lock_game_directory(game_dir, true);
}

// The backup is made once; every later run converts from it again.
void ensure_backup(const std::string& game_dir, const std::string& archive, const std::string& backup) {
  int error = 0;
  std::FILE* existing = open_for_reading(backup, &error);
  if (existing != nullptr) {
    console_print("\nBackup already created... skipping");
    close_file(existing);
    return;
  }
  console_print("\nNow Backing up the original sound file.  1MB of space req.\n");
  std::string backup_path = join_path(game_dir, BACKUP);
  Failure failure = make_backup(archive, game_dir, backup_path);
  if (failure.failed()) {
    console_print("The backup \"%s\" could not be made while %s: %s.\n", backup_path.c_str(), failure.step,
                  std::strerror(failure.error));
  }
}

bool is_yes(int key) { return key == 'Y' || key == 'y'; }

}  // namespace

int run_halvmt32(const char* argument, Conversion conversion) {
  std::string game_dir = argument != nullptr ? argument : "";
  reset_conversion_state();
  print_banner();
  if (game_dir.empty()) {
    console_print("\nError: Location of Halvorix missing from command line!\n");
    console_print(
        "Operation:\n   Type:\nHALVMT32 C:\\HALVORIX\nWhere C:\\HALVORIX is the location of the "
        "Halvorix Program.\n");
    return NO_ARGUMENT_STATUS;
  }

  const std::string source_path = join_path(game_dir, BACKUP);
  const std::string dest_path = join_path(game_dir, ARCHIVE);
  // The game's files as they are spelled on disk (DOS names are case-blind).
  const std::string archive = game_file(game_dir, ARCHIVE);
  if (!archive_exists(archive)) {
    console_print("I couldn't find the source file: \"%s\"!\nNo such file exists", dest_path.c_str());
    return NO_ARCHIVE_STATUS;
  }

  console_print("%s", WARNING);
  console_print("\nIs this undersood? (Y/N) ");
  const KeyAnswer answer = read_key();
  if (answer.restore_error != 0) {
    console_note("halvmt32: the terminal could not get its settings back (%s): type \"stty sane\" to mend it.\n",
                 std::strerror(answer.restore_error));
  }
  if (!is_yes(answer.key)) {
    console_print("No.\nExiting without conversion.\n");
    return DECLINED_STATUS;
  }

  take_turn(game_dir);
  remove_stale_temp_files(game_dir);
  const std::string backup = game_file(game_dir, BACKUP);
  ensure_backup(game_dir, archive, backup);

  int error = 0;
  std::FILE* source_file = open_for_reading(backup, &error);
  if (source_file == nullptr) {
    console_print("\nThere was an opening the source file \"%s\"!", source_path.c_str());
    return NO_SOURCE_STATUS;
  }
  const BackupPair pair = pair_backup(backup, archive);
  if (pair.pairing != Pairing::FITS) {
    explain_pairing(pair, source_path, dest_path, Audience::CONVERSION);
    return NOT_THE_BACKUP_STATUS;
  }
  // The table comes before the destination, so a bad table touches nothing.
  int table_status = load_patch_table();
  if (table_status != 0) return table_status;
  Replacement dest;
  const Failure not_begun = begin_replacement(archive, &dest);
  if (not_begun.failed()) {
    console_print("\nThere was an error trying to create the destination file \"%s\"!", dest_path.c_str());
    console_note("\nhalvmt32: the destination \"%s\" could not be made while %s: %s.\n", dest_path.c_str(),
                 not_begun.step, std::strerror(not_begun.error));
    return NO_DESTINATION_STATUS;
  }

  console_print("\nCommencing with AIL .XMI conversion: General MIDI to Roland MT-32 patches.\n");
  console_print("\nConverting GM \"%s\" into MT-32 to \"%s\".\n", source_path.c_str(), dest_path.c_str());
  ByteSource source = source_from_file(source_file);
  ByteSink sink = sink_to_file(dest.file, source.total);
  if (conversion == Conversion::STRUCTURED) {
    convert_structured(source, sink);
  } else {
    convert_stream(source, sink);
  }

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
    print_failed_report(renaming ? "put the new file in the place of" : "write", dest_path, not_finished.error);
    close_all_files();
    return FAILED_STATUS;
  }
  print_report(dest_path);
  // The new SOUND.TRE closed cleanly above; the source is closed here.
  return 1 + close_all_files();
}
