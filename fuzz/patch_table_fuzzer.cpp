// The table loader over arbitrary text: it either refuses the table or
// fills all 128 entries with program numbers, and what it loads follows the
// five-character reading of the file.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The table is read from memory: nothing lands on the disk.
  static uint8_t empty[1];
  std::FILE* file = fmemopen(size > 0 ? const_cast<uint8_t*>(data) : empty, size, "rb");
  if (file == nullptr) std::abort();

  reset_conversion_state();
  std::string log;
  console_capture(&log);
  int status = read_patch_table(file);
  std::fclose(file);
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
    // The words as one line: a message wraps at the console's width.
    for (char& c : log) c = c == '\n' ? ' ' : c;
    check(status == TABLE_BAD_STATUS);
    check(log.find(first_bad >= 0 ? "is not a program number" : "is shorter than it should be") != std::string::npos);
  }
  return 0;
}
