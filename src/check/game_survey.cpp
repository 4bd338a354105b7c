/*
 * Finds a game's archive and backup, opens both and tells which one holds the original music. The
 * open errors stay in the Survey because original_of needs them to tell a missing file from an
 * unreadable one. Both files stay open until close_survey.
 */
#include "game_survey.h"

#include <cerrno>
#include <vector>

#include "byte_stream.h"
#include "files.h"
#include "game_files.h"
#include "music_walk.h"

GameFiles find_game_files(const std::string& dir) {
  GameFiles files;
  files.dir = dir;
  files.archive_path = join_path(dir, ARCHIVE);
  files.backup_path = join_path(dir, BACKUP);
  const std::vector<std::string> names = find_entries(dir, {ARCHIVE, BACKUP});
  files.archive = join_path(dir, names[0]);
  files.backup = join_path(dir, names[1]);
  return files;
}

Survey survey_game(const GameFiles& files, bool pair) {
  Survey survey;
  survey.archive = open_for_reading(files.archive, &survey.archive_error);
  survey.backup = open_for_reading(files.backup, &survey.backup_error);
  if (pair && survey.archive != nullptr && survey.backup != nullptr) {
    survey.pair = pair_backup(survey.backup, survey.archive);
    survey.paired = true;
  }
  return survey;
}

void close_survey(Survey& survey) {
  if (survey.archive != nullptr) close_file(survey.archive);
  if (survey.backup != nullptr) close_file(survey.backup);
  // Nulled so that a second call closes nothing twice.
  survey.archive = survey.backup = nullptr;
}

// A backup that fails with ENOENT yields the archive; with EACCES, null. When both are open, null
// also results unless survey_game ran with `pair` set. The survey still owns the result.
std::FILE* original_of(const Survey& survey) {
  if (survey.backup == nullptr) return survey.backup_error == ENOENT ? survey.archive : nullptr;
  if (survey.archive == nullptr) return survey.archive_error == ENOENT ? survey.backup : nullptr;
  return survey.paired && pair_fits(survey.pair) ? survey.backup : nullptr;
}

namespace {

// If the source fails at once, `count` is left untouched; after a later read error it holds the
// partial count.
int walk_music(std::FILE* file, MusicCount& count, bool whole) {
  ByteSource source = source_from_file(file);
  if (source.read_error != 0) return source.read_error;
  MusicWalk walk;
  start_walk(walk, source);
  walk.lazy = true;
  while (walk_on(walk) != Found::END && (whole || walk.count.tunes == 0)) {
  }
  count = walk.count;
  return source.read_error;
}

}  // namespace

int count_music(std::FILE* file, MusicCount& count) { return walk_music(file, count, true); }

int first_tune(std::FILE* file, MusicCount& count) { return walk_music(file, count, false); }
