// The table loader over arbitrary text: it either refuses the table or
// fills all 128 entries with program numbers, and what it loads follows the
// five-character reading of the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console.h"
#include "conversion_state.h"
#include "patch_table.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

// The entries as the loader must read them: at most five characters, a read
// ending after a line feed.
int expected_entries(const uint8_t* data, size_t size, int (&values)[PATCH_COUNT]) {
  size_t at = 0;
  for (int i = 0; i < PATCH_COUNT; ++i) {
    if (at == size) return i;
    size_t end = at;
    while (end < size && end - at < 5 && (end == at || data[end - 1] != '\n')) ++end;
    std::string entry(data + at, data + end);
    at = end;
    size_t k = 0;
    while (k < entry.size() && (entry[k] == ' ' || entry[k] == '\t')) ++k;
    bool negative = false;
    if (k < entry.size() && (entry[k] == '+' || entry[k] == '-')) negative = entry[k++] == '-';
    int value = 0;
    while (k < entry.size() && entry[k] >= '0' && entry[k] <= '9') value = value * 10 + (entry[k++] - '0');
    values[i] = negative ? -value : value;
  }
  return PATCH_COUNT;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static char dir[] = "/tmp/halvmt32-table-fuzz-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen("PATCHHLV.TXT", "wb");
  if (file == nullptr) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  reset_conversion_state();
  std::string log;
  console_capture(&log);
  int status = load_patch_table();
  console_capture(nullptr);

  int values[PATCH_COUNT];
  int entries = expected_entries(data, size, values);
  int first_bad = -1;
  for (int i = 0; i < entries && first_bad < 0; ++i) {
    if (values[i] < 1 || values[i] > PATCH_COUNT) first_bad = i;
  }
  if (first_bad < 0 && entries == PATCH_COUNT) {
    check(status == 0 && log.empty());
    for (int i = 0; i < PATCH_COUNT; ++i) check(patch_table.entry[i] == values[i] - 1);
  } else {
    check(status == TABLE_BAD_STATUS);
    check(log.find(first_bad >= 0 ? "is not a program number" : "is shorter than it should be") != std::string::npos);
  }
  return 0;
}
