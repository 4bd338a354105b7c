// The words for a SOUND.OLD that is not the original of SOUND.TRE, and the
// ways on from there.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "files.h"
#include "game_files.h"
#include "game_survey.h"
#include "message.h"

namespace {

// A refusal of a run goes to standard error with the run's other words;
// --check's findings are its report, on standard output.
void tell(Audience audience, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

void tell(Audience audience, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  char text[2048];
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (audience == Audience::CHECK) {
    // The finished text goes on as an argument of "%s", so a percent sign in a folder name is not
    // read as a format a second time.
    print_wrapped("%s", text);
  } else {
    say_more("%s", text);
  }
}

// Called for a run that would convert, not for --check. The advice turns on what a deletion does:
// removing a symbolic link leaves the file it names, but removing that file leaves the link
// pointing at nothing.
void explain_same_file(const GameFiles& files, Audience audience) {
  // Which name to delete depends on which one is the link; where that
  // cannot be told, no name is given.
  bool archive_link = false, backup_link = false;
  if (!is_symbolic_link(files.archive, &archive_link) || !is_symbolic_link(files.backup, &backup_link)) {
    tell(audience, "Keep a copy of SOUND.TRE elsewhere before you change either name.\n");
  } else if (archive_link) {
    tell(audience,
         "SOUND.TRE is a link to SOUND.OLD: delete the link SOUND.TRE (not SOUND.OLD), put a copy of SOUND.OLD in its "
         "place and run HALVMT32 again.\n");
  } else {
    // This also covers two names where neither is a symbolic link, such as hard links: deleting
    // SOUND.OLD then still leaves the data under SOUND.TRE.
    tell(audience,
         "Delete the second name, SOUND.OLD (SOUND.TRE keeps the music), and run HALVMT32 again: it then makes a real "
         "backup.\n");
  }
}

}  // namespace

// Reads both files of the survey to count their music, so both must be open. SOUND.OLD is judged
// first, because putting it back is worth offering only where it can be read and holds music.
void print_ways_on(const Survey& survey, const GameFiles& files, Audience audience, bool dropped) {
  MusicCount backup_music, archive_music;
  const int backup_error = count_music(survey.backup, backup_music);
  if (backup_error != 0) {
    tell(audience, "Whether \"%s\" holds music cannot be told: it could not be read (%s).\n",
         files.backup_path.c_str(), error_text(backup_error));
    return;
  }
  // Without this return, the advice below could have the user copy a file without music over
  // SOUND.TRE.
  if (backup_music.tunes == 0) {
    tell(audience,
         "SOUND.OLD holds no XMI music, so it is no backup of the game's music: move SOUND.OLD out of the game "
         "directory, so that the current SOUND.TRE is backed up, and run HALVMT32 again.\n");
    return;
  }
  const int archive_error = count_music(survey.archive, archive_music);
  // After a read error the count may cover only part of SOUND.TRE, so it is not judged by it. That
  // case goes on to the text below, which leaves the choice to the user, as does a SOUND.TRE whose
  // music is whole.
  if (archive_error == 0 && holding_of(archive_music) != Holding::WHOLE) {
    tell(audience, "%s.\nYou can put the original music back %s\n", music_verdict(archive_music, files.archive_path).c_str(),
         restore_advice(files.dir, dropped).c_str());
    return;
  }
  // The command is built from the names as the disk spells them, not from those used in messages,
  // so that it also finds the files where names are case-sensitive.
  tell(audience,
       "Either:\n"
       "- SOUND.OLD is the original and SOUND.TRE was damaged: put it back by typing\n"
       "  %s\n"
       "  (--restore leaves a SOUND.TRE that holds music as it is); or\n"
       "- the game was patched or installed anew: move SOUND.OLD out of the game\n"
       "  directory, so that the current SOUND.TRE is backed up, and run HALVMT32 again.\n",
       copy_command(files.backup, files.archive).c_str());
}

// Each pairing that does not fit has its own words. For --check they state the finding and stop; a
// run that would convert also hears that nothing was changed and, except after a failed
// comparison, what to do next.
void explain_pairing(const Survey& survey, const GameFiles& files, Audience audience, bool dropped) {
  const BackupPair& pair = survey.pair;
  const bool converting = audience == Audience::CONVERSION;
  const char* backup_path = files.backup_path.c_str();
  const char* archive_path = files.archive_path.c_str();
  // Kept as named strings because the c_str() pointers taken from them below must stay valid
  // during the calls, and "%s" then fits whatever integer type the sizes have.
  const std::string backup_size = std::to_string(pair.backup_size), archive_size = std::to_string(pair.archive_size);
  switch (pair.pairing) {
    case Pairing::IDENTICAL:
    case Pairing::CONVERSION:
      return;
    // Here the comparison itself failed, so neither file is blamed and no way on is offered. The
    // step that failed and its errno are all there is to tell.
    case Pairing::UNKNOWN:
      tell(audience, "\nWhether \"%s\" is the backup of \"%s\" cannot be told: %s failed: %s.\n%s", backup_path,
           archive_path, pair.step, std::strerror(pair.error), converting ? "Nothing was changed.\n" : "");
      return;
    case Pairing::SAME_FILE:
      if (!converting) {
        tell(audience,
             "\"%s\" and \"%s\" are one and the same file under two names: there is no backup to compare with.\n",
             backup_path, archive_path);
        return;
      }
      tell(audience,
           "\n\"%s\" and \"%s\" are one and the same file under two names. Converting it would overwrite the "
           "original music while reading it, so nothing was changed.\n",
           backup_path, archive_path);
      explain_same_file(files, audience);
      return;
    // The two sizes settle this case by themselves, so the message gives both and no offset.
    case Pairing::OTHER_LENGTH:
      if (!converting) {
        tell(audience,
             "The backup \"%s\" holds %s bytes, but \"%s\" holds %s: a conversion keeps the length, so this "
             "SOUND.TRE is not a conversion of this SOUND.OLD.\n",
             backup_path, backup_size.c_str(), archive_path, archive_size.c_str());
        return;
      }
      tell(audience,
           "\nThe backup \"%s\" holds %s bytes, but \"%s\" holds %s. A conversion keeps the length, so this "
           "SOUND.TRE is not a conversion of this SOUND.OLD, and nothing was changed.\n",
           backup_path, backup_size.c_str(), archive_path, archive_size.c_str());
      print_ways_on(survey, files, audience, dropped);
      return;
    case Pairing::NOT_A_CONVERSION: {
      const std::string offset = std::to_string(pair.foreign_offset);
      if (!converting) {
        tell(audience,
             "The backup \"%s\" and \"%s\" differ at offset %s in a byte that no conversion writes, so this "
             "SOUND.TRE is not a conversion of this SOUND.OLD.\n",
             backup_path, archive_path, offset.c_str());
        return;
      }
      tell(audience,
           "\nThe backup \"%s\" and \"%s\" differ at offset %s, in a byte that no conversion writes: this "
           "SOUND.TRE is not a conversion of this SOUND.OLD, and nothing was changed.\n",
           backup_path, archive_path, offset.c_str());
      print_ways_on(survey, files, audience, dropped);
      return;
    }
  }
}
