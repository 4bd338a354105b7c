#include "patch_table.h"

#include <cstdio>
#include <string>

#include "console.h"
#include "conversion_state.h"
#include "files.h"

namespace {

const char TABLE_NAME[] = "PATCHHLV.TXT";
// A read stops after a line feed or after this many characters, so a longer
// line spreads over the next entries; "128\r\n" just fits.
constexpr size_t ENTRY_LENGTH = 5;

// False when the file ended before the entry's first character, or on a
// read error. A last line without a line end is still an entry.
bool read_entry(std::FILE* file, std::string& entry) {
  entry.clear();
  while (entry.size() < ENTRY_LENGTH) {
    int c = std::fgetc(file);
    if (c == EOF) {
      if (std::ferror(file)) return false;
      break;
    }
    entry.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !entry.empty();
}

// Blanks and tabs, an optional sign, then digits up to the first other
// character; no digits at all gives 0.
int entry_value(const std::string& entry) {
  size_t i = 0;
  while (i < entry.size() && (entry[i] == ' ' || entry[i] == '\t')) ++i;
  bool negative = false;
  if (i < entry.size() && (entry[i] == '+' || entry[i] == '-')) negative = entry[i++] == '-';
  int value = 0;
  for (; i < entry.size() && entry[i] >= '0' && entry[i] <= '9'; ++i) value = value * 10 + (entry[i] - '0');
  return negative ? -value : value;
}

// The entry as the user would see it in an editor: line end dropped, other
// control characters spelled out.
std::string shown_entry(const std::string& entry) {
  std::string text = entry;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  std::string shown;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown.push_back(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  return shown;
}

}  // namespace

int load_patch_table() {
  int error = 0;
  std::FILE* file = open_for_reading(find_entry(".", TABLE_NAME), &error);
  if (file == nullptr) {
    console_print(
        "\nWe couldn't open the PATCHHLV.TXT file, which holds the\n"
        "conversion information.  Cannot run!\n");
    return TABLE_MISSING_STATUS;
  }
  int status = read_patch_table(file);
  close_file(file);
  return status;
}

int read_patch_table(std::FILE* file) {
  std::string entry;
  // Where the entry starts in the file, as an editor counts: the entries
  // are five-character reads, which the user cannot see.
  int line = 1, column = 1;
  for (int i = 0; i < PATCH_COUNT; ++i) {
    const int entry_line = line, entry_column = column;
    if (!read_entry(file, entry)) {
      console_print("\nPATCHHLV.TXT is shorter than it should be, failing!\n");
      return TABLE_BAD_STATUS;
    }
    for (char c : entry) {
      column = c == '\n' ? 1 : column + 1;
      if (c == '\n') ++line;
    }
    int value = entry_value(entry);
    // Anything else would reach the music as a program byte of 0x80 or more
    // and break its event stream.
    if (value < 1 || value > PATCH_COUNT) {
      console_print(
          "\nPATCHHLV.TXT entry %d (line %d, column %d) holds \"%s\", which is not a program number"
          " from 1 to 128, failing!\n",
          i + 1, entry_line, entry_column, shown_entry(entry).c_str());
      if (entry_column > 1) {
        console_print(
            "Line %d is longer than five characters with its line end, so its rest\n"
            "is read as the next entry.\n",
            entry_line);
      }
      return TABLE_BAD_STATUS;
    }
    patch_table.entry[i] = static_cast<uint8_t>(value - 1);
  }
  return 0;
}
