// Reading ahead, parsing ahead and writing behind on threads of their own:
// the same bytes, log and counters as in memory, for blocks of every size,
// and the same failures.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

#include "byte_stream.h"
#include "console.h"
#include "conversion_state.h"
#include "drum_table.h"
#include "game_dir.h"
#include "outcome.h"
#include "stream_scanner.h"
#include "structured_convert.h"
#include "xmi_build.h"

namespace {

// A few songs of notes with durations of one to three bytes, program
// changes, tempo and text events, so that events cross every block edge.
Bytes songs(unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 127);
  Bytes forms;
  for (int song = 0; song < 6; ++song) {
    std::string events;
    for (int i = 0; i < 400; ++i) {
      const char channel = static_cast<char>(byte(random) % 12);
      switch (byte(random) % 8) {
        case 0:
          events += std::string(1, static_cast<char>(0xC0 | channel)) + static_cast<char>(byte(random));
          break;
        case 1:
          events += std::string("\xFF\x51\x03\x07\xA1\x20", 6);
          break;
        case 2:
          events += std::string("\xFF\x01\x05", 3) + "verse";
          break;
        default:
          events += std::string(1, static_cast<char>(0x90 | channel)) + static_cast<char>(byte(random)) +
                    static_cast<char>(byte(random));
          for (int k = byte(random) % 3; k > 0; --k) events += static_cast<char>(0x80 | byte(random));
          events += static_cast<char>(byte(random));
      }
      if (byte(random) < 20) events += static_cast<char>(byte(random));  // a delay
    }
    forms = forms + form_xmid(evnt(events + std::string("\xFF\x2F\x00", 3)));
  }
  return xdir(6) + cat_xmid(forms);
}

// The test's table, or the one that a game directory here holds.
enum class Table { SHUFFLED, IDENTITY };

Bytes songs_of_at_least(size_t length) {
  Bytes archive;
  for (unsigned seed = 0; archive.size() < length; ++seed) {
    const Bytes more = songs(seed);
    archive.insert(archive.end(), more.begin(), more.end());
  }
  return archive;
}

void load_table(Table table = Table::SHUFFLED) {
  reset_conversion_state();
  drum_table = DEFAULT_DRUM_TABLE;  // as a run without DRUMHLV.TXT has it
  for (int p = 0; p < PATCH_COUNT; ++p) {
    patch_table.entry[p] = static_cast<uint8_t>(table == Table::IDENTITY ? p : (p * 37 + 5) % 128);
  }
}

// The structured way reads and parses on threads of their own where the
// source reads ahead.
enum class Way { DEFAULT, STRUCTURED, STRUCTURED_AHEAD };

Converter converter_of(Way way) { return way == Way::DEFAULT ? convert_stream : convert_parsed; }

Outcome in_memory(Way way, const Bytes& input, Table table = Table::SHUFFLED) {
  load_table(table);
  ByteSource source = source_from_memory(input.data(), input.size());
  return run_converter(converter_of(way), source);
}

std::FILE* open_or_throw(const std::string& path, const char* mode) {
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (file == nullptr) throw std::runtime_error("cannot open " + path);
  return file;
}

// From `input_path` to `output_path` in blocks of `block`: the structured
// way on one thread, the others through the threads.
Outcome through_files(Way way, const std::string& input_path, const std::string& output_path, size_t block) {
  Outcome outcome;
  load_table();
  console_capture(&outcome.log);
  std::FILE* in = open_or_throw(input_path, "rb");
  std::FILE* out = open_or_throw(output_path, "wb");
  const Threads threads = way == Way::STRUCTURED ? Threads::NEVER : Threads::ALWAYS;
  {
    ByteSource source = source_from_file(in, block, threads);
    ByteSink sink = sink_to_file(out, source.total, block, threads);
    converter_of(way)(source, sink);
    flush_sink(sink);
    take_records(outcome, source, sink);
  }
  console_capture(nullptr);
  std::fclose(in);
  std::fclose(out);
  return outcome;
}

class Threads : public ::testing::TestWithParam<Way> {};

std::string way_name(const ::testing::TestParamInfo<Way>& way) {
  const char* const names[] = {"Default", "Structured", "StructuredAhead"};
  return names[static_cast<int>(way.param)];
}

INSTANTIATE_TEST_SUITE_P(BlockPipe, Threads, ::testing::Values(Way::DEFAULT, Way::STRUCTURED, Way::STRUCTURED_AHEAD),
                         way_name);

TEST_P(Threads, ConvertAsInMemory) {
  const Way way = GetParam();
  const Bytes input = songs_of_at_least(100 * 1000);
  const Outcome plain = in_memory(way, input);
  ScratchDir dir;
  write_file(dir.path + "/in", input);
  for (size_t block : {size_t{1}, size_t{3}, size_t{64}, size_t{1000}, size_t{4096}, BLOCK_SIZE}) {
    SCOPED_TRACE("blocks of " + std::to_string(block));
    Outcome threaded = through_files(way, dir.path + "/in", dir.path + "/out", block);
    threaded.output = read_file(dir.path + "/out");
    EXPECT_EQ(outcome_difference(threaded, plain), "");
  }
}

RunResult run(const GameDir& game, Way way, const RunOptions& options = {}) {
  return way == Way::DEFAULT ? game.run("y", options) : game.run_with({"--parse-xmi", game.dir}, "y", options);
}

// From 4 MiB up a run takes the threads, where it can have them.
TEST(BlockPipe, LargeRunsConvertAsInMemory) {
  const Bytes archive = songs_of_at_least(5 * 1024 * 1024);
  RunOptions one_thread;
  one_thread.unprivileged = true;
  one_thread.process_limit = 1;
  one_thread.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // the leak check needs a thread of its own
  for (Way way : {Way::DEFAULT, Way::STRUCTURED}) {
    SCOPED_TRACE(way == Way::DEFAULT ? "default" : "--parse-xmi");
    const Outcome plain = in_memory(way, archive, Table::IDENTITY);
    for (const RunOptions& options : {RunOptions{}, one_thread}) {
      SCOPED_TRACE(options.process_limit < 0 ? "threads" : "no thread to be had");
      GameDir game;
      write_file(game.file("SOUND.TRE"), archive);
#ifndef _WIN32
      chmod(game.path().c_str(), 0777);  // for nobody
      chmod(game.file("SOUND.TRE").c_str(), 0666);
#endif
      RunResult result = run(game, way, options);
      EXPECT_EQ(result.status, 2) << result.errors;
      EXPECT_TRUE(read_file(game.file("SOUND.TRE")) == plain.output);
      EXPECT_NE(result.output.find(plain.log), std::string::npos);
    }
  }
}

#ifndef _WIN32

TEST(BlockPipe, FullDiskOnALargeRunKeepsTheArchive) {
  const Bytes archive = songs_of_at_least(5 * 1024 * 1024);
  RunOptions full_disk;
  full_disk.file_size_limit = 1024 * 1024;
  for (Way way : {Way::DEFAULT, Way::STRUCTURED}) {
    SCOPED_TRACE(way == Way::DEFAULT ? "default" : "--parse-xmi");
    GameDir game;
    write_file(game.file("SOUND.TRE"), archive);
    write_file(game.file("SOUND.OLD"), archive);
    RunResult result = run(game, way, full_disk);
    EXPECT_EQ(result.status, 1);
    const std::string failed = "\nError: could not write \"game/SOUND.TRE\": File too large.\n";
    EXPECT_NE(result.output.find(failed), std::string::npos);
    EXPECT_EQ(result.output.find("Completed!"), std::string::npos);
    EXPECT_TRUE(read_file(game.file("SOUND.TRE")) == archive);
    EXPECT_EQ(game.files(), (std::vector<std::string>{"SOUND.OLD", "SOUND.TRE"}));
  }
}

TEST_P(Threads, ReportFailedReadsAndWrites) {
  const Way way = GetParam();
  ScratchDir dir;
  const Bytes input = songs(8);
  write_file(dir.path + "/in", input);
  // A directory opens for reading here, and every read of it fails.
  Outcome unreadable = through_files(way, dir.path, dir.path + "/out", 64);
  EXPECT_EQ(unreadable.read_error, EISDIR);
  Outcome unwritable = through_files(way, dir.path + "/in", "/dev/full", 64);
  EXPECT_EQ(unwritable.write_error, ENOSPC);
  EXPECT_EQ(unwritable.read_error, 0);
  EXPECT_EQ(unwritable.log, in_memory(way, input).log);
}

#endif

}  // namespace
