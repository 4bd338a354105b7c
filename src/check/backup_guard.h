// Whether SOUND.OLD can be the original of SOUND.TRE: a conversion must know
// before it replaces SOUND.TRE, and --check before it compares the two.
#ifndef HALVMT32_BACKUP_GUARD_H_
#define HALVMT32_BACKUP_GUARD_H_

#include <string>

#include "files.h"

enum class Pairing {
  FITS,
  SAME_FILE,     // one file under both names
  OTHER_LENGTH,  // a conversion keeps the length
};

struct BackupPair {
  Pairing pairing = Pairing::FITS;
  FileIdentity backup, archive;
};

BackupPair pair_backup(const std::string& backup_file, const std::string& archive_file);

// Who is told why the pair does not fit: a run that would convert (with the
// ways on), or --check.
enum class Audience { CONVERSION, CHECK };

void explain_pairing(const BackupPair& pair, const std::string& backup_path, const std::string& archive_path,
                     Audience audience);

#endif  // HALVMT32_BACKUP_GUARD_H_
