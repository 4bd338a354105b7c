#include "export_mid.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <deque>
#include <vector>

#include "byte_stream.h"
#include "console.h"
#include "conversion_state.h"
#include "exit_status.h"
#include "files.h"
#include "folder.h"
#include "game_files.h"
#include "game_survey.h"
#include "message.h"
#include "midi_file.h"
#include "music_walk.h"
#include "patch_table.h"
#include "structured_convert.h"
#include "turns.h"
#include "verdict.h"

namespace {

constexpr char NOTHING[] = "nothing was written";

// A tune's two files, written under temporary names until the width of
// the names is known. Kept small, in a deque that never copies them: an
// archive may hold thousands.
struct ExportedTune {
  uint64_t bytes[2] = {};
  uint64_t ticks = 0;
  uint32_t notes = 0;
  int file_number = 0;
  unsigned temp = 0;      // the General MIDI file's temporary number; the MT-32 file's is the next
  uint32_t name_at = 0;   // its name in Export::names
  uint16_t name_length = 0;
  uint16_t file_sequence = 0;
  uint8_t made = 0;       // of the two files, those made
  bool for_mt32 = false;  // its XMI file addresses an MT-32 already
  bool whole = true;
};

// The original music of the game folder: SOUND.OLD where it is the
// backup of SOUND.TRE, else SOUND.TRE (with a word). Null where it cannot
// be told (said, with the status).
std::FILE* original_music(const GameFiles& files, const Survey& survey, std::string& shown, int& status) {
  shown = files.archive_path;
  if (survey.backup == nullptr) {
    if (survey.backup_error == ENOENT) return survey.archive;
    say_failure(Way::EXPORT, files.backup_path, "read", survey.backup_error,
                "whether it is the original cannot be told, so nothing was written");
    say_more("%s", access_advice(survey.backup_error).c_str());
    status = CANNOT_TELL_STATUS;
    return nullptr;
  }
  const BackupPair& pair = survey.pair;
  if (pair.pairing == Pairing::UNKNOWN) {
    say(Way::EXPORT, "\"%s\" and \"%s\" could not be compared: %s; %s.\n", files.backup_path.c_str(),
        files.archive_path.c_str(), error_text(pair.error), NOTHING);
    status = CANNOT_TELL_STATUS;
    return nullptr;
  }
  if (pair_fits(pair)) {
    shown = files.backup_path;
    return survey.backup;
  }
  say(Way::EXPORT, "\"%s\" is not the backup of \"%s\", so \"%s\" is exported as it is.\n", files.backup_path.c_str(),
      files.archive_path.c_str(), files.archive_path.c_str());
  return survey.archive;
}

std::string notes_word(uint32_t notes) { return std::to_string(notes) + (notes == 1 ? " note" : " notes"); }

// The walk of the original, each tune into its two files.
struct Export {
  explicit Export(Folder& into) : folder(into) {}
  Folder& folder;
  std::deque<ExportedTune> tunes;
  std::deque<char> names;  // of every tune, one after the other
  SoundSettings sound;
  unsigned temps = 0;  // made so far
  int error = 0;       // of a file that could not be made or written
  std::string failed;  // its name
  MidiTrack track[2];
  std::FILE* file[2] = {};
  Rewrite rewrite;
  std::vector<uint8_t> converted;  // a piece of the tune, converted for the MT-32
};

bool begin_tune_files(Export& e, const MusicWalk& walk) {
  e.tunes.emplace_back();
  ExportedTune& tune = e.tunes.back();
  tune.file_number = walk.reader.file_number;
  tune.file_sequence = static_cast<uint16_t>(std::min(walk.reader.file_sequence, 0xFFFF));
  tune.for_mt32 = walk.file_mt32;
  tune.temp = e.temps;
  for (int k = 0; k < 2; ++k) {
    // Tracked before it is made: an interrupt between the two finds it.
    track_temps_in(e.folder, e.temps + 1);
    e.file[k] = create_temp_in(e.folder, e.temps, &e.failed, &e.error);
    if (e.file[k] == nullptr) return false;
    ++e.temps;
    ++tune.made;
    start_track(e.track[k], e.file[k], k == 1);
  }
  begin_tune(e.rewrite, walk.plan, walk.file_mt32, false);
  return true;
}

void add_piece(Export& e, const MusicWalk& walk) {
  const uint8_t* events = walk.window.bytes.data() + walk.from;
  const size_t taken = walk.taken;
  add_events(e.track[0], events, taken, walk.scan.continued, walk.records.data(), walk.events);
  // The MT-32's file from the conversion --parse-xmi makes, made here in
  // memory from a copy of the piece.
  e.converted.assign(events, events + taken);
  e.converted.resize(taken + WINDOW_SLACK, 0);
  rewrite_events(e.rewrite, e.converted.data(), taken, walk.scan, taken, walk.records.data(), walk.events);
  add_events(e.track[1], e.converted.data(), taken, walk.scan.continued, walk.records.data(), walk.events);
}

bool end_tune_files(Export& e, const MusicWalk& walk) {
  ExportedTune& tune = e.tunes.back();
  bool written = true;
  for (int k = 0; k < 2; ++k) {
    const bool ended = end_track(e.track[k]);
    const bool closed = std::fclose(e.file[k]) == 0;
    e.file[k] = nullptr;
    if ((!ended || !closed) && written) {
      e.error = !ended ? e.track[k].write_error : errno != 0 ? errno : EIO;
      e.failed = temp_file_name(tune.temp + static_cast<unsigned>(k));
      written = false;
    }
    tune.bytes[k] = e.track[k].bytes;
  }
  tune.notes = e.track[0].notes;
  const std::string& name = e.track[0].name;
  tune.name_at = static_cast<uint32_t>(e.names.size());
  tune.name_length = static_cast<uint16_t>(std::min<size_t>(name.size(), 0xFFFF));
  e.names.insert(e.names.end(), name.begin(), name.begin() + tune.name_length);
  tune.ticks = e.track[0].end_tick;
  tune.whole = walk.scan.state == EventsEnd::CHUNK_END || walk.scan.state == EventsEnd::TRACK_END;
  return written;
}

void remove_temps(Export& e) {
  for (int k = 0; k < 2; ++k) {
    if (e.file[k] != nullptr) std::fclose(e.file[k]);
    e.file[k] = nullptr;
  }
  for (const ExportedTune& tune : e.tunes) {
    for (unsigned k = 0; k < tune.made; ++k) remove_in(e.folder, temp_file_name(tune.temp + k));
  }
  track_temps_in(e.folder, 0);
}

// Walks the original and writes each tune's two files under temporary
// names; 0, or the status of what failed (said).
int write_tunes(Export& e, std::FILE* original, const std::string& shown, MusicCount& count) {
  ByteSource source = source_from_file(original);
  MusicWalk walk;
  start_walk(walk, source);
  start_rewrite(e.rewrite, e.sound, false);
  bool open = false;
  for (bool going = true; going;) {
    switch (walk_on(walk)) {
      case Found::EVENTS:
        if (walk.first) open = begin_tune_files(e, walk);
        if (open) add_piece(e, walk);
        going = open;
        break;
      case Found::SEQUENCE_END:
        if (open) going = end_tune_files(e, walk);
        open = false;
        break;
      case Found::END:
        going = false;
        break;
      case Found::PASSED:
      case Found::STEPPED:
      case Found::TAIL:
        break;
    }
  }
  count = walk.count;
  if (source.read_error != 0) {
    remove_temps(e);
    say_failure(Way::EXPORT, shown, "read", source.read_error, NOTHING);
    return CANNOT_TELL_STATUS;
  }
  if (e.error != 0) {
    remove_temps(e);
    say(Way::EXPORT, "no file could be written in \"%s\" (%s): %s; %s.\n", e.folder.path.c_str(), e.failed.c_str(),
        error_text(e.error), NOTHING);
    say_more("%s", access_advice(e.error).c_str());
    return FAILED_STATUS;
  }
  return 0;
}

// The files take their names, padded to the widest numbers of the
// archive so that a plain listing keeps its order. A name that someone
// made a link, or a folder, is not replaced (said). Returns the status.
int name_files(Export& e) {
  ExportWidths widths;
  for (const ExportedTune& tune : e.tunes) {
    widths.files = std::max(widths.files, tune.file_number);
    widths.tunes = std::max(widths.tunes, static_cast<int>(tune.file_sequence));
  }
  int status = CLEAN_STATUS, said_file = 0;
  for (const ExportedTune& tune : e.tunes) {
    if (tune.for_mt32 && said_file != tune.file_number) {
      said_file = tune.file_number;
      print_wrapped("XMI file %d addresses an MT-32 already (Roland MT-32 exclusive messages): "
                    "every tune of it stays as it is, and both of its files are the same.\n",
                    tune.file_number);
    }
    const std::string base = export_name(tune.file_number, tune.file_sequence, widths);
    for (int k = 0; k < 2; ++k) {
      const std::string name = base + (k == 0 ? "-gm.mid" : "-mt32.mid");
      const std::string path = join_path(e.folder.path, name);
      const std::string temp = temp_file_name(tune.temp + static_cast<unsigned>(k));
      const int error = rename_in(e.folder, temp, name);
      if (error != 0) {
        remove_in(e.folder, temp);
        if (error == ELOOP) {
          say(Way::EXPORT, "\"%s\" is a link, which is not followed: it was left as it is, and this file not "
              "written.\n", path.c_str());
        } else {
          say_failure(Way::EXPORT, path, "written", error, "it was left as it is");
        }
        status = FAILED_STATUS;
        continue;
      }
      const auto title = e.names.begin() + tune.name_at;
      std::string about = tune.name_length == 0 ? "" : "\"" + std::string(title, title + tune.name_length) + "\", ";
      about += tune_length(tune.ticks) + ", " + notes_word(tune.notes) + ", " + std::to_string(tune.bytes[k]) + " bytes";
      print_wrapped("%s: %s%s\n", path.c_str(), about.c_str(), tune.whole ? "" : " (its events end in one that does "
                    "not parse, or that the end of the file cuts)");
    }
  }
  return status;
}

}  // namespace

int run_export(const char* argument, const ExportSettings& settings) {
  const std::string game_dir = argument != nullptr ? argument : "";
  if (game_dir.empty()) {
    say(Way::EXPORT, "the game directory is missing.\nUsage: halvmt32 --export-mid FOLDER GAME-DIRECTORY\n");
    return USAGE_STATUS;
  }
  const GameFiles files = find_game_files(game_dir);
  // The game folder is only read, under its lock: no conversion changes
  // the files while they are looked at and exported.
  take_turns(game_dir, files.archive, Way::EXPORT);
  Survey survey = survey_game(files);
  if (survey.archive == nullptr) {
    report_no_archive(files.archive_path, survey.archive_error, true);
    close_survey(survey);
    return NO_ARCHIVE_STATUS;
  }
  std::string shown;
  int status = 0;
  std::FILE* original = original_music(files, survey, shown, status);
  if (original == nullptr) {
    close_survey(survey);
    return status;
  }
  reset_conversion_state();  // the tables too: they are loaded after it
  TableWords words;
  status = load_tables(settings.patch_table, settings.drum_table, &words);
  say_table_words(words, Way::EXPORT);
  if (status != 0) {
    close_survey(survey);
    return status;
  }
  MusicCount count;
  int error = first_tune(original, count);
  if (error != 0 || count.tunes == 0) {
    if (error != 0) {
      say_failure(Way::EXPORT, shown, "read", error, NOTHING);
    } else {
      say(Way::EXPORT, "%s, so there is nothing to export; %s.\n", music_verdict(count, shown).c_str(), NOTHING);
    }
    close_survey(survey);
    return error != 0 ? CANNOT_TELL_STATUS : NO_MUSIC_STATUS;
  }

  Folder folder;
  if (!open_folder(settings.dir, &folder, &error)) {
    say(Way::EXPORT, "the folder \"%s\" could not be made: %s; %s.\n", settings.dir.c_str(), error_text(error),
        NOTHING);
    say_more("%s", access_advice(error).c_str());
    close_survey(survey);
    return NO_DESTINATION_STATUS;
  }
  bool waited = false;
  if (lock_open_folder(folder, &waited, &error)) {
    remove_stale_in(folder);  // what killed exports left
  } else {
    say(Way::EXPORT, "the folder \"%s\" cannot be locked (%s): an export beside this one is not kept waiting, and "
        "temporary files that killed runs left there stay.\n", settings.dir.c_str(), error_text(error));
  }
  Export e(folder);
  e.sound.mirror_pan = settings.mirror_pan;
  print_wrapped("Exporting the tunes of \"%s\" to \"%s\": as General MIDI has them (-gm.mid), "
                "and as the MT-32 plays them after --parse-xmi (-mt32.mid).\n",
                shown.c_str(), settings.dir.c_str());
  status = write_tunes(e, original, shown, count);
  close_survey(survey);
  if (status == 0) status = name_files(e);
  track_temps_in(folder, 0);
  // The names on the disk once, for the whole export.
  const int not_synced = sync_open_folder(folder);
  close_folder(folder);
  if (not_synced != 0) {
    say(Way::EXPORT, "warning: the folder \"%s\" could not be flushed to the disk (%s): after a power cut some files "
        "may be missing from it.\n", settings.dir.c_str(), error_text(not_synced));
  }
  if (status == NO_DESTINATION_STATUS || status == CANNOT_TELL_STATUS || e.tunes.empty()) return status;
  print_wrapped("Tunes exported: %s, two files each, in \"%s\".\n", std::to_string(e.tunes.size()).c_str(),
                settings.dir.c_str());
  if (holding_of(count) == Holding::CUT) {
    say(Way::EXPORT, "%s; what was whole of it is exported.\n", music_verdict(count, shown).c_str());
  }
  return status;
}
