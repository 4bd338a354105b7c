#include "backup_guard.h"

#include "console.h"

// Converting reads SOUND.OLD and replaces SOUND.TRE. That is only right
// when they are two files and SOUND.OLD can be the original of SOUND.TRE:
// one file under both names would be overwritten while it is read, and a
// backup of another length than SOUND.TRE is not its original (a conversion
// keeps the length), so converting it would throw the real SOUND.TRE away.
BackupPair pair_backup(const std::string& backup_file, const std::string& archive_file) {
  BackupPair pair;
  int error = 0;
  if (!identify_file(backup_file, &pair.backup, &error) || !identify_file(archive_file, &pair.archive, &error)) {
    return pair;  // the opens that follow report what is missing
  }
  if (same_file(pair.backup, pair.archive)) {
    pair.pairing = Pairing::SAME_FILE;
  } else if (pair.backup.size != pair.archive.size) {
    pair.pairing = Pairing::OTHER_LENGTH;
  }
  return pair;
}

void explain_pairing(const BackupPair& pair, const std::string& backup_path, const std::string& archive_path,
                     Audience audience) {
  const bool converting = audience == Audience::CONVERSION;
  switch (pair.pairing) {
    case Pairing::FITS:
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
      if (pair.archive.is_link) {
        console_print(
            "SOUND.TRE is a link to SOUND.OLD: delete the link SOUND.TRE (not SOUND.OLD),\n"
            "put a copy of SOUND.OLD in its place and run HALVMT32 again.\n");
      } else {
        console_print(
            "Delete the second name, SOUND.OLD (SOUND.TRE keeps the music), and run\n"
            "HALVMT32 again: it then makes a real backup.\n");
      }
      return;
    case Pairing::OTHER_LENGTH: {
      const std::string backup_size = std::to_string(pair.backup.size), archive_size = std::to_string(pair.archive.size);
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
          "this SOUND.OLD, and nothing was changed. Either:\n"
          "- SOUND.OLD is the original and SOUND.TRE was damaged: restore it by typing\n"
          "  \"COPY SOUND.OLD SOUND.TRE\"; or\n"
          "- the game was patched or installed anew: move SOUND.OLD out of the game\n"
          "  directory, so that the current SOUND.TRE is backed up, and run HALVMT32 again.\n",
          backup_path.c_str(), backup_size.c_str(), archive_path.c_str(), archive_size.c_str());
      return;
    }
  }
}
