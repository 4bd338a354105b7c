// The game's files: host paths, case-blind names, regular files only, and
// the streams that the final close-all closes.
#ifndef HALVMT32_FILES_H_
#define HALVMT32_FILES_H_

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
constexpr char PATH_SEPARATOR = '\\';
#else
constexpr char PATH_SEPARATOR = '/';
#endif

// dir + separator + name, with nothing added or removed.
inline std::string join_path(const std::string& dir, const std::string& name) {
  return dir + PATH_SEPARATOR + name;
}

// The entry of `dir` whose name equals `name` ignoring case, as DOS would
// find it; an exact match wins. Returns `name` itself when there is none.
std::string find_entry(const std::string& dir, const std::string& name);

// The same for several names, from one listing of `dir`.
std::vector<std::string> find_entries(const std::string& dir, const std::vector<std::string>& names);

// The folders inside `dir` (not "." and ".."), by name; none where it
// cannot be listed.
std::vector<std::string> list_folders(const std::string& dir);


// The error of a name that is there but no regular file (a FIFO, a
// device), which errno has no word for.
constexpr int NOT_A_REGULAR_FILE = -1;

// What an error of the functions here means, in words.
inline const char* error_text(int error) {
  return error == NOT_A_REGULAR_FILE ? "not a regular file" : std::strerror(error);
}

// Makes the folder `path` where it is absent (its parent must be there);
// true where it is a folder now, else false with *error set.
bool make_directory(const std::string& path, int* error);

// Opens a regular file for binary reading; null with *error set otherwise
// (EISDIR for a folder, NOT_A_REGULAR_FILE for a FIFO or a device).
std::FILE* open_for_reading(const std::string& path, int* error);

// What tells two names of one file apart from two files: the device and
// inode on POSIX, the volume serial and file index on Windows, of a file
// that is open, whatever its names do meanwhile.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  uint64_t size = 0;
  // When its data and when its inode last changed, in the host's units:
  // a write changes them, and the owner cannot set the second back.
  uint64_t modified = 0, changed = 0;
};

// The same file, the same length, neither written nor changed since.
inline bool unchanged(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.index == b.index && a.size == b.size && a.modified == b.modified &&
         a.changed == b.changed;
}

// False with *error set where the system cannot say.
bool identify_stream(std::FILE* file, FileIdentity* identity, int* error);

// Whether `path` itself is a symbolic link (a reparse point on Windows);
// false where that cannot be told.
bool is_symbolic_link(const std::string& path, bool* is_link);

inline bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.index == b.index;
}

// The length of an open regular file, or false with *error set.
bool stream_length(std::FILE* file, uint64_t* length, int* error);

// Up to `count` bytes from `offset` of `file`, without moving its position
// (the stream reads of the same file go on from theirs): fewer at its end,
// 0 with *error set on a failed read.
size_t read_file_at(std::FILE* file, uint64_t offset, uint8_t* into, size_t count, int* error);

// Up to `count` bytes from where `file` stands, moving it on: fewer at its
// end, or on a failed read, with *error set then. The stream is read
// through the system's own calls, never through its stdio buffer.
size_t read_file(std::FILE* file, uint8_t* into, size_t count, int* error);

// Closes one stream opened above; false if the close (and its flush) failed.
bool close_file(std::FILE* file);

// Closes every stream opened above and not yet closed; returns how many
// closed cleanly, final flush included, and the errno of the first that
// did not in *error (where given).
int close_all_files(int* error = nullptr);

#endif  // HALVMT32_FILES_H_
