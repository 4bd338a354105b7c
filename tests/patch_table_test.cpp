// The table loader, run in a scratch current directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console.h"
#include "conversion_state.h"
#include "files.h"
#include "message.h"
#include "patch_table.h"
#include "test_support.h"

namespace {

// Holds what load_patch_table returned and everything it printed; the entries themselves are read
// from the global patch_table.
struct Loaded {
  int status;
  std::string log;
};

// Puts one file into an empty directory, makes that the current one and runs the loader there. The
// working directory and the console capture are global to the process, so both are put back before
// the return.
Loaded load_from(const std::string& file_name, const std::string& content) {
  ScratchDir dir;
  write_file(dir.path + "/" + file_name, content);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::u8path(dir.path));
  reset_conversion_state();
  Loaded loaded;
  // The capture writes into this local string, so it has to be ended before `loaded` leaves the
  // function.
  console_capture(&loaded.log);
  loaded.status = load_patch_table();
  console_capture(nullptr);
  std::filesystem::current_path(previous);
  return loaded;
}

// Both ends are included: lines(1, 128, "\n") is a full identity table, and lines(1, 127, "\n") is
// one entry short.
std::string lines(int from, int to, const char* line_end) {
  std::string text;
  for (int i = from; i <= to; ++i) text += std::to_string(i) + line_end;
  return text;
}

const std::string SHORT = "\nPATCHHLV.TXT is shorter than it should be, failing!\n";

// The refusal names the entry and where it starts in the file; an entry
// that starts inside a line gets the reason said too.
std::string refusal(int entry, int line, int column, const std::string& shown) {
  std::string text = "\nPATCHHLV.TXT entry " + std::to_string(entry) + " (line " + std::to_string(line) + ", column " +
                     std::to_string(column) + ") holds \"" + shown +
                     "\", which is not a program number from 1 to 128, failing!\n";
  if (column > 1) {
    text += "Line " + std::to_string(line) +
            " is longer than five characters with its line end, so its rest\nis read as the next entry.\n";
  }
  return wrapped(text);  // as every message of ours
}

TEST(PatchTable, IdentityWithEitherLineEnd) {
  for (const char* line_end : {"\r\n", "\n"}) {
    SCOPED_TRACE(line_end);
    Loaded loaded = load_from("PATCHHLV.TXT", lines(1, 128, line_end));
    ASSERT_EQ(loaded.status, 0);
    EXPECT_EQ(loaded.log, "");
    // The file counts programs from 1 and the table from 0, so line "1" gives entry[0] = 0 and
    // line "128" gives entry[127] = 127.
    for (int p = 0; p < PATCH_COUNT; ++p) EXPECT_EQ(patch_table.entry[p], p);
  }
}

struct EntryCase {
  const char* why;
  std::string head;  // the first lines; the rest of the 128 entries is "5"
  int consumed;      // entries that `head` makes
  std::vector<int> values;
};

// A read ends after a line feed or after five characters. "0010012\n" is thus read as "00100" and
// "12\n", giving 100 and 12, while "128\r\n" fits exactly.
TEST(PatchTable, EntriesAreFiveCharacterReads) {
  const EntryCase cases[] = {
      {"seven digits spread over two entries", "0010012\n", 2, {100, 12}},
      {"blanks and zeros before the digits", " 07\n\t+9\n", 2, {7, 9}},
      {"128 and CR LF is exactly one entry", "128\r\n", 1, {128}},
      {"digits stop at the first other character", "12ab\n", 1, {12}},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.why);
    std::string text = c.head;
    // Fills up to 128 entries, counting those the head makes rather than its lines.
    for (int i = c.consumed; i < 128; ++i) text += "5\n";
    Loaded loaded = load_from("PATCHHLV.TXT", text);
    ASSERT_EQ(loaded.status, 0) << loaded.log;
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(patch_table.entry[i] + 1, c.values[i]);
    // The first filler line, 5, must be stored as 4 right behind the head's entries. This shows
    // that the head made exactly `consumed` entries.
    EXPECT_EQ(patch_table.entry[c.consumed], 4);
  }
}

TEST(PatchTable, LastLineWithoutLineEndCountsAndTheRestIsNeverRead) {
  Loaded loaded = load_from("PATCHHLV.TXT", lines(1, 127, "\n") + "77");
  ASSERT_EQ(loaded.status, 0);
  EXPECT_EQ(patch_table.entry[127], 76);
  // The "0" would be refused as an entry, so status 0 shows that reading stops after the 128th.
  loaded = load_from("PATCHHLV.TXT", lines(1, 128, "\n") + "junk that is never read\n0\n");
  EXPECT_EQ(loaded.status, 0);
}

TEST(PatchTable, FoundWhateverItsCase) {
  Loaded loaded = load_from("patchhlv.txt", lines(1, 128, "\n"));
  EXPECT_EQ(loaded.status, 0);
}

TEST(PatchTable, Failures) {
  struct Failure {
    const char* why;
    std::string text;
    int status;
    std::string log;
  };
  // The two kinds of failure share status -5 and differ in the log. A file that ends early is
  // short, but a lone 0x1A after 127 lines is still read as entry 128 and refused for what it
  // holds.
  const Failure cases[] = {
      {"127 lines are short", lines(1, 127, "\r\n"), -5, SHORT},
      {"empty file is short", "", -5, SHORT},
      {"100, a blank and CR LF leave a lone line feed as the next entry",
       "100 \r\n" + lines(2, 127, "\n"), -5, refusal(2, 1, 6, "")},
      {"a blank after 128 on line 4 (the entry the user cannot see)", lines(1, 3, "\r\n") + "128 \r\n" + lines(5, 128, "\r\n"),
       -5, refusal(5, 4, 6, "")},
      {"0x1A end-of-file mark after 127 lines", lines(1, 127, "\r\n") + "\x1A", -5, refusal(128, 128, 1, "\\x1A")},
      {"empty line", "1\n\n" + lines(3, 128, "\n"), -5, refusal(2, 2, 1, "")},
      {"comment", "# GM\n" + lines(2, 128, "\n"), -5, refusal(1, 1, 1, "# GM")},
      {"zero", lines(1, 9, "\n") + "0\n" + lines(11, 128, "\n"), -5, refusal(10, 10, 1, "0")},
      {"129", lines(1, 127, "\n") + "129\n", -5, refusal(128, 128, 1, "129")},
      {"negative", "-3\r\n" + lines(2, 128, "\r\n"), -5, refusal(1, 1, 1, "-3")},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.why);
    Loaded loaded = load_from("PATCHHLV.TXT", c.text);
    EXPECT_EQ(loaded.status, c.status);
    // The 1993 text, then on standard error the file that was read.
    EXPECT_EQ(loaded.log, c.log + "halvmt32: the table read was \"" + join_path(".", "PATCHHLV.TXT") + "\".\n");
  }
}

TEST(PatchTable, MissingFile) {
  // The directory holds a file, but under another name. That gives -4, apart from the -5 of a
  // table that was found and refused.
  Loaded loaded = load_from("OTHER.TXT", "1\n");
  EXPECT_EQ(loaded.status, -4);
  const std::string text =
      "\nWe couldn't open the PATCHHLV.TXT file, which holds the\nconversion information.  Cannot run!\n";
  // Guards the subtraction below, which would wrap round in an unsigned size if the log were
  // shorter than the text.
  ASSERT_GE(loaded.log.size(), text.size());
  EXPECT_EQ(loaded.log.substr(loaded.log.size() - text.size()), text);
  EXPECT_EQ(loaded.log.rfind("halvmt32: PATCHHLV.TXT was looked for as \"" + join_path(".", "PATCHHLV.TXT") + "\"", 0),
            0u)
      << loaded.log;
}

TEST(PatchTable, ShippedTableLoadsInRange) {
  Bytes shipped = read_file(std::string(HALVMT32_SOURCE_DIR) + "/PATCHHLV.TXT");
  Loaded loaded = load_from("PATCHHLV.TXT", std::string(shipped.begin(), shipped.end()));
  ASSERT_EQ(loaded.status, 0) << loaded.log;
  // The upper bound is enough because entries are unsigned; 128, the highest number the file may
  // hold, is stored as 127.
  for (int p = 0; p < PATCH_COUNT; ++p) EXPECT_LT(patch_table.entry[p], 128);
}

}  // namespace
