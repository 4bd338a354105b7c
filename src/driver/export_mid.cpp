/*
 * Writes the tunes of the game's music as pairs of MIDI files, one from the original bytes and one
 * from a converted copy. run_export settles which file holds the original, loads the tables, lists
 * the tunes as byte ranges, converts the whole music into a temporary file, then cuts the same
 * range out of both and passes each through midi_file_of to write_whole. The conversion state is
 * shared, so it is reset before the tables go into it. The export folder is not made until the
 * music has been read and found to hold tunes.
 */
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
  // The files are opened under the names that find_entries returned, while the messages use the
  // fixed spellings of ARCHIVE and BACKUP.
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
    // The backup is compared with the archive before it is used: only a backup that is identical,
    // or that the archive is a conversion of, counts as the original. A comparison that could not
    // be made stops the export, while a backup that belongs to something else only leads to a note
    // and the archive itself.
    const BackupPair pair = pair_backup(backup_file, archive_file);
    if (pair.pairing == Pairing::UNKNOWN) {
      console_note("halvmt32 --export-mid: \"%s\" and \"%s\" could not be compared: %s; nothing was written.\n",
                   backup_path.c_str(), archive_path.c_str(), error_text(pair.error));
      status = CANNOT_TELL_STATUS;
      // An empty path is the signal to stop: run_export then returns the status set here.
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
    // A backup that does not exist is the normal case before the first conversion and passes in
    // silence. With one that exists but cannot be opened, the archive might already be converted,
    // so exporting it as the original would be a guess.
    console_note("halvmt32 --export-mid: \"%s\" cannot be read: %s; nothing was written.\n", backup_path.c_str(),
                 error_text(error));
    status = CANNOT_TELL_STATUS;
    original.clear();
  }
  // Both handles were only for the comparison; run_export opens the chosen path afresh.
  close_all_files();
  return original;
}

std::string notes_word(uint32_t notes) { return std::to_string(notes) + (notes == 1 ? " note" : " notes"); }

// A tune: where its EVNT data stands, and the name of its files.
struct Tune {
  // Byte offsets into the whole music file, with end one past the last byte.
  uint64_t start, end;
  std::string name;
  int file_number;
  bool for_mt32;  // its XMI file addresses an MT-32 already
};

// The tunes of the music in `source`, read in blocks from it; 0, or the
// errno of a read that failed. `xmi_data`: XMI headers were met at all.
int find_tunes(const ByteSource& source, std::vector<Tune>& tunes, bool& xmi_data) {
  XmiReader reader;
  xmi_start(reader, source.total);
  bool for_mt32 = false;
  xmi_data = false;
  int error = 0;
  const int read_error = step_structure(source, reader, source.total, [&](const XmiStep& step) {
    if (step.notices & NOTICE_HEADER) xmi_data = true;
    // The survey runs where an XMI file's music begins, ahead of its sequences, so that each tune
    // pushed below carries the answer for its own file.
    if ((step.notices & NOTICE_HEADER) && xmi_music_begins(reader)) {
      error = survey_file(source, reader.music_start, reader.music_end, for_mt32);
    }
    if (step.notices & NOTICE_SEQUENCE_START) {
      // A chunk's stated end can lie past the end of a cut-off file, so it is held to the file's
      // length: an end of 5000 in a file of 4200 bytes becomes 4200.
      tunes.push_back({reader.offset, std::min(reader.chunk_end, source.total),
                       export_name(reader.file_number, reader.file_sequence), reader.file_number, for_mt32});
    }
    // A failed survey is passed on as false, and its errno comes back below unless the walk had a
    // read error of its own.
    return error == 0;
  });
  return read_error != 0 ? read_error : error;
}

// The bytes from `start` to `end` of `file`; false with `error` set.
bool read_part(std::FILE* file, uint64_t start, uint64_t end, std::vector<uint8_t>& bytes, int& error) {
  // The difference is unsigned, so start must not lie past end.
  bytes.resize(static_cast<size_t>(end - start));
  error = 0;
  // A short read without an errno gives false with error still 0; run_export shows that case as
  // EIO.
  return read_file_at(file, start, bytes.data(), bytes.size(), &error) == bytes.size() && error == 0;
}

// The file written whole under its name, or not at all (said).
bool write_whole(const std::string& path, const std::vector<uint8_t>& bytes) {
  Replacement file;
  Failure failure = begin_replacement(path, &file);
  if (!failure.failed()) {
    // The flush pushes buffered bytes out now, so that a full disk is noticed while the file can
    // still be abandoned, before finish_replacement puts it under its name.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.file) != bytes.size() || std::fflush(file.file) != 0) {
      // A failed write need not set errno, and a failure with error 0 could pass for success
      // below, so EIO stands in.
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
  int found = 0;
  std::string shown;
  const std::string original = original_music(game_dir, shown, found);
  // The reason was already printed by original_music or report_no_archive.
  if (original.empty()) return found;
  reset_conversion_state();  // the tables too: they are loaded after it
  int loaded = load_patch_table(settings.patch_table);
  // The drum table is tried only after the patch table loaded, so the status returned is that of
  // the first failure.
  if (loaded == 0) loaded = load_drum_table(settings.drum_table);
  if (loaded != 0) return loaded;
  int error = 0;
  // Read twice: in order by the conversion, and tune by tune.
  std::FILE* gm_file = open_for_reading(original, &error);
  // The second handle is opened only if the first one was, so a null gm_stream covers both
  // failures.
  std::FILE* gm_stream = gm_file != nullptr ? open_for_reading(original, &error) : nullptr;
  std::vector<Tune> tunes;
  bool xmi_data = false;
  // The search reads through gm_file, which leaves gm_stream at its beginning for
  // convert_structured.
  if (gm_stream != nullptr) error = find_tunes(source_from_file(gm_file), tunes, xmi_data);
  if (gm_stream == nullptr || error != 0) {
    console_note("halvmt32 --export-mid: \"%s\" could not be read: %s; nothing was written.\n", shown.c_str(),
                 error_text(error));
    close_all_files();
    return CANNOT_TELL_STATUS;
  }
  if (tunes.empty()) {
    // XMI headers without a readable sequence and no XMI data at all share a status but get
    // different words.
    if (xmi_data) {
      console_note("halvmt32 --export-mid: \"%s\" holds XMI data, but no sequence of it can be read,\n"
                   "so there is nothing to export; nothing was written.\n",
                   shown.c_str());
    } else {
      console_note("halvmt32 --export-mid: no XMI music was found in \"%s\": it is empty or holds no\n"
                   "XMI data, so there is nothing to export; nothing was written.\n",
                   shown.c_str());
    }
    close_all_files();
    return NO_MUSIC_STATUS;
  }
  if (!make_directory(settings.dir, &error)) {
    console_note("halvmt32 --export-mid: the folder \"%s\" could not be made: %s; nothing was written.\n",
                 settings.dir.c_str(), error_text(error));
    close_all_files();
    return NO_DESTINATION_STATUS;
  }
  // The conversion --parse-xmi makes, in a temporary file of the folder
  // that is removed at the end; its log is not shown.
  Replacement aside;
  // finish_replacement is not called for this one: it is read back under its temporary name and
  // then abandoned, so no file called "conversion" appears.
  const Failure not_begun = begin_replacement(join_path(settings.dir, "conversion"), &aside);
  if (not_begun.failed()) {
    console_note("halvmt32 --export-mid: no file can be made in \"%s\": %s; nothing was written.\n",
                 settings.dir.c_str(), std::strerror(not_begun.error));
    close_all_files();
    return NO_DESTINATION_STATUS;
  }
  console_mute(true);
  ByteSource source = source_from_file(gm_stream);
  ByteSink sink = sink_to_file(aside.file);
  SoundSettings sound;
  sound.mirror_pan = settings.mirror_pan;
  convert_structured(source, sink, sound);
  // The sink must be flushed before the file is opened a second time for reading, or the new
  // handle could miss bytes still held in the buffer.
  const bool written = flush_sink(sink);
  // Output is let through again before the checks below, which may have something to report.
  console_mute(false);
  std::FILE* mt32_file = written && source.read_error == 0 ? open_for_reading(aside.temp, &error) : nullptr;
  if (mt32_file == nullptr) {
    // A failed read of the source outranks the rest, as the copy is then incomplete whatever the
    // sink says. After it comes the sink's own error, and last the one from reopening the copy.
    const bool reading = source.read_error != 0;
    console_note("halvmt32 --export-mid: \"%s\" could not be %s: %s; nothing was written.\n",
                 reading ? shown.c_str() : aside.temp.c_str(), reading ? "read" : "written",
                 error_text(reading ? source.read_error : sink.write_error != 0 ? sink.write_error : error));
    abandon_replacement(aside);
    close_all_files();
    return reading ? CANNOT_TELL_STATUS : FAILED_STATUS;
  }

  console_print("Exporting the tunes of \"%s\" to \"%s\": as General MIDI has them (-gm.mid),\n"
                "and as the MT-32 plays them after --parse-xmi (-mt32.mid).\n",
                shown.c_str(), settings.dir.c_str());
  int status = CLEAN_STATUS, said_file = 0;
  std::vector<uint8_t> gm_events, mt32_events;
  for (const Tune& tune : tunes) {
    // Tunes are listed file by file, so remembering the last file number is enough to say this
    // once per file.
    if (tune.for_mt32 && said_file != tune.file_number) {
      said_file = tune.file_number;
      console_print("XMI file %d addresses an MT-32 already (Roland MT-32 exclusive messages):\n"
                    "every tune of it stays as it is, and both of its files are the same.\n",
                    tune.file_number);
    }
    // One pair of offsets serves both files, which holds only while the conversion leaves each
    // tune at its place and length. A change that moved bytes would need a second search in the
    // converted copy.
    const bool gm_read = read_part(gm_file, tune.start, tune.end, gm_events, error);
    if (!gm_read || !read_part(mt32_file, tune.start, tune.end, mt32_events, error)) {
      console_note("halvmt32 --export-mid: \"%s\" could not be read: %s.\n",
                   gm_read ? aside.temp.c_str() : shown.c_str(), error_text(error != 0 ? error : EIO));
      // An unreadable original means its contents cannot be told (4); an unreadable temporary copy
      // is a failure of this run (1).
      status = gm_read ? FAILED_STATUS : CANNOT_TELL_STATUS;
      break;
    }
    const MidiFile gm = midi_file_of(gm_events.data(), gm_events.size());
    const MidiFile mt32 = midi_file_of(mt32_events.data(), mt32_events.size());
    for (const MidiFile* file : {&gm, &mt32}) {
      // The address tells which of the pair is at hand: tune 03-1 becomes "03-1-gm.mid" and then
      // "03-1-mt32.mid".
      const std::string path = join_path(settings.dir, tune.name + (file == &gm ? "-gm.mid" : "-mt32.mid"));
      if (!write_whole(path, file->bytes)) {
        status = FAILED_STATUS;
        // This leaves only the inner loop; the status check after it ends the outer one. Files
        // already written stay in the folder.
        break;
      }
      console_print("%s: %s, %s bytes%s\n", path.c_str(), notes_word(file->notes).c_str(),
                    std::to_string(file->bytes.size()).c_str(),
                    file->whole ? "" : " (the tune's events end in one that does not parse)");
    }
    if (status != CLEAN_STATUS) break;
  }
  close_file(mt32_file);  // before its removal: Windows removes no open file
  abandon_replacement(aside);
  close_all_files();
  if (status != CLEAN_STATUS) return status;
  console_print("Tunes exported: %s, two files each, in \"%s\".\n", std::to_string(tunes.size()).c_str(),
                settings.dir.c_str());
  return CLEAN_STATUS;
}
