#include "backup_guard.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console.h"
#include "files.h"
#include "foreign_bytes.h"
#include "music_walk.h"
#include "xmi_reader.h"

namespace {

// A refusal of a run goes to standard error with the run's other words;
// --check's findings are its report, on standard output.
void say(Audience audience, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

void say(Audience audience, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  char text[2048];
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (audience == Audience::CHECK) {
    console_print("%s", text);
  } else {
    console_note("%s", text);
  }
}

// Pieces of 64 KiB: the two of them stay in the second-level cache from
// their read to their compare (256 KiB took 1 MiB from 0.43 to 0.75 ms).
constexpr size_t PIECE = 64 * 1024;

BackupPair unknown(int error, const char* step) {
  BackupPair pair;
  pair.error = error;
  pair.step = step;
  return pair;
}

void explain_same_file(const std::string& archive_name, const std::string& backup_name, Audience audience) {
  // Which name to delete depends on which one is the link; where that
  // cannot be told, no name is given.
  bool archive_link = false, backup_link = false;
  if (!is_symbolic_link(archive_name, &archive_link) || !is_symbolic_link(backup_name, &backup_link)) {
    say(audience, "Keep a copy of SOUND.TRE elsewhere before you change either name.\n");
  } else if (archive_link) {
    say(audience,
        "SOUND.TRE is a link to SOUND.OLD: delete the link SOUND.TRE (not SOUND.OLD),\n"
        "put a copy of SOUND.OLD in its place and run HALVMT32 again.\n");
  } else {
    say(audience,
        "Delete the second name, SOUND.OLD (SOUND.TRE keeps the music), and run\n"
        "HALVMT32 again: it then makes a real backup.\n");
  }
}

// The pair compared piece by piece from the start: IDENTICAL, CONVERSION,
// or the first byte that no conversion writes, or what failed.
BackupPair compare_pair(std::FILE* backup, std::FILE* archive, BackupPair pair) {
  // SOUND.OLD's piece comes after the two bytes before it: zeros at the
  // start, the last piece's after that.
  std::vector<uint8_t> old_piece(2 + PIECE), new_bytes(PIECE);
  uint8_t* const old_bytes = old_piece.data() + 2;
  bool differs = false;
  for (uint64_t offset = 0; offset < pair.backup_size;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(PIECE, pair.backup_size - offset));
    int error = 0;
    if (read_file_at(backup, offset, old_bytes, want, &error) != want) {
      return unknown(error != 0 ? error : EIO, "reading SOUND.OLD");
    }
    if (read_file_at(archive, offset, new_bytes.data(), want, &error) != want) {
      return unknown(error != 0 ? error : EIO, "reading SOUND.TRE");
    }
    const size_t foreign = first_foreign(old_bytes, new_bytes.data(), want, differs);
    if (foreign < want) {
      pair.pairing = Pairing::NOT_A_CONVERSION;
      pair.foreign_offset = offset + foreign;
      return pair;
    }
    offset += want;
    if (want >= 2) std::memcpy(old_piece.data(), old_bytes + want - 2, 2);  // a piece of one byte is the file's last
  }
  pair.pairing = differs ? Pairing::CONVERSION : Pairing::IDENTICAL;
  return pair;
}

}  // namespace

// Converting reads SOUND.OLD and replaces SOUND.TRE. That is only right
// when they are two files and SOUND.TRE is SOUND.OLD or a conversion of it:
// one file under both names would be overwritten while it is read, and a
// SOUND.TRE that is not a conversion of SOUND.OLD (another length, or bytes
// that no conversion writes: a game patched since, a SOUND.OLD of another
// copy) would be thrown away for the old music.
BackupPair pair_backup(std::FILE* backup, std::FILE* archive) {
  FileIdentity backup_identity, archive_identity;
  int error = 0;
  if (!identify_stream(backup, &backup_identity, &error)) return unknown(error, "looking at SOUND.OLD");
  if (!identify_stream(archive, &archive_identity, &error)) return unknown(error, "looking at SOUND.TRE");
  BackupPair pair;
  pair.backup_size = backup_identity.size;
  pair.archive_size = archive_identity.size;
  pair.backup = backup_identity;
  pair.archive = archive_identity;
  if (same_file(backup_identity, archive_identity)) {
    pair.pairing = Pairing::SAME_FILE;
    return pair;
  }
  if (pair.backup_size != pair.archive_size) {
    pair.pairing = Pairing::OTHER_LENGTH;
    return pair;
  }
  return compare_pair(backup, archive, pair);
}

// "COPY SOUND.OLD SOUND.TRE" is advice only where it cannot lose music.
void print_ways_on(std::FILE* backup, Audience audience) {
  if (can_be_original(backup)) {
    say(audience,
        "Either:\n"
        "- SOUND.OLD is the original and SOUND.TRE was damaged: restore it by typing\n"
        "  \"COPY SOUND.OLD SOUND.TRE\"; or\n"
        "- the game was patched or installed anew: move SOUND.OLD out of the game\n"
        "  directory, so that the current SOUND.TRE is backed up, and run HALVMT32 again.\n");
  } else {
    say(audience,
        "SOUND.OLD holds no XMI music, so it is no backup of the game's music: move\n"
        "SOUND.OLD out of the game directory, so that the current SOUND.TRE is backed\n"
        "up, and run HALVMT32 again.\n");
  }
}

bool can_be_original(std::FILE* backup) {
  bool music = false;
  return holds_music(backup, music) == 0 && music;
}

int holds_music(std::FILE* file, bool& music, bool* xmi_data) {
  music = false;
  if (xmi_data != nullptr) *xmi_data = false;
  ByteSource source = source_from_file(file);
  if (source.read_error != 0) return source.read_error;
  MusicWalk walk;
  start_walk(walk, source);
  // The first tune is enough to tell.
  while (walk_on(walk) != Found::END && walk.count.tunes == 0) {
  }
  if (xmi_data != nullptr) *xmi_data = walk.count.xmi_headers > 0;
  music = walk.count.tunes > 0;
  return source.read_error;
}

void explain_pairing(const BackupPair& pair, std::FILE* backup, const std::string& backup_path,
                     const std::string& archive_path, const std::string& backup_name,
                     const std::string& archive_name, Audience audience) {
  const bool converting = audience == Audience::CONVERSION;
  const std::string backup_size = std::to_string(pair.backup_size), archive_size = std::to_string(pair.archive_size);
  switch (pair.pairing) {
    case Pairing::IDENTICAL:
    case Pairing::CONVERSION:
      return;
    case Pairing::UNKNOWN:
      say(audience, "\nWhether \"%s\" is the backup of \"%s\" cannot be told: %s failed: %s.\n%s",
          backup_path.c_str(), archive_path.c_str(), pair.step, std::strerror(pair.error),
          converting ? "Nothing was changed.\n" : "");
      return;
    case Pairing::SAME_FILE:
      if (!converting) {
        say(audience,
            "\"%s\" and \"%s\" are one and the same file under two names:\nthere is no backup to compare with.\n",
            backup_path.c_str(), archive_path.c_str());
        return;
      }
      say(audience,
          "\n\"%s\" and \"%s\" are one and the same file under two names.\n"
          "Converting it would overwrite the original music while reading it,\n"
          "so nothing was changed.\n",
          backup_path.c_str(), archive_path.c_str());
      explain_same_file(archive_name, backup_name, audience);
      return;
    case Pairing::OTHER_LENGTH:
      if (!converting) {
        say(audience,
            "The backup \"%s\" holds %s bytes, but \"%s\" holds %s: a conversion\nkeeps the length, so this "
            "SOUND.TRE is not a conversion of this SOUND.OLD.\n",
            backup_path.c_str(), backup_size.c_str(), archive_path.c_str(), archive_size.c_str());
        return;
      }
      say(audience,
          "\nThe backup \"%s\" holds %s bytes, but \"%s\" holds %s.\n"
          "A conversion keeps the length, so this SOUND.TRE is not a conversion of\n"
          "this SOUND.OLD, and nothing was changed. ",
          backup_path.c_str(), backup_size.c_str(), archive_path.c_str(), archive_size.c_str());
      print_ways_on(backup, audience);
      return;
    case Pairing::NOT_A_CONVERSION: {
      const std::string offset = std::to_string(pair.foreign_offset);
      if (!converting) {
        say(audience,
            "The backup \"%s\" and \"%s\" differ at offset %s in a byte that no\nconversion writes, so this "
            "SOUND.TRE is not a conversion of this SOUND.OLD.\n",
            backup_path.c_str(), archive_path.c_str(), offset.c_str());
        return;
      }
      say(audience,
          "\nThe backup \"%s\" and \"%s\" differ at offset %s, in a byte that no\n"
          "conversion writes: this SOUND.TRE is not a conversion of this SOUND.OLD,\n"
          "and nothing was changed. ",
          backup_path.c_str(), archive_path.c_str(), offset.c_str());
      print_ways_on(backup, audience);
      return;
    }
  }
}
