#include "check_report.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "archive_walk.h"
#include "backup_guard.h"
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

// The tables that a conversion now would use, found as it finds them;
// their messages are a conversion's, not the check's.
bool load_tables_quietly(const std::string& patch_file, const std::string& drum_file) {
  console_mute(true);
  reset_conversion_state();
  const bool loaded = load_patch_table(patch_file) == 0 && load_drum_table(drum_file) == 0;
  console_mute(false);
  return loaded;
}

void report_cannot_tell(const std::string& path, int error) {
  console_note("\nhalvmt32 --check: \"%s\" could not be read: %s.\n"
               "What a conversion did cannot be told; nothing was changed.\n",
               path.c_str(), error_text(error));
}

std::string bytes_word(uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// A file cut off has lost music, whatever its sequences say: damage.
int report_cut(const WalkResult& walk, const std::string& game_dir, bool backup) {
  console_print("\n%s.\n", music_verdict(walk.count, ARCHIVE).c_str());
  const int whole = walk.tally.found - (walk.count.cut_tune ? 1 : 0);
  if (whole > 0) console_print("Sequences found whole before the cut: %d.\n", whole);
  console_print("Copy SOUND.TRE whole again from the game's disks or installer, %sthen type\n  %s\n",
                backup ? "delete SOUND.OLD\n(a copy of the cut file), " : "", parse_xmi_command(game_dir).c_str());
  return FAILED_STATUS;
}

// The last words: what the check found, and the ways on.
int summarise(const WalkResult& walk, bool compared, const std::string& game_dir, const BackupPair* pair,
              std::FILE* backup) {
  const Tally& t = walk.tally;
  if (holding_of(walk.count) == Holding::CUT) return report_cut(walk, game_dir, backup != nullptr);
  if (t.found == 0) {
    if (walk.count.xmi_headers > 0) {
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
    print_ways_on(backup, Audience::CHECK);
    return FAILED_STATUS;
  }
  console_print("\nSequences found: %d, converted cleanly: %d, damaged: %d, left as General MIDI: %d.\n", t.found,
                t.clean, t.damaged, t.left_as_gm);
  if (t.damaged == 0 && t.left_as_gm == 0 && !t.other_problems) {
    console_print("Every sequence of SOUND.TRE is a clean conversion of SOUND.OLD.\n");
    if (walk.differing > 0) {
      console_print(
          "It differs from the conversion that --parse-xmi makes now, with the tables it finds,\n"
          "in %s that a conversion writes, the first at offset %s: it was converted with\n"
          "other tables or options. Converting again gives this conversion:\n  %s\n",
          bytes_word(walk.differing).c_str(), std::to_string(walk.first_differing).c_str(),
          parse_xmi_command(game_dir).c_str());
    }
    return CLEAN_STATUS;
  }
  console_print(
      "To have the original music back, type\n"
      "  %s\n"
      "To convert it so that it comes out right, run HALVMT32 with --parse-xmi (it\n"
      "converts from SOUND.OLD):\n"
      "  %s\n",
      halvmt32_command("--restore", game_dir).c_str(), parse_xmi_command(game_dir).c_str());
  return FAILED_STATUS;
}

}  // namespace

int run_check(const char* argument, const std::string& patch_file, const std::string& drum_file) {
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
      return pair.pairing == Pairing::UNKNOWN ? CANNOT_TELL_STATUS : FAILED_STATUS;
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
  CheckSettings settings;
  settings.tables = compared && pair.pairing == Pairing::CONVERSION && load_tables_quietly(patch_file, drum_file);
  const WalkResult walk =
      compared ? walk_archive(backup_source, &archive_source, settings) : walk_archive(archive_source, nullptr, settings);
  if (!walk.whole) {
    close_all_files();
    const bool archive_failed = archive_source.read_error != 0;
    const int read_error = archive_failed ? archive_source.read_error : backup_source.read_error;
    if (read_error != 0) {
      report_cannot_tell(archive_failed ? archive_path : backup_path, read_error);
    } else {
      console_note("\nhalvmt32 --check: \"%s\" and \"%s\" came apart while they were read (a program\n"
                   "changed them meanwhile): what a conversion did cannot be told. Check again.\n",
                   backup_path.c_str(), archive_path.c_str());
    }
    return CANNOT_TELL_STATUS;
  }
  const int status = summarise(walk, compared, game_dir, backup_file != nullptr ? &pair : nullptr, backup_file);
  close_all_files();
  return status;
}
