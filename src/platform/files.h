// The game's files: host paths, case-blind names, regular files only, and
// the streams that the final close-all closes.
#ifndef HALVMT32_FILES_H_
#define HALVMT32_FILES_H_

#include <cstdio>
#include <string>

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

// Opens a regular file for binary reading; null with *error set otherwise.
std::FILE* open_for_reading(const std::string& path, int* error);

// Creates or truncates a regular file for binary writing; null on failure.
std::FILE* create_for_writing(const std::string& path, int* error);

// Closes one stream opened above; false if the close (and its flush) failed.
bool close_file(std::FILE* file);

// Closes every stream opened above and not yet closed; returns how many
// closed cleanly, final flush included.
int close_all_files();

#endif  // HALVMT32_FILES_H_
