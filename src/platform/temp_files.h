// The temporary files that a run makes beside the game's files: the backup
// before it gets its name, and the new SOUND.TRE before it takes the old
// one's place.
#ifndef HALVMT32_TEMP_FILES_H_
#define HALVMT32_TEMP_FILES_H_

#include <string>

constexpr char TEMP_BACKUP_PREFIX[] = ".halvmt32-backup-";
constexpr char TEMP_NEW_PREFIX[] = ".halvmt32-new-";

// From now until forget_temp_file, an interrupt or termination signal
// removes `path` before the program dies of it. One file at a time.
void track_temp_file(const std::string& path);
void forget_temp_file();

#ifndef _WIN32
// Makes a new file from the mkstemp template `path` (filled in) and tracks
// it; those signals wait meanwhile, so that there is no moment in which the
// file is there and not tracked. The descriptor, or -1 with errno set.
int create_temp_file(std::string& path);
#endif

// From now on, the same signals also remove the temporary files 0 to
// count - 1 that this process made in the folder (open as `dir_fd`, or
// named `dir` on Windows): TEMP_NEW_PREFIX, the process id, a dash, the
// number.
#ifdef _WIN32
void track_folder_temps(const std::string& dir, unsigned count);
#else
void track_folder_temps(int dir_fd, unsigned count);
#endif

// A run killed outright (SIGKILL, a power cut) cannot clean up after
// itself: removes every temporary file of ours in `dir`. Only under the
// game directory's lock, so that no running conversion owns them.
void remove_stale_temp_files(const std::string& dir);

#endif  // HALVMT32_TEMP_FILES_H_
