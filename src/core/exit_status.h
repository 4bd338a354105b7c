// Every exit status of the program, in one place. The negative ones are
// version 1.0's (DOS hands the shell their low byte: -1 is 255), and so is
// 2, the number of streams the 1993 run closed at its end.
#ifndef HALVMT32_EXIT_STATUS_H_
#define HALVMT32_EXIT_STATUS_H_

constexpr int CLEAN_STATUS = 0;           // --check found nothing wrong; --help, --version
constexpr int FAILED_STATUS = 1;          // the answer was not Y; a conversion failed; --check found damage
constexpr int COMPLETED_STATUS = 2;       // the new SOUND.TRE is in place
constexpr int NO_MUSIC_STATUS = 3;        // --check: SOUND.TRE holds no XMI music
constexpr int CANNOT_TELL_STATUS = 4;     // a file could not be looked at or read: the guard or --check cannot tell
constexpr int USAGE_STATUS = -1;          // no game directory, or an unknown option (255)
constexpr int NO_ARCHIVE_STATUS = -2;     // no SOUND.TRE that can be read (254)
constexpr int NO_DESTINATION_STATUS = -3; // SOUND.TRE may not be written (253)
constexpr int TABLE_MISSING_STATUS = -4;  // PATCHHLV.TXT not found (252)
constexpr int NO_SOURCE_STATUS = -5;      // SOUND.OLD cannot be opened or made (251)
constexpr int TABLE_BAD_STATUS = -5;      // a table too short or out of range: 251 too
constexpr int NOT_THE_BACKUP_STATUS = -6; // SOUND.OLD is not the original of SOUND.TRE (250)

#endif  // HALVMT32_EXIT_STATUS_H_
