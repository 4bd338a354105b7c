#include "backup_guard.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files.h"
#include "foreign_bytes.h"

namespace {

// Pieces of 64 KiB: the two of them stay in the second-level cache from
// their read to their compare (256 KiB took 1 MiB from 0.43 to 0.75 ms).
constexpr size_t PIECE = 64 * 1024;

BackupPair unknown(int error, const char* step) {
  BackupPair pair;
  pair.error = error;
  pair.step = step;
  return pair;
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

