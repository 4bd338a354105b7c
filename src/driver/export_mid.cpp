#include "export_mid.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "backup_guard.h"
#include "byte_stream.h"
#include "console.h"
#include "conversion_state.h"
#include "exit_status.h"
#include "files.h"
#include "game_files.h"
#include "midi_file.h"
#include "patch_table.h"
#include "replacement.h"
#include "sequence_plan.h"
#include "structured_convert.h"
#include "xmi_reader.h"

namespace {

// The music a conversion reads: SOUND.OLD where it is the backup of this
// SOUND.TRE, else SOUND.TRE. "" where it cannot be told (said).
std::string original_music(const std::string& game_dir, std::string& shown, int& status) {
  const std::vector<std::string> names = find_entries(game_dir, {ARCHIVE, BACKUP});
  const std::string archive = join_path(game_dir, names[0]), backup = join_path(game_dir, names[1]);
  const std::string archive_path = join_path(game_dir, ARCHIVE), backup_path = join_path(game_dir, BACKUP);
  int error = 0;
  std::FILE* archive_file = open_for_reading(archive, &error);
  if (archive_file == nullptr) {
    report_no_archive(archive_path, error, true);
    status = NO_ARCHIVE_STATUS;
    return "";
  }
  std::FILE* backup_file = open_for_reading(backup, &error);
  shown = archive_path;
  std::string original = archive;
  if (backup_file != nullptr) {
    const BackupPair pair = pair_backup(backup_file, archive_file);
    if (pair.pairing == Pairing::UNKNOWN) {
      console_note("halvmt32 --export-mid: \"%s\" and \"%s\" could not be compared: %s; nothing was written.\n",
                   backup_path.c_str(), archive_path.c_str(), error_text(pair.error));
      status = CANNOT_TELL_STATUS;
      original.clear();
    } else if (pair.pairing == Pairing::IDENTICAL || pair.pairing == Pairing::CONVERSION) {
      original = backup;
      shown = backup_path;
    } else {
      console_note("halvmt32 --export-mid: \"%s\" is not the backup of \"%s\",\n"
                   "so \"%s\" is exported as it is.\n",
                   backup_path.c_str(), archive_path.c_str(), archive_path.c_str());
    }
  } else if (error != ENOENT) {
    console_note("halvmt32 --export-mid: \"%s\" cannot be read: %s; nothing was written.\n", backup_path.c_str(),
                 error_text(error));
    status = CANNOT_TELL_STATUS;
    original.clear();
  }
  close_all_files();
  return original;
}

std::string notes_word(uint32_t notes) { return std::to_string(notes) + (notes == 1 ? " note" : " notes"); }

bool read_whole(const std::string& path, std::vector<uint8_t>& bytes, int& error) {
  std::FILE* file = open_for_reading(path, &error);
  if (file == nullptr) return false;
  uint64_t length = 0;
  bool read = stream_length(file, &length, &error);
  if (read) {
    bytes.resize(static_cast<size_t>(length));
    read = read_file(file, bytes.data(), bytes.size(), &error) == bytes.size() && error == 0;
    // A file that grew meanwhile is read to the length it had.
  }
  close_file(file);
  return read;
}

// The file written whole under its name, or not at all (said).
bool write_whole(const std::string& path, const std::vector<uint8_t>& bytes) {
  Replacement file;
  Failure failure = begin_replacement(path, &file);
  if (!failure.failed()) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.file) != bytes.size() || std::fflush(file.file) != 0) {
      failure.error = errno != 0 ? errno : EIO;
      abandon_replacement(file);
    } else {
      failure = finish_replacement(file);
    }
  }
  if (failure.failed()) {
    console_note("halvmt32 --export-mid: \"%s\" could not be written: %s.\n", path.c_str(),
                 std::strerror(failure.error));
    return false;
  }
  return true;
}

}  // namespace

int run_export(const char* argument, const ExportSettings& settings) {
  const std::string game_dir = argument != nullptr ? argument : "";
  if (game_dir.empty()) {
    console_note(
        "halvmt32 --export-mid: the game directory is missing.\n"
        "Usage: halvmt32 --export-mid FOLDER GAME-DIRECTORY\n");
    return USAGE_STATUS;
  }
  int status = 0;
  std::string shown;
  const std::string original = original_music(game_dir, shown, status);
  if (original.empty()) return status;
  reset_conversion_state();  // the tables too: they are loaded after it
  status = load_patch_table(settings.patch_table);
  if (status == 0) status = load_drum_table(settings.drum_table);
  if (status != 0) return status;
  std::vector<uint8_t> gm;
  int error = 0;
  if (!read_whole(original, gm, error)) {
    console_note("halvmt32 --export-mid: \"%s\" could not be read: %s; nothing was written.\n", shown.c_str(),
                 error_text(error));
    return CANNOT_TELL_STATUS;
  }
  // The conversion --parse-xmi makes, in memory; its log is not shown.
  std::vector<uint8_t> mt32;
  console_mute(true);
  ByteSource source = source_from_memory(gm.data(), gm.size());
  ByteSink sink = sink_to_memory(&mt32);
  SoundSettings sound;
  sound.mirror_pan = settings.mirror_pan;
  convert_structured(source, sink, sound);
  flush_sink(sink);
  console_mute(false);
  if (mt32.size() != gm.size()) {  // a conversion keeps the length; from memory nothing fails
    console_note("halvmt32 --export-mid: the conversion in memory failed; nothing was written.\n");
    return FAILED_STATUS;
  }

  // The tunes, and the files written for an MT-32, before anything is made.
  struct Tune {
    size_t start, end;  // of the EVNT data
    std::string name;
    int file_number;
    bool for_mt32;
  };
  std::vector<Tune> tunes;
  XmiReader reader;
  xmi_start(reader, gm.size());
  bool for_mt32 = false, xmi_data = false;
  for (size_t at = 0; at < gm.size();) {
    at += xmi_pass(reader, gm.data() + at, gm.size() - at);
    if (at == gm.size()) break;
    const XmiStep step = xmi_step(reader, gm[at++]);
    if (step.notices & NOTICE_HEADER) xmi_data = true;
    if ((step.notices & NOTICE_HEADER) && xmi_music_begins(reader)) {
      survey_file(source_from_memory(gm.data(), gm.size()), reader.music_start, reader.music_end, for_mt32);
    }
    if ((step.notices & NOTICE_SEQUENCE_START) == 0) continue;
    const size_t end = static_cast<size_t>(std::min<uint64_t>(reader.chunk_end, gm.size()));
    tunes.push_back({at, end, export_name(reader.file_number, reader.file_sequence), reader.file_number, for_mt32});
    xmi_end_sequence(reader);
    at = end;
  }
  if (tunes.empty() && xmi_data) {
    console_note("halvmt32 --export-mid: \"%s\" holds XMI data, but no sequence of it can be read,\n"
                 "so there is nothing to export; nothing was written.\n",
                 shown.c_str());
    return NO_MUSIC_STATUS;
  }
  if (tunes.empty()) {
    console_note("halvmt32 --export-mid: no XMI music was found in \"%s\": it is empty or holds no\n"
                 "XMI data, so there is nothing to export; nothing was written.\n",
                 shown.c_str());
    return NO_MUSIC_STATUS;
  }
  if (!make_directory(settings.dir, &error)) {
    console_note("halvmt32 --export-mid: the folder \"%s\" could not be made: %s; nothing was written.\n",
                 settings.dir.c_str(), error_text(error));
    return NO_DESTINATION_STATUS;
  }
  console_print("Exporting the tunes of \"%s\" to \"%s\": as General MIDI has them (-gm.mid),\n"
                "and as the MT-32 plays them after --parse-xmi (-mt32.mid).\n",
                shown.c_str(), settings.dir.c_str());
  int said_file = 0;
  for (const Tune& tune : tunes) {
    if (tune.for_mt32 && said_file != tune.file_number) {
      said_file = tune.file_number;
      console_print("XMI file %d addresses an MT-32 already (Roland MT-32 exclusive messages):\n"
                    "every tune of it stays as it is, and both of its files are the same.\n",
                    tune.file_number);
    }
    const MidiFile gm_file = midi_file_of(gm.data() + tune.start, tune.end - tune.start);
    const MidiFile mt32_file = midi_file_of(mt32.data() + tune.start, tune.end - tune.start);
    for (const MidiFile* file : {&gm_file, &mt32_file}) {
      const std::string path = join_path(settings.dir, tune.name + (file == &gm_file ? "-gm.mid" : "-mt32.mid"));
      if (!write_whole(path, file->bytes)) return FAILED_STATUS;
      console_print("%s: %s, %s bytes%s\n", path.c_str(), notes_word(file->notes).c_str(),
                    std::to_string(file->bytes.size()).c_str(),
                    file->whole ? "" : " (the tune's events end in one that does not parse)");
    }
  }
  console_print("Tunes exported: %s, two files each, in \"%s\".\n", std::to_string(tunes.size()).c_str(),
                settings.dir.c_str());
  return CLEAN_STATUS;
}
