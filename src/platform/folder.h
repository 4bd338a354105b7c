// A folder the user named, opened once: files are made in it by name,
// relative to the open folder, and never through a link that someone
// else planted there. For --export-mid, whose folder may be shared.
#ifndef HALVMT32_FOLDER_H_
#define HALVMT32_FOLDER_H_

#include <cstdio>
#include <string>

struct Folder {
  std::string path;  // as the user named it
#ifdef _WIN32
  void* lock = nullptr;  // the folder's lock file, held open
#else
  int fd = -1;
#endif
};

// Opens the folder `path`, making it where it is absent (its parent must
// be there); false with *error set where it cannot be opened as a folder.
bool open_folder(const std::string& path, Folder* folder, int* error);
void close_folder(Folder& folder);

// Runs that write in one folder take turns on it: true where this run
// holds it now; where it cannot be locked (*error says why), the run goes
// on without. `waited`: another run held it first.
bool lock_open_folder(Folder& folder, bool* waited, int* error);

// A new file of ours in the folder, `number` in this run (its name says
// the process and the number, so that an interrupt can remove every one
// of them): open for writing, its name in *name. Null with *error set.
std::FILE* create_temp_in(Folder& folder, unsigned number, std::string* name, int* error);
std::string temp_file_name(unsigned number);  // the name it gives

// Gives the temporary file `temp` the name `name` in one step, replacing
// a regular file of that name; 0, or the errno: ELOOP where `name` is a
// link (it is left as it is), EISDIR where it is a folder, EEXIST where it
// is anything else but a regular file.
int rename_in(Folder& folder, const std::string& temp, const std::string& name);

void remove_in(Folder& folder, const std::string& name);

// The folder's names on the disk: 0, or the errno.
int sync_open_folder(Folder& folder);

// Removes every temporary file of ours that a killed run left in the
// folder; only where this run holds its lock.
void remove_stale_in(Folder& folder);

// From now on, an interrupt or termination removes this run's temporary
// files 0 to count - 1 of `folder` (those made by create_temp_in) before
// the program dies of it; a count of 0 tracks none.
void track_temps_in(const Folder& folder, unsigned count);

#endif  // HALVMT32_FOLDER_H_
