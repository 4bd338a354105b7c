/*
 * Puts the backup back as the game's archive, but only after checking what that would overwrite.
 * run_restore finds the files, takes its turn, surveys both and lets check_pair decide; only then
 * is a replacement begun, filled by copy_backup and finished. Until it is finished, a failure
 * leaves SOUND.TRE as it was. Each way out after the survey has to close it, and a copy that
 * failed has to be abandoned too.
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
#include "game_survey.h"
#include "message.h"
#include "replacement.h"
#include "turns.h"

namespace {

constexpr char NOTHING[] = "nothing was changed";

// SOUND.OLD's bytes into the new SOUND.TRE; false where a read or a write
// failed (said).
bool copy_backup(std::FILE* backup, Replacement& dest, const GameFiles& files) {
  ByteSource source = source_from_file(backup);
  ByteSink sink = sink_to_file(dest.file);
  std::vector<uint8_t> block(BLOCK_SIZE);
  // Zero ends the loop both at the end of the file and at a failed read; source.read_error tells
  // them apart below.
  for (size_t got; (got = read_into(source, block.data(), block.size())) > 0;) {
    if (!write_out(sink, block.data(), got)) break;
  }
  // Flushed before the errors are tested, since a write may fail only here.
  flush_sink(sink);
  if (source.read_error == 0 && sink.write_error == 0) return true;
  // Where both went wrong, the read is the one reported.
  const bool reading = source.read_error != 0;
  say_failure(Way::RESTORE, reading ? files.backup_path : files.archive_path, reading ? "read" : "written",
              reading ? source.read_error : sink.write_error, "SOUND.TRE was not changed");
  return false;
}

// A file that could not be looked at: nothing is replaced on a guess.
int cannot_tell(const std::string& path, int error) {
  say_failure(Way::RESTORE, path, "read", error, "whether the backup may replace SOUND.TRE cannot be told, so nothing "
                                                 "was changed");
  say_more("%s", access_advice(error).c_str());
  return CANNOT_TELL_STATUS;
}

// Whether the backup may be put back (`go`); where not, the status (said).
// Only a SOUND.TRE that is gone, holds no whole music, or is a conversion
// of SOUND.OLD is replaced: one that holds other music may be the only
// copy of something newer, a patch say.
int check_pair(Survey& survey, const GameFiles& files, bool& go) {
  // Refusal is the default, so an early return below cannot leave go as the caller had it.
  go = false;
  MusicCount backup_music;
  int error = count_music(survey.backup, backup_music);
  if (error != 0) return cannot_tell(files.backup_path, error);
  // A backup without tunes would replace the archive with nothing to play.
  if (backup_music.tunes == 0) {
    say(Way::RESTORE, "%s: it is no backup of the game's music, so \"%s\" was left as it is.\n",
        music_verdict(backup_music, files.backup_path).c_str(), files.archive_path.c_str());
    return NOT_THE_BACKUP_STATUS;
  }
  if (survey.archive == nullptr) {
    // Only a missing archive may be filled in unseen; one that exists but did not open, say for
    // lack of rights, is left alone with CANNOT_TELL_STATUS.
    go = survey.archive_error == ENOENT;  // the backup is all there is
    return go ? 0 : cannot_tell(files.archive_path, survey.archive_error);
  }
  const BackupPair& pair = survey.pair;
  if (pair.pairing == Pairing::UNKNOWN) {
    // The step's wording picks the file to blame, so a step about the archive has to contain
    // SOUND.TRE.
    const bool archive = std::strstr(pair.step, "SOUND.TRE") != nullptr;
    return cannot_tell(archive ? files.archive_path : files.backup_path, pair.error);
  }
  if (pair.pairing == Pairing::IDENTICAL) {
    print_wrapped("\"%s\" is its backup \"%s\" byte for byte: the original music is there already; "
                  "nothing was changed.\n",
                  files.archive_path.c_str(), files.backup_path.c_str());
    // Success with go still false: run_restore ends with this status and writes nothing.
    return CLEAN_STATUS;
  }
  go = pair.pairing == Pairing::CONVERSION;
  if (go || pair.pairing == Pairing::SAME_FILE) {
    if (!go) explain_pairing(survey, files, Audience::CONVERSION);
    return go ? 0 : NOT_THE_BACKUP_STATUS;
  }
  // Another length, or bytes that no conversion writes: what it holds.
  MusicCount archive_music;
  error = count_music(survey.archive, archive_music);
  if (error != 0) return cannot_tell(files.archive_path, error);
  // Whole music that is no conversion of the backup is refused; an archive that is empty or cut
  // short may be replaced.
  go = holding_of(archive_music) != Holding::WHOLE;
  if (go) return 0;
  explain_pairing(survey, files, Audience::CONVERSION);
  return NOT_THE_BACKUP_STATUS;
}

}  // namespace

int run_restore(const char* argument) {
  const std::string game_dir = argument != nullptr ? argument : "";
  if (game_dir.empty()) {
    say(Way::RESTORE, "the game directory is missing.\nUsage: halvmt32 --restore GAME-DIRECTORY\n");
    return USAGE_STATUS;
  }
  const GameFiles files = find_game_files(game_dir);
  // The turn is taken before the survey, so that the decision rests on files looked at after it.
  const std::vector<std::string> locked = take_turns(game_dir, files.archive, Way::RESTORE);
  Survey survey = survey_game(files);
  if (survey.backup == nullptr) {
    if (survey.backup_error == ENOENT) {
      say(Way::RESTORE, "there is no backup \"%s\": SOUND.TRE has not been converted, or the backup was deleted; %s.\n",
          files.backup_path.c_str(), NOTHING);
    } else {
      say_failure(Way::RESTORE, files.backup_path, "read", survey.backup_error, NOTHING);
      say_more("%s", access_advice(survey.backup_error).c_str());
    }
    close_survey(survey);
    return survey.backup_error == ENOENT ? NO_SOURCE_STATUS : CANNOT_TELL_STATUS;
  }
  bool go = false;
  const int status = check_pair(survey, files, go);
  // go decides, not the status: identical files give CLEAN_STATUS and still leave nothing to do.
  if (!go) {
    close_survey(survey);
    return status;
  }
  // Left until the decision is made, so a refused run does not get as far as cleaning up.
  clean_up_after_killed_runs(locked);
  Replacement dest;
  const Failure not_begun = begin_replacement(files.archive, &dest);
  if (not_begun.failed()) {
    say(Way::RESTORE, "\"%s\" could not be replaced while %s: %s; %s.\n", files.archive_path.c_str(), not_begun.step,
        error_text(not_begun.error), NOTHING);
    say_more("%s", access_advice(not_begun.error).c_str());
    close_survey(survey);
    return NO_DESTINATION_STATUS;
  }
  // survey.backup is the source and must still be open here; on failure the partly filled new file
  // is abandoned, not finished.
  if (!copy_backup(survey.backup, dest, files)) {
    abandon_replacement(dest);
    close_survey(survey);
    return FAILED_STATUS;
  }
  close_survey(survey);  // Windows puts no file in the place of one that is open
  const Failure not_finished = finish_replacement(dest);
  if (not_finished.failed()) {
    say(Way::RESTORE, "\"%s\" could not be replaced while %s: %s; it was not changed.\n", files.archive_path.c_str(),
        not_finished.step, error_text(not_finished.error));
    say_more("%s", access_advice(not_finished.error).c_str());
    return FAILED_STATUS;
  }
  print_wrapped(
      "\"%s\" is the original music again, copied from its backup "
      "\"%s\". The backup stays, for the next conversion to start from; "
      "to undo the conversion for good, delete it as well.\n",
      files.archive_path.c_str(), files.backup_path.c_str());
  // The new file is already in place, so this is a warning and the status stays CLEAN_STATUS.
  if (dest.folder_error != 0) {
    say(Way::RESTORE, "warning: the folder of \"%s\" could not be flushed to the disk (%s): after a power cut it may "
        "hold the file as it was before this run.\n", files.archive_path.c_str(), error_text(dest.folder_error));
  }
  return CLEAN_STATUS;
}
