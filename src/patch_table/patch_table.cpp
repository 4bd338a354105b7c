#include "patch_table.h"

#include <cstdio>
#include <string>

#include "console.h"
#include "conversion_state.h"
#include "drum_table.h"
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
// character; no digits at all gives 0, and `digits` false.
int entry_value(const std::string& entry, bool& digits) {
  size_t i = 0;
  while (i < entry.size() && (entry[i] == ' ' || entry[i] == '\t')) ++i;
  bool negative = false;
  if (i < entry.size() && (entry[i] == '+' || entry[i] == '-')) negative = entry[i++] == '-';
  int value = 0;
  digits = false;
  for (; i < entry.size() && entry[i] >= '0' && entry[i] <= '9'; ++i) {
    value = value * 10 + (entry[i] - '0');
    digits = true;
  }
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

// What sets the two tables apart: the file, what an entry holds, and how
// it is kept.
struct TableFile {
  const char* name;  // as the messages spell it
  const char* holds;  // "a program number from 1 to 128"
  int lowest, highest;
  int stored_from;  // an entry's value minus this is kept
};

const TableFile PATCHES = {TABLE_NAME, "a program number from 1 to 128", 1, PATCH_COUNT, 1};
const TableFile DRUMS = {"DRUMHLV.TXT", "a MIDI key number from 0 to 127", 0, KEY_COUNT - 1, 0};

int read_table(std::FILE* file, const TableFile& table, uint8_t* entries) {
  std::string entry;
  // Where the entry starts in the file, as an editor counts: the entries
  // are five-character reads, which the user cannot see.
  int line = 1, column = 1;
  for (int i = 0; i < PATCH_COUNT; ++i) {
    const int entry_line = line, entry_column = column;
    if (!read_entry(file, entry)) {
      console_print("\n%s is shorter than it should be, failing!\n", table.name);
      return TABLE_BAD_STATUS;
    }
    for (char c : entry) {
      column = c == '\n' ? 1 : column + 1;
      if (c == '\n') ++line;
    }
    bool digits = false;
    int value = entry_value(entry, digits);
    // Anything else would reach the music as a data byte of 0x80 or more
    // and break its event stream.
    if (!digits || value < table.lowest || value > table.highest) {
      console_print("\n%s entry %d (line %d, column %d) holds \"%s\", which is not %s, failing!\n", table.name, i + 1,
                    entry_line, entry_column, shown_entry(entry).c_str(), table.holds);
      if (entry_column > 1) {
        console_print(
            "Line %d is longer than five characters with its line end, so its rest\n"
            "is read as the next entry.\n",
            entry_line);
      }
      return TABLE_BAD_STATUS;
    }
    entries[i] = static_cast<uint8_t>(value - table.stored_from);
  }
  return 0;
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

int read_patch_table(std::FILE* file) { return read_table(file, PATCHES, patch_table.entry); }

int load_drum_table() {
  int error = 0;
  std::FILE* file = open_for_reading(find_entry(".", DRUMS.name), &error);
  if (file == nullptr) {
    drum_table = DEFAULT_DRUM_TABLE;
    return 0;
  }
  int status = read_drum_table(file);
  close_file(file);
  return status;
}

int read_drum_table(std::FILE* file) { return read_table(file, DRUMS, drum_table.entry); }
