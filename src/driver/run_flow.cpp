#include "run_flow.h"

#include <cstring>
#include <string>

#include "backup.h"
#include "byte_stream.h"
#include "console.h"
#include "conversion_state.h"
#include "files.h"
#include "patch_table.h"
#include "report.h"
#include "stream_scanner.h"

namespace {

constexpr int NO_ARGUMENT_STATUS = -1;
constexpr int NO_ARCHIVE_STATUS = -2;
constexpr int NO_DESTINATION_STATUS = -3;
constexpr int NO_SOURCE_STATUS = -5;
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

// The game's file of that name as it is spelled on disk (DOS names are
// case-blind); a new file gets the name as written.
std::string game_file(const std::string& game_dir, const char* name) {
  return join_path(game_dir, find_entry(game_dir, name));
}

bool archive_exists(const std::string& game_dir) {
  int error = 0;
  std::FILE* file = open_for_reading(game_file(game_dir, ARCHIVE), &error);
  if (file == nullptr) return false;
  close_file(file);
  return true;
}

// The backup is made once; every later run converts from it again.
void ensure_backup(const std::string& game_dir) {
  int error = 0;
  std::FILE* existing = open_for_reading(game_file(game_dir, BACKUP), &error);
  if (existing != nullptr) {
    console_print("\nBackup already created... skipping");
    close_file(existing);
    return;
  }
  console_print("\nNow Backing up the original sound file.  1MB of space req.\n");
  std::string backup_path = join_path(game_dir, BACKUP);
  error = make_backup(game_file(game_dir, ARCHIVE), game_dir, backup_path);
  if (error != 0) {
    console_print("The backup \"%s\" could not be made: %s.\n", backup_path.c_str(), std::strerror(error));
  }
}

bool is_yes(int key) { return key == 'Y' || key == 'y'; }

}  // namespace

int run_halvmt32(const char* argument) {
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
  if (!archive_exists(game_dir)) {
    console_print("I couldn't find the source file: \"%s\"!\nNo such file exists", dest_path.c_str());
    return NO_ARCHIVE_STATUS;
  }

  console_print("%s", WARNING);
  console_print("\nIs this undersood? (Y/N) ");
  if (!is_yes(read_key())) {
    console_print("No.\nExiting without conversion.\n");
    return DECLINED_STATUS;
  }

  ensure_backup(game_dir);

  int error = 0;
  std::FILE* source_file = open_for_reading(game_file(game_dir, BACKUP), &error);
  if (source_file == nullptr) {
    console_print("\nThere was an opening the source file \"%s\"!", source_path.c_str());
    return NO_SOURCE_STATUS;
  }
  // The table comes before the destination: creating it empties SOUND.TRE.
  int table_status = load_patch_table();
  if (table_status != 0) return table_status;
  std::FILE* dest_file = create_for_writing(game_file(game_dir, ARCHIVE), &error);
  if (dest_file == nullptr) {
    console_print("\nThere was an error trying to create the destination file \"%s\"!", dest_path.c_str());
    return NO_DESTINATION_STATUS;
  }

  console_print("\nCommencing with AIL .XMI conversion: General MIDI to Roland MT-32 patches.\n");
  console_print("\nConverting GM \"%s\" into MT-32 to \"%s\".\n", source_path.c_str(), dest_path.c_str());
  ByteSource source = source_from_file(source_file);
  ByteSink sink = sink_to_file(dest_file);
  convert_stream(source, sink);

  // Never "Completed!" about a file that was not read or written whole.
  bool written = flush_sink(sink);
  if (source.read_error != 0) {
    print_failed_report("read", source_path, source.read_error);
  } else if (!written) {
    print_failed_report("write", dest_path, sink.write_error);
  } else {
    print_report(dest_path);
  }
  int closed = close_all_files();
  return source.read_error != 0 || !written ? FAILED_STATUS : closed;
}
