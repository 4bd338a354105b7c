#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files.h"
#include "open_files.h"

std::vector<std::string> find_entries(const std::string& dir, const std::vector<std::string>& names) {
  std::vector<std::string> found(names.size());
  std::vector<bool> exact(names.size(), false);
  if (DIR* listing = opendir(dir.c_str())) {
    while (struct dirent* entry = readdir(listing)) {
      const std::string candidate = entry->d_name;
      // Asked for SOUND.TRE with sound.tre and Sound.tre on disk, this keeps Sound.tre in
      // whichever order they are listed, as 'S' sorts before 's'. An exact SOUND.TRE replaces
      // either and settles that name.
      for (size_t i = 0; i < names.size(); ++i) {
        if (exact[i]) continue;
        if (candidate == names[i]) {
          found[i] = candidate;
          exact[i] = true;
        } else if (strcasecmp(candidate.c_str(), names[i].c_str()) == 0 &&
                   (found[i].empty() || candidate < found[i])) {
          found[i] = candidate;  // of several case variants, the same one every time
        }
      }
    }
    closedir(listing);
  }
  // An empty string means no match, also when the folder could not be opened: the name then comes
  // back as written.
  for (size_t i = 0; i < names.size(); ++i) {
    if (found[i].empty()) found[i] = names[i];
  }
  return found;
}

std::string find_entry(const std::string& dir, const std::string& name) { return find_entries(dir, {name})[0]; }

std::vector<std::string> list_folders(const std::string& dir) {
  std::vector<std::string> folders;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return folders;
  while (struct dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    struct stat status;
    if (name == "." || name == ".." || stat(join_path(dir, name).c_str(), &status) != 0) continue;
    if (S_ISDIR(status.st_mode)) folders.push_back(name);
  }
  closedir(listing);
  return folders;
}

std::FILE* open_for_reading(const std::string& path, int* error) {
  // Non-blocking, so that a FIFO of that name cannot hang the open.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  struct stat status;
  int failure = 0;
  // The checks are made on the open descriptor, not on the path, so what is checked is what will
  // be read.
  if (fstat(fd, &status) != 0) {
    failure = errno;
  } else if (S_ISDIR(status.st_mode)) {
    failure = EISDIR;
  } else if (!S_ISREG(status.st_mode)) {
    failure = NOT_A_REGULAR_FILE;
  } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    failure = errno;
  }
  if (failure != 0) {
    *error = failure;
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    *error = errno;
    close(fd);
    return nullptr;
  }
  // Handed over only after every check has passed; the failures above close the descriptor
  // themselves.
  hold_file(file);
  return file;
}

bool identify_stream(std::FILE* file, FileIdentity* identity, int* error) {
  struct stat status;
  if (fstat(fileno(file), &status) != 0) {
    *error = errno;
    return false;
  }
  identity->volume = static_cast<uint64_t>(status.st_dev);
  identity->index = static_cast<uint64_t>(status.st_ino);
  identity->size = static_cast<uint64_t>(status.st_size);
#ifdef __APPLE__
  const struct timespec modified = status.st_mtimespec, changed = status.st_ctimespec;
#else
  const struct timespec modified = status.st_mtim, changed = status.st_ctim;
#endif
  // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005.
  identity->modified = static_cast<uint64_t>(modified.tv_sec) * 1000000000u + static_cast<uint64_t>(modified.tv_nsec);
  identity->changed = static_cast<uint64_t>(changed.tv_sec) * 1000000000u + static_cast<uint64_t>(changed.tv_nsec);
  return true;
}

bool make_directory(const std::string& path, int* error) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  *error = errno;
  struct stat status;
  // EEXIST also comes for a plain file of that name. stat follows links, so a link to a folder
  // counts as a folder.
  if (*error != EEXIST || stat(path.c_str(), &status) != 0) return false;
  *error = S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
  if (*error == 0) return true;
  return false;
}

bool is_symbolic_link(const std::string& path, bool* is_link) {
  struct stat name;
  // lstat looks at the link itself, where stat would look at its target.
  if (lstat(path.c_str(), &name) != 0) return false;
  *is_link = S_ISLNK(name.st_mode);
  return true;
}

bool stream_length(std::FILE* file, uint64_t* length, int* error) {
  struct stat status;
  if (fstat(fileno(file), &status) != 0) {
    *error = errno;
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    *error = NOT_A_REGULAR_FILE;
    return false;
  }
  *length = static_cast<uint64_t>(status.st_size);
  return true;
}

size_t read_file(std::FILE* file, uint8_t* into, size_t count, int* error) {
  size_t done = 0;
  while (done < count) {
    const ssize_t got = read(fileno(file), into + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    // Bytes read before the failure still count and are returned along with *error.
    if (got < 0) {
      *error = errno;
      break;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

size_t read_file_at(std::FILE* file, uint64_t offset, uint8_t* into, size_t count, int* error) {
  size_t done = 0;
  while (done < count) {
    ssize_t got = pread(fileno(file), into + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = errno;
      // Unlike read_file, a failure here gives up the bytes already read.
      return 0;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}
