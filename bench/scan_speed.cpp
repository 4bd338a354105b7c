// The converters in memory: GB/s of each way over one archive read into
// memory, the converted bytes and the log going to /dev/null (a sink in
// memory would time its own copies); the figures on standard error.
//   scan_speed ARCHIVE [ROUNDS [WAY]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "console.h"
#include "conversion_state.h"
#include "stream_scanner.h"
#include "structured_convert.h"

namespace {

double seconds_of(bool structured, const std::vector<uint8_t>& input, std::FILE* output) {
  reset_conversion_state();
  for (int p = 0; p < PATCH_COUNT; ++p) patch_table.entry[p] = static_cast<uint8_t>(p);
  auto start = std::chrono::steady_clock::now();
  ByteSource source = source_from_memory(input.data(), input.size());
  ByteSink sink = sink_to_file(output);
  if (structured) {
    convert_structured(source, sink);
  } else {
    convert_stream(source, sink);
  }
  flush_sink(sink);
  console_flush();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: scan_speed ARCHIVE [ROUNDS]\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<uint8_t> input;
  unsigned char block[65536];
  for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) input.insert(input.end(), block, block + got);
  std::fclose(file);
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (std::freopen("/dev/null", "w", stdout) == nullptr) {
    std::perror("/dev/null");
    return 1;
  }
  std::FILE* output = std::fopen("/dev/null", "wb");
  if (output == nullptr) {
    std::perror("/dev/null");
    return 1;
  }
  struct Way {
    const char* name;
    bool structured;
  };
  const Way ways[] = {{"default", false}, {"parse-xmi", true}};
  for (const Way& way : ways) {
    if (argc > 3 && std::string(argv[3]) != way.name) continue;
    // One round unmeasured, then at least 256 MiB in all: the first rounds
    // on 1 MiB pay for cold caches and took the median of five from 4.4 to
    // 2.4 GB/s.
    seconds_of(way.structured, input, output);
    const int enough = static_cast<int>((256u << 20) / std::max<size_t>(input.size(), 1));
    const int runs = std::max(rounds, enough);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(seconds_of(way.structured, input, output));
    std::sort(times.begin(), times.end());
    double median = times[times.size() / 2];
    const double bytes = static_cast<double>(input.size());
    std::fprintf(stderr, "%-18s %8.3f GB/s  (median of %d, %.4f s for %.1f MiB)\n", way.name, bytes / median / 1e9,
                 runs, median, bytes / 1048576.0);
  }
  return 0;
}
