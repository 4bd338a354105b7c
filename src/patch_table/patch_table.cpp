#include "patch_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <cstdarg>

#include "command_line.h"
#include "console.h"
#include "conversion_state.h"
#include "drum_table.h"
#include "files.h"

namespace {

// Said at once where `words` is null, else kept for its place in the run.
void put(TableWords* words, TableWords::Kind kind, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

void put(TableWords* words, TableWords::Kind kind, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  char text[2048];
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  TableWords said;
  TableWords& to = words != nullptr ? *words : said;
  to.parts.push_back({kind, text});
  if (words == nullptr) say_table_words(said, Way::CONVERSION);
}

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
  bool required;    // else a built-in table serves where there is no file
};

const TableFile PATCHES = {TABLE_NAME, "a program number from 1 to 128", 1, PATCH_COUNT, 1, true};
const TableFile DRUMS = {"DRUMHLV.TXT", "a MIDI key number from 0 to 127", 0, KEY_COUNT - 1, 0, false};

int read_table(std::FILE* file, const TableFile& table, uint8_t* entries, TableWords* words) {
  std::string entry;
  // Where the entry starts in the file, as an editor counts: the entries
  // are five-character reads, which the user cannot see.
  int line = 1, column = 1;
  for (int i = 0; i < PATCH_COUNT; ++i) {
    const int entry_line = line, entry_column = column;
    errno = 0;
    if (!read_entry(file, entry)) {
      put(words, TableWords::Kind::LOG, "\n%s is shorter than it should be, failing!\n", table.name);
      // The 1993 text reads a failed read as the file's end.
      if (std::ferror(file)) {
        put(words, TableWords::Kind::SAY, "%s could not be read to its end: %s.\n", table.name,
            std::strerror(errno != 0 ? errno : EIO));
      }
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
      put(words, TableWords::Kind::NOTE, "\n%s entry %d (line %d, column %d) holds \"%s\", which is not %s, failing!\n",
          table.name, i + 1, entry_line, entry_column, shown_entry(entry).c_str(), table.holds);
      if (entry_column > 1) {
        put(words, TableWords::Kind::NOTE,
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

// The places after the current folder where a table of `name` is looked
// for, in order: found only where the current folder has none.
std::vector<std::string> other_places_of(const char* name) {
  std::vector<std::string> folders;
  const std::string program = program_folder();
  if (!program.empty()) {
    folders.push_back(program);
    // ../share/halvmt32, spelled without the "..".
    const size_t separator = program.find_last_of(PATH_SEPARATOR == '/' ? "/" : "\\/");
    if (separator != std::string::npos) {
      folders.push_back(join_path(join_path(program.substr(0, separator), "share"), "halvmt32"));
    }
  }
#ifdef HALVMT32_DATA_DIR
  folders.push_back(HALVMT32_DATA_DIR);
#endif
  std::vector<std::string> places;
  for (const std::string& folder : folders) {
    const std::string place = join_path(folder, find_entry(folder, name));
    if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
  }
  return places;
}

// The table's file, open, and its path in *read; null where there is none
// (*looked then says where it was looked for, and *error why a file named
// outright would not open).
std::FILE* open_table(const char* name, const std::string& named, std::string* read, std::string* looked,
                      int* error) {
  if (!named.empty()) {
    std::FILE* file = open_for_reading(named, error);
    if (file != nullptr) *read = named;
    return file;
  }
  // The name as written opens at once; only where it does not is the
  // folder listed for another spelling of it (DOS names are case-blind).
  std::string here = join_path(".", name);
  std::FILE* file = open_for_reading(here, error);
  if (file == nullptr && *error == ENOENT) {
    const std::string spelled = join_path(".", find_entry(".", name));
    if (spelled != here) {
      here = spelled;
      file = open_for_reading(here, error);
    }
  }
  if (file != nullptr) {
    *read = here;
    return file;
  }
  looked->append("\"" + here + "\"");
  for (const std::string& place : other_places_of(name)) {
    if (place == here) continue;
    file = open_for_reading(place, error);
    if (file != nullptr) {
      *read = place;
      return file;
    }
    looked->append(", \"" + place + "\"");
  }
  return nullptr;
}

// Reads the table from the file found, and names it where anything is said
// about it. One found beside the program or where an install puts it is
// used without a word: that is where the tables are.
int load_table(const TableFile& table, const std::string& named, uint8_t* entries, bool* found, TableWords* words) {
  std::string read, looked;
  int error = 0;
  std::FILE* file = open_table(table.name, named, &read, &looked, &error);
  *found = file != nullptr;
  if (file == nullptr) {
    if (!named.empty()) {
      put(words, TableWords::Kind::SAY, "the table \"%s\" cannot be read: %s.\n", named.c_str(), error_text(error));
    } else if (table.required) {
      put(words, TableWords::Kind::SAY, "%s was looked for as %s.\n", table.name, looked.c_str());
    }
    return TABLE_MISSING_STATUS;
  }
  int status = read_table(file, table, entries, words);
  close_file(file);
  if (status != 0) put(words, TableWords::Kind::SAY, "the table read was \"%s\".\n", read.c_str());
  return status;
}

}  // namespace

int load_patch_table(const std::string& named, TableWords* words) {
  bool found = false;
  int status = load_table(PATCHES, named, patch_table.entry, &found, words);
  if (!found) {
    put(words, TableWords::Kind::LOG,
        "\nWe couldn't open the PATCHHLV.TXT file, which holds the\n"
        "conversion information.  Cannot run!\n");
  }
  return status;
}

int read_patch_table(std::FILE* file) { return read_table(file, PATCHES, patch_table.entry, nullptr); }

int load_drum_table(const std::string& named, TableWords* words) {
  bool found = false;
  int status = load_table(DRUMS, named, drum_table.entry, &found, words);
  if (found || !named.empty()) return status;
  drum_table = DEFAULT_DRUM_TABLE;  // none anywhere: the built-in one
  return 0;
}

int read_drum_table(std::FILE* file) { return read_table(file, DRUMS, drum_table.entry, nullptr); }

int load_tables(const std::string& patch_named, const std::string& drum_named, TableWords* words, bool drums) {
  const int status = load_patch_table(patch_named, words);
  return status == 0 && drums ? load_drum_table(drum_named, words) : status;
}

void say_table_words(const TableWords& words, Way way) {
  for (const TableWords::Part& part : words.parts) {
    switch (part.kind) {
      case TableWords::Kind::LOG:
        console_print("%s", part.text.c_str());
        break;
      case TableWords::Kind::NOTE:
        say_more("%s", part.text.c_str());
        break;
      case TableWords::Kind::SAY:
        say(way, "%s", part.text.c_str());
        break;
    }
  }
}
