// Whether SOUND.OLD can be the original of SOUND.TRE: a conversion must know
// before it replaces SOUND.TRE, and --check before it compares the two.
#ifndef HALVMT32_BACKUP_GUARD_H_
#define HALVMT32_BACKUP_GUARD_H_

#include <cstdint>
#include <cstdio>

#include "files.h"

enum class Pairing {
  IDENTICAL,         // byte for byte: not converted yet, or restored
  CONVERSION,        // they differ only where a conversion writes
  SAME_FILE,         // one file under both names
  OTHER_LENGTH,      // a conversion keeps the length
  NOT_A_CONVERSION,  // a byte differs that no conversion writes
  UNKNOWN,           // the files could not be looked at or read
};

struct BackupPair {
  Pairing pairing = Pairing::UNKNOWN;
  uint64_t backup_size = 0, archive_size = 0;
  FileIdentity backup, archive;  // the two files as they were looked at
  uint64_t foreign_offset = 0;  // NOT_A_CONVERSION: the first byte no conversion writes
  int error = 0;                // UNKNOWN: what the system said
  const char* step = "";        // UNKNOWN: what failed
};

inline bool pair_fits(const BackupPair& pair) {
  return pair.pairing == Pairing::IDENTICAL || pair.pairing == Pairing::CONVERSION;
}

// Looks at the two open files themselves, not at their names, so that a
// link or a rename in between cannot fool it; reads them at offsets, so
// that where each stream stands does not change.
BackupPair pair_backup(std::FILE* backup, std::FILE* archive);

#endif  // HALVMT32_BACKUP_GUARD_H_
