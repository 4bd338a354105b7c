// The by-value scanner against the plain one: same bytes, log and counters
// for random archives, every truncation, and blocks of every small size.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

#include "byte_stream.h"
#include "channel_allocator.h"
#include "outcome.h"
#include "conversion_state.h"
#include "reference_scanner.h"
#include "stream_scanner.h"
#include "test_support.h"

namespace {

void load_table() {
  for (int p = 0; p < PATCH_COUNT; ++p) patch_table.entry[p] = static_cast<uint8_t>((p * 37 + 5) % 128);
}

Outcome run_in_memory(Converter scanner, const Bytes& input) {
  reset_conversion_state();
  load_table();
  ByteSource source = source_from_memory(input.data(), input.size());
  return run_converter(scanner, source);
}

Outcome run_from_file(Converter scanner, const Bytes& input, size_t block) {
  reset_conversion_state();
  load_table();
  // Not tmpfile(): on Windows it makes its files in the drive's root, under
  // names that tests running side by side share.
  ScratchDir dir;
  write_file(dir.path + "/input", input);
  std::FILE* file = std::fopen((dir.path + "/input").c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open the input");
  Outcome outcome;
  {
    ByteSource source = source_from_file(file, block);
    outcome = run_converter(scanner, source);
  }
  std::fclose(file);
  return outcome;
}

void expect_same(const Outcome& fast, const Outcome& plain) { ASSERT_EQ(outcome_difference(fast, plain), ""); }

// Random bytes, with tags, partial tags, events and meta events mixed in so
// that every path of the scanner is taken.
Bytes random_archive(std::mt19937& random, size_t length) {
  static const char* const PIECES[] = {"INFO", "INF", "IINFO", "\xFF\x2F", "\xFF\x01\x04text", "\xC3\x10",
                                       "\xC5\x90", "\xF0", "\xF7", "\x93\x3C\x40\x83\x10", "\x99\x24"};
  std::uniform_int_distribution<int> roll(0, 99);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<size_t> piece(0, sizeof PIECES / sizeof PIECES[0] - 1);
  Bytes out;
  while (out.size() < length) {
    int r = roll(random);
    if (r == 0 && roll(random) < 20) {
      // A long stretch of music on a few channels, as in a real sequence:
      // what the fast path is for, longer than its counters' batches.
      const int channels[] = {byte(random) & 15, byte(random) & 15, 9};
      size_t stretch = static_cast<size_t>(byte(random)) * 80;
      for (size_t i = 0; i < stretch; ++i) {
        static const uint8_t KINDS[] = {0x80, 0x90, 0x90, 0xA0, 0xB0, 0xD0, 0xE0};
        out.push_back(static_cast<uint8_t>(KINDS[byte(random) % 7] | channels[byte(random) % 3]));
        for (int k = byte(random) % 4; k > 0; --k) out.push_back(static_cast<uint8_t>(byte(random) & 0x7F));
      }
    } else if (r < 10) {
      const char* p = PIECES[piece(random)];
      out.insert(out.end(), p, p + std::strlen(p));
      if (std::strcmp(p, "\xFF\x2F") == 0) out.push_back(0);
    } else if (r < 50) {
      out.push_back(static_cast<uint8_t>(byte(random) & 0x7F));
    } else if (r < 85) {
      out.push_back(static_cast<uint8_t>(0x80 | (byte(random) & 0x6F)));  // channel voice, not C or F
    } else {
      out.push_back(static_cast<uint8_t>(byte(random)));
    }
  }
  out.resize(length);
  return out;
}

TEST(ByValue, MatchesThePlainScannerOnRandomArchives) {
  std::mt19937 random(42);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    Bytes input = random_archive(random, 1 + random() % 200000);
    expect_same(run_in_memory(convert_stream, input), run_in_memory(reference_convert_stream, input));
  }
}

TEST(ByValue, MatchesOnDenseStatusRuns) {
  // Status bytes in every position for thousands of bytes, longer than a
  // block: the fast way's counts of each channel must add up.
  struct DenseCase {
    const char* why;
    std::vector<uint8_t> cycle;
  };
  const DenseCase cases[] = {
      {"one channel", {0x93}},
      {"two channels sharing a counter byte", {0x93, 0x94}},
      {"status and data", {0x95, 0x40}},
      {"every channel", {0x80, 0x91, 0xA2, 0xB3, 0x94, 0xD5, 0xE6, 0x97, 0x88, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E,
                         0x9F, 0x30}},
      // The fast way takes these meta events without ending its run, so its
      // counts live across them.
      {"tempo events between notes", {0x93, 0x40, 0x50, 0x86, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x94, 0x3C}},
      {"a text event with high bytes", {0x95, 0x40, 0xFF, 0x01, 0x03, 0xC3, 0x41, 0xFF, 0x96, 0x10}},
  };
  for (const DenseCase& c : cases) {
    SCOPED_TRACE(c.why);
    Bytes input = bytes_of("INFO");
    while (input.size() < 70000) input.insert(input.end(), c.cycle.begin(), c.cycle.end());
    expect_same(run_in_memory(convert_stream, input), run_in_memory(reference_convert_stream, input));
  }
}

TEST(ByValue, MatchesAtEveryTruncation) {
  std::mt19937 random(7);
  Bytes input = random_archive(random, 600);
  for (size_t length = 0; length <= input.size(); ++length) {
    SCOPED_TRACE(length);
    Bytes cut(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(length));
    expect_same(run_in_memory(convert_stream, cut), run_in_memory(reference_convert_stream, cut));
  }
}

TEST(ByValue, MatchesWithBlockBoundariesEverywhere) {
  std::mt19937 random(1993);
  Bytes input = random_archive(random, 5000);
  const size_t sizes[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 64, 4096};
  Outcome plain = run_in_memory(reference_convert_stream, input);
  for (size_t block : sizes) {
    SCOPED_TRACE(block);
    expect_same(run_from_file(convert_stream, input, block), plain);
  }
}

// The fast way takes each channel's answer from settled_answer while the
// slots stay as they are: it must be what map_channel then says.
TEST(ByValue, SettledAnswersAreWhatTheAllocatorSays) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> channel(0, 15);
  for (int round = 0; round < 200; ++round) {
    reset_conversion_state();
    for (int events = 1 + static_cast<int>(random() % 40); events > 0; --events) {
      const int ch = channel(random);
      const int known = settled_answer(channel_slots, ch);
      const int16_t lcu = channel_slots.lcu;
      const int output = map_channel(ch);
      if (known >= 0) {
        ASSERT_EQ(output, known) << "channel " << ch;
        ASSERT_EQ(channel_slots.lcu, lcu) << "a known answer took a slot";
      } else {
        ASSERT_EQ(channel_slots.lcu, lcu + 1) << "an unknown answer took no slot";
      }
    }
  }
}

}  // namespace
