#include "backup_guard.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "console.h"
#include "files.h"
#include "foreign_bytes.h"
#include "processors.h"
#include "xmi_reader.h"

namespace {

// Pieces of 64 KiB where the files are read: the two of them stay in the
// second-level cache from their read to their compare (256 KiB took 1 MiB
// from 0.43 to 0.75 ms). Mapped a MiB of each at a time instead, as they
// were for a round, a 1 MiB pair took 345 us against 125-180 read (medians
// of 300), a default run on 1 MiB 1.014-1.034 times as long and a
// --parse-xmi run 1.00-1.03 (medians of 151-301 in turns, on one and four
// processors); and a byte mapped that cannot be read is a signal to catch.
constexpr size_t PIECE = 64 * 1024;
constexpr uint64_t MIB = 1024 * 1024;

BackupPair unknown(int error, const char* step) {
  BackupPair pair;
  pair.error = error;
  pair.step = step;
  return pair;
}

void explain_same_file(const std::string& archive_name, const std::string& backup_name) {
  // Which name to delete depends on which one is the link; where that
  // cannot be told, no name is given.
  bool archive_link = false, backup_link = false;
  if (!is_symbolic_link(archive_name, &archive_link) || !is_symbolic_link(backup_name, &backup_link)) {
    console_print("Keep a copy of SOUND.TRE elsewhere before you change either name.\n");
  } else if (archive_link) {
    console_print(
        "SOUND.TRE is a link to SOUND.OLD: delete the link SOUND.TRE (not SOUND.OLD),\n"
        "put a copy of SOUND.OLD in its place and run HALVMT32 again.\n");
  } else {
    console_print(
        "Delete the second name, SOUND.OLD (SOUND.TRE keeps the music), and run\n"
        "HALVMT32 again: it then makes a real backup.\n");
  }
}

// A share of the pair, from `from` to `to`: IDENTICAL or CONVERSION, or
// the first byte in it that no conversion writes, or what failed.
struct Share {
  uint64_t from = 0, to = 0;
  Pairing pairing = Pairing::UNKNOWN;
  uint64_t foreign_offset = 0;
  int error = 0;
  const char* step = "";
};

void fail_share(Share& share, int error, const char* step) {
  share.pairing = Pairing::UNKNOWN;
  share.error = error != 0 ? error : EIO;
  share.step = step;
}

void compare_share(std::FILE* backup, std::FILE* archive, Share& share) {
  // SOUND.OLD's piece comes after the two bytes before it: zeros at the
  // start, read at a share's start, the last piece's after that.
  std::vector<uint8_t> old_piece(2 + PIECE), new_bytes(PIECE);
  uint8_t* const old_bytes = old_piece.data() + 2;
  int error = 0;
  if (share.from >= 2 && read_file_at(backup, share.from - 2, old_piece.data(), 2, &error) != 2) {
    return fail_share(share, error, "reading SOUND.OLD");
  }
  bool differs = false;
  for (uint64_t offset = share.from; offset < share.to;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(PIECE, share.to - offset));
    if (read_file_at(backup, offset, old_bytes, want, &error) != want) {
      return fail_share(share, error, "reading SOUND.OLD");
    }
    if (read_file_at(archive, offset, new_bytes.data(), want, &error) != want) {
      return fail_share(share, error, "reading SOUND.TRE");
    }
    const size_t foreign = first_foreign(old_bytes, new_bytes.data(), want, differs);
    if (foreign < want) {
      share.pairing = Pairing::NOT_A_CONVERSION;
      share.foreign_offset = offset + foreign;
      return;
    }
    offset += want;
    if (want >= 2) std::memcpy(old_piece.data(), old_bytes + want - 2, 2);  // a piece of one byte is the file's last
  }
  share.pairing = differs ? Pairing::CONVERSION : Pairing::IDENTICAL;
}

// The shares the pair is compared in, each on a thread of its own: one for
// each processor that the run may use, where the pair is long enough for
// them. Whole runs of packed real music against one look, medians of 7-30
// after a sync: on four processors 1.00 at 4 MiB, 0.93 at 8, 0.88 at 16,
// 0.78 at 64, 0.88 at 256; on two 1.05 at 4 MiB (shares of 1 MiB), 1.02
// at 8, 1.00 at 16, 0.99 at 64, 0.92 at 256.
// Four shares at most: each holds two pieces of its own, and beyond four
// the memory's bandwidth is what they wait for.
constexpr uint64_t SHARE_LEAST = 4 * MIB;
constexpr uint64_t SHARE_LEAST_ON_TWO = 64 * MIB;
constexpr uint64_t MOST_SHARES = 4;

size_t shares_for(uint64_t size) {
  const int processors = usable_processors();
  if (processors < 2) return 1;
  const uint64_t least = processors == 2 ? SHARE_LEAST_ON_TWO : SHARE_LEAST;
  const uint64_t shares = std::min<uint64_t>({static_cast<uint64_t>(processors), MOST_SHARES, size / least});
  return static_cast<size_t>(std::max<uint64_t>(1, shares));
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
  if (same_file(backup_identity, archive_identity)) {
    pair.pairing = Pairing::SAME_FILE;
    return pair;
  }
  if (pair.backup_size != pair.archive_size) {
    pair.pairing = Pairing::OTHER_LENGTH;
    return pair;
  }
  std::vector<Share> shares(shares_for(pair.backup_size));
  const uint64_t each = (pair.backup_size / shares.size() + MIB - 1) / MIB * MIB;
  for (size_t k = 0; k < shares.size(); ++k) {
    shares[k].from = std::min<uint64_t>(pair.backup_size, k * each);
    shares[k].to = std::min<uint64_t>(pair.backup_size, (k + 1) * each);
  }
  std::vector<std::thread> helpers;
  for (size_t k = 1; k < shares.size(); ++k) {
    try {
      helpers.emplace_back([backup, archive, &shares, k] { compare_share(backup, archive, shares[k]); });
    } catch (const std::system_error&) {
      break;  // the rest is compared here
    }
  }
  compare_share(backup, archive, shares[0]);
  for (size_t k = 1 + helpers.size(); k < shares.size(); ++k) compare_share(backup, archive, shares[k]);
  for (std::thread& helper : helpers) helper.join();
  // The first share that did not fit decides, as one look from the start
  // would have.
  pair.pairing = Pairing::IDENTICAL;
  for (const Share& share : shares) {
    if (share.pairing == Pairing::UNKNOWN) return unknown(share.error, share.step);
    if (share.pairing == Pairing::NOT_A_CONVERSION) {
      pair.pairing = Pairing::NOT_A_CONVERSION;
      pair.foreign_offset = share.foreign_offset;
      return pair;
    }
    if (share.pairing == Pairing::CONVERSION) pair.pairing = Pairing::CONVERSION;
  }
  return pair;
}

// "COPY SOUND.OLD SOUND.TRE" is advice only where it cannot lose music.
void print_ways_on(std::FILE* backup) {
  if (can_be_original(backup)) {
    console_print(
        "Either:\n"
        "- SOUND.OLD is the original and SOUND.TRE was damaged: restore it by typing\n"
        "  \"COPY SOUND.OLD SOUND.TRE\"; or\n"
        "- the game was patched or installed anew: move SOUND.OLD out of the game\n"
        "  directory, so that the current SOUND.TRE is backed up, and run HALVMT32 again.\n");
  } else {
    console_print(
        "SOUND.OLD holds no XMI music, so it is no backup of the game's music: move\n"
        "SOUND.OLD out of the game directory, so that the current SOUND.TRE is backed\n"
        "up, and run HALVMT32 again.\n");
  }
}

bool can_be_original(std::FILE* backup) {
  FileIdentity identity;
  int error = 0;
  if (!identify_stream(backup, &identity, &error) || identity.size == 0) return false;
  XmiReader reader;
  xmi_start(reader, identity.size);
  std::vector<uint8_t> piece(PIECE);
  XmiEvents events;
  for (uint64_t offset = 0; offset < identity.size;) {
    const size_t got = read_file_at(backup, offset, piece.data(), piece.size(), &error);
    if (got == 0) return false;
    for (size_t i = 0; i < got;) {
      i += xmi_advance(reader, piece.data() + i, got - i, events);
      if (i < got && (xmi_step(reader, piece[i++]).notices & NOTICE_SEQUENCE_START)) return true;
    }
    offset += got;
  }
  return false;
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
      console_print("\nWhether \"%s\" is the backup of \"%s\" cannot be told: %s failed: %s.\n%s",
                    backup_path.c_str(), archive_path.c_str(), pair.step, std::strerror(pair.error),
                    converting ? "Nothing was changed.\n" : "");
      return;
    case Pairing::SAME_FILE:
      if (!converting) {
        console_print(
            "\"%s\" and \"%s\" are one and the same file under two names:\nthere is no backup to compare with.\n",
            backup_path.c_str(), archive_path.c_str());
        return;
      }
      console_print(
          "\n\"%s\" and \"%s\" are one and the same file under two names.\n"
          "Converting it would overwrite the original music while reading it,\n"
          "so nothing was changed.\n",
          backup_path.c_str(), archive_path.c_str());
      explain_same_file(archive_name, backup_name);
      return;
    case Pairing::OTHER_LENGTH:
      if (!converting) {
        console_print(
            "The backup \"%s\" holds %s bytes, but \"%s\" holds %s: a conversion\nkeeps the length, so this "
            "SOUND.TRE is not a conversion of this SOUND.OLD.\n",
            backup_path.c_str(), backup_size.c_str(), archive_path.c_str(), archive_size.c_str());
        return;
      }
      console_print(
          "\nThe backup \"%s\" holds %s bytes, but \"%s\" holds %s.\n"
          "A conversion keeps the length, so this SOUND.TRE is not a conversion of\n"
          "this SOUND.OLD, and nothing was changed. ",
          backup_path.c_str(), backup_size.c_str(), archive_path.c_str(), archive_size.c_str());
      print_ways_on(backup);
      return;
    case Pairing::NOT_A_CONVERSION: {
      const std::string offset = std::to_string(pair.foreign_offset);
      if (!converting) {
        console_print(
            "The backup \"%s\" and \"%s\" differ at offset %s in a byte that no\nconversion writes, so this "
            "SOUND.TRE is not a conversion of this SOUND.OLD.\n",
            backup_path.c_str(), archive_path.c_str(), offset.c_str());
        return;
      }
      console_print(
          "\nThe backup \"%s\" and \"%s\" differ at offset %s, in a byte that no\n"
          "conversion writes: this SOUND.TRE is not a conversion of this SOUND.OLD,\n"
          "and nothing was changed. ",
          backup_path.c_str(), archive_path.c_str(), offset.c_str());
      print_ways_on(backup);
      return;
    }
  }
}
