/*
 * Puts the backup back by writing its bytes into a replacement file, which takes the archive's
 * place only in the last step. run_restore takes the folder's lock, opens the backup and lets
 * check_pair compare the two files. Only where that allows it are old temporary files removed and
 * the copy begun. Up to finish_replacement a failure leaves the archive as it was, and each ending
 * has its own message and status.
 */
#include "restore.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "backup_guard.h"
#include "byte_stream.h"
#include "console.h"
#include "exit_status.h"
#include "files.h"
#include "game_files.h"
#include "replacement.h"
#include "turns.h"

namespace {

// SOUND.OLD's bytes into the new SOUND.TRE; false where a read or a write
// failed (said).
bool copy_backup(std::FILE* backup, Replacement& dest, const std::string& backup_path,
                 const std::string& archive_path) {
  ByteSource source = source_from_file(backup);
  ByteSink sink = sink_to_file(dest.file);
  std::vector<uint8_t> block(BLOCK_SIZE);
  // A result of 0 ends the loop at the end of the file and after a read error alike;
  // source.read_error tells the two apart below.
  for (size_t got; (got = read_into(source, block.data(), block.size())) > 0;) {
    if (!write_out(sink, block.data(), got)) break;
  }
  // Bytes may still wait in the sink, so a write error can first show here. The success test has
  // to come after this.
  flush_sink(sink);
  if (source.read_error == 0 && sink.write_error == 0) return true;
  // Where both sides failed, the read error is the one told, with the backup's path.
  const bool reading = source.read_error != 0;
  console_note("halvmt32 --restore: \"%s\" could not be %s: %s; \"%s\" was not changed.\n",
               reading ? backup_path.c_str() : archive_path.c_str(), reading ? "read" : "written",
               error_text(reading ? source.read_error : sink.write_error), archive_path.c_str());
  return false;
}

// Whether the backup may be put back (`go`); where not, the status (said).
int check_pair(std::FILE* backup, const std::string& archive, const std::string& backup_path,
               const std::string& archive_path, const std::string& backup_name, bool& go) {
  go = false;
  // The backup is judged alone first, so that one without music is refused even where there is no
  // archive to compare it with.
  if (!can_be_original(backup)) {
    console_note(
        "halvmt32 --restore: \"%s\" is empty or holds no XMI music: it is no backup of the game's\n"
        "music, so \"%s\" was left as it is.\n",
        backup_path.c_str(), archive_path.c_str());
    return NOT_THE_BACKUP_STATUS;
  }
  int error = 0;
  std::FILE* archive_file = open_for_reading(archive, &error);
  // A SOUND.TRE that is gone leaves the backup as all there is.
  go = archive_file == nullptr;
  // This 0 is no exit status: the caller uses the result only where go is false.
  if (go) return 0;
  const BackupPair pair = pair_backup(backup, archive_file);
  // Only the file opened here is closed. The backup belongs to the caller, who goes on to copy
  // from it.
  close_file(archive_file);
  go = pair.pairing == Pairing::CONVERSION;
  if (go) return 0;
  // Identical files count as success, though go stays false: there is nothing to copy, and the run
  // ends with CLEAN_STATUS.
  if (pair.pairing == Pairing::IDENTICAL) {
    console_print("\"%s\" is its backup \"%s\" byte for byte: the original music is there already;\n"
                  "nothing was changed.\n",
                  archive_path.c_str(), backup_path.c_str());
    return CLEAN_STATUS;
  }
  // A SOUND.TRE that is no conversion of SOUND.OLD may be the only copy of
  // something newer: it is never thrown away for the backup.
  explain_pairing(pair, backup, backup_path, archive_path, backup_name, archive, Audience::CONVERSION);
  // A comparison that reached no answer gets a status of its own, apart from a pair that was
  // compared and does not belong together.
  return pair.pairing == Pairing::UNKNOWN ? CANNOT_TELL_STATUS : NOT_THE_BACKUP_STATUS;
}

}  // namespace

int run_restore(const char* argument) {
  const std::string game_dir = argument != nullptr ? argument : "";
  if (game_dir.empty()) {
    console_note("halvmt32 --restore: the game directory is missing.\nUsage: halvmt32 --restore GAME-DIRECTORY\n");
    return USAGE_STATUS;
  }
  const std::vector<std::string> names = find_entries(game_dir, {ARCHIVE, BACKUP});
  // The names come back in the order asked for: names[0] is the archive, names[1] the backup.
  // These two paths open the files; the two below, built from the constants, are for messages.
  const std::string archive = join_path(game_dir, names[0]), backup = join_path(game_dir, names[1]);
  const std::string archive_path = join_path(game_dir, ARCHIVE), backup_path = join_path(game_dir, BACKUP);
  // The lock comes before the backup is opened, so that what check_pair finds still holds when the
  // copy is made.
  const std::vector<std::string> locked = take_turns(game_dir, archive);
  int error = 0;
  std::FILE* backup_file = open_for_reading(backup, &error);
  if (backup_file == nullptr) {
    // Only ENOENT means that there is no backup. With another error one may well be there, so the
    // message gives the cause instead.
    if (error == ENOENT) {
      console_note("halvmt32 --restore: there is no backup \"%s\": SOUND.TRE has not been converted, or the\n"
                   "backup was deleted; nothing was changed.\n",
                   backup_path.c_str());
    } else {
      console_note("halvmt32 --restore: \"%s\" cannot be read: %s; nothing was changed.\n", backup_path.c_str(),
                   error_text(error));
    }
    return NO_SOURCE_STATUS;
  }
  bool go = false;
  const int status = check_pair(backup_file, archive, backup_path, archive_path, names[1], go);
  if (!go) {
    close_all_files();
    return status;
  }
  // This is the first step that changes the folder, so it waits until the pair has passed: a
  // refused restore removes nothing.
  clean_up_after_killed_runs(locked);
  Replacement dest;
  const Failure not_begun = begin_replacement(archive, &dest);
  if (not_begun.failed()) {
    console_note("halvmt32 --restore: \"%s\" could not be replaced while %s: %s; nothing was changed.\n",
                 archive_path.c_str(), not_begun.step, std::strerror(not_begun.error));
    close_all_files();
    return NO_DESTINATION_STATUS;
  }
  if (!copy_backup(backup_file, dest, backup_path, archive_path)) {
    // The half-written file is given up before everything is closed, and the old archive stays in
    // place.
    abandon_replacement(dest);
    close_all_files();
    return FAILED_STATUS;
  }
  const Failure not_finished = finish_replacement(dest);
  // Success and failure both need the files closed, so this comes before the result is looked at.
  close_all_files();
  if (not_finished.failed()) {
    console_note("halvmt32 --restore: \"%s\" could not be replaced while %s: %s; it was not changed.\n",
                 archive_path.c_str(), not_finished.step, std::strerror(not_finished.error));
    return FAILED_STATUS;
  }
  console_print(
      "\"%s\" is the original music again, copied from its backup\n"
      "\"%s\". The backup stays, for the next conversion to start from;\n"
      "to undo the conversion for good, delete it as well.\n",
      archive_path.c_str(), backup_path.c_str());
  return CLEAN_STATUS;
}
