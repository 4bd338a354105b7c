#include "check_report.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "archive_walk.h"
#include "backup_guard.h"
#include "byte_stream.h"
#include "command_line.h"
#include "console.h"
#include "exit_status.h"
#include "files.h"
#include "game_files.h"

namespace {

// The command that converts the game, to paste into the host's shell.
std::string parse_xmi_command(const std::string& game_dir) {
  return std::string("halvmt32 --parse-xmi ") + (game_dir[0] == '-' ? "-- " : "") + shell_quoted(game_dir);
}

// The last words: what the check found, and the ways on.
int summarise(const WalkResult& walk, bool compared, const std::string& game_dir, const BackupPair* pair,
              std::FILE* backup) {
  const Tally& t = walk.tally;
  if (t.found == 0) {
    if (walk.saw_xmi) {
      console_print(
          "\nSOUND.TRE holds XMI data, but no sequence of it can be read whole (see above),\n"
          "so there is nothing to check.\n");
    } else {
      console_print(
          "\nNo XMI music was found in SOUND.TRE: it is empty or holds no XMI data,\n"
          "so there is nothing to check.\n");
    }
    if (backup != nullptr && pair->pairing != Pairing::IDENTICAL && can_be_original(backup)) {
      console_print("SOUND.OLD holds XMI music: to have it back, type \"COPY SOUND.OLD SOUND.TRE\".\n");
    }
    return NO_MUSIC_STATUS;
  }
  if (!compared) {
    if (backup != nullptr) {
      console_print(
          "\nSequences found: %d. SOUND.TRE is SOUND.OLD byte for byte: the game has its\n"
          "original music (not converted, or restored).\n",
          t.found);
    } else {
      console_print("\nSequences found: %d, all of them General MIDI: SOUND.TRE has not been converted.\n", t.found);
    }
    if (t.damaged > 0 || t.other_problems) {
      console_print("Some of its data does not parse (see above): that part would be left as it is.\n");
      return FAILED_STATUS;
    }
    console_print("To convert it so that it comes out right, type\n  %s\n", parse_xmi_command(game_dir).c_str());
    if (backup != nullptr) console_print("To undo the conversion for good, delete SOUND.OLD as well.\n");
    return CLEAN_STATUS;
  }
  if (pair->pairing == Pairing::NOT_A_CONVERSION) {
    // Converting again would be refused: the advice is the guard's.
    console_print("\nSequences found: %d. ", t.found);
    explain_pairing(*pair, backup, BACKUP, ARCHIVE, "", "", Audience::CHECK);
    print_ways_on(backup);
    return FAILED_STATUS;
  }
  console_print("\nSequences found: %d, converted cleanly: %d, damaged: %d, left as General MIDI: %d.\n", t.found,
                t.clean, t.damaged, t.left_as_gm);
  if (t.damaged == 0 && t.left_as_gm == 0 && !t.other_problems) {
    console_print("Every sequence of SOUND.TRE is a clean conversion of SOUND.OLD.\n");
    return CLEAN_STATUS;
  }
  console_print(
      "To have the original music back, type \"COPY SOUND.OLD SOUND.TRE\" in the game\n"
      "directory (cp SOUND.OLD SOUND.TRE on Linux and macOS). To convert it so that\n"
      "it comes out right, run HALVMT32 with --parse-xmi (it converts from SOUND.OLD):\n"
      "  %s\n",
      parse_xmi_command(game_dir).c_str());
  return FAILED_STATUS;
}

}  // namespace

int run_check(const char* argument) {
  const std::string game_dir = argument != nullptr ? argument : "";
  if (game_dir.empty()) {
    console_note("halvmt32 --check: the game directory is missing.\nUsage: halvmt32 --check GAME-DIRECTORY\n");
    return USAGE_STATUS;
  }
  const std::string archive_path = join_path(game_dir, ARCHIVE), backup_path = join_path(game_dir, BACKUP);
  const std::string archive_name = game_file(game_dir, ARCHIVE), backup_name = game_file(game_dir, BACKUP);
  int error = 0;
  std::FILE* archive_file = open_for_reading(archive_name, &error);
  if (archive_file == nullptr) {
    report_no_archive(archive_path, error, true);
    return NO_ARCHIVE_STATUS;
  }
  std::FILE* backup_file = open_for_reading(backup_name, &error);
  if (backup_file == nullptr && error != ENOENT) {
    console_print("The backup \"%s\" cannot be read: %s.\n", backup_path.c_str(), error_text(error));
    close_all_files();
    return NO_SOURCE_STATUS;
  }
  BackupPair pair;
  if (backup_file != nullptr) {
    pair = pair_backup(backup_file, archive_file);
    // Bytes that no conversion writes are shown one by one below.
    if (!pair_fits(pair) && pair.pairing != Pairing::NOT_A_CONVERSION) {
      explain_pairing(pair, backup_file, backup_path, archive_path, backup_name, archive_name, Audience::CHECK);
      close_all_files();
      return FAILED_STATUS;
    }
  }

  // SOUND.TRE that is SOUND.OLD byte for byte is looked at as it is.
  const bool compared = backup_file != nullptr && pair.pairing != Pairing::IDENTICAL;
  if (compared) {
    console_print("Checking \"%s\" against its backup \"%s\"; nothing is changed.\n", archive_path.c_str(),
                  backup_path.c_str());
  } else if (backup_file != nullptr) {
    console_print("\"%s\" is its backup \"%s\" byte for byte: General MIDI; nothing is changed.\n",
                  archive_path.c_str(), backup_path.c_str());
  } else {
    console_print("No backup \"%s\": \"%s\" as it is, General MIDI; nothing is changed.\n", backup_path.c_str(),
                  archive_path.c_str());
  }
  ByteSource archive_source = source_from_file(archive_file);
  ByteSource backup_source = compared ? source_from_file(backup_file) : ByteSource{};
  const WalkResult walk = walk_archive(archive_source, compared ? &backup_source : nullptr);
  if (!walk.whole) {
    close_all_files();
    int read_error = archive_source.read_error != 0 ? archive_source.read_error : backup_source.read_error;
    console_print("\nThe files could not be read to their end%s%s.\n", read_error != 0 ? ": " : "",
                  read_error != 0 ? std::strerror(read_error) : "");
    return FAILED_STATUS;
  }
  const int status = summarise(walk, compared, game_dir, backup_file != nullptr ? &pair : nullptr, backup_file);
  close_all_files();
  return status;
}
