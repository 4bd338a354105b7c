// Bookkeeping of the streams that the final close-all closes; host-neutral.
#include <algorithm>
#include <cerrno>
#include <vector>

#include "files.h"
#include "open_files.h"

namespace {

std::vector<std::FILE*>& held_files() {
  static std::vector<std::FILE*> files;
  return files;
}

}  // namespace

// Callers must close a held stream through close_file or close_all_files, or the list would keep a
// dead pointer.
void hold_file(std::FILE* file) { held_files().push_back(file); }

// The stream leaves the list before it is closed, so that close_all_files does not close it a
// second time.
bool close_file(std::FILE* file) {
  auto& files = held_files();
  files.erase(std::remove(files.begin(), files.end(), file), files.end());
  return std::fclose(file) == 0;
}

// `error` is written only while it still holds 0, so the first failure is the one kept.
int close_all_files(int* error) {
  int closed = 0;
  for (std::FILE* file : held_files()) {
    errno = 0;
    if (std::fclose(file) == 0) {
      ++closed;
    } else if (error != nullptr && *error == 0) {
      *error = errno != 0 ? errno : EIO;
    }
  }
  held_files().clear();
  return closed;
}
