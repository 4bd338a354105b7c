// Writes a large archive for the benchmark.
//   make_archive OUTPUT_FILE SIZE_IN_MIB [generated | real SAMPLES_DIR [FILES_DIR] | log-heavy | text TEXT_KIB]
// generated: music of our own at real density (sequences with a few program
//   changes and meta events at their start, then long runs of notes,
//   controllers and pitch bends with interval bytes, container bytes
//   between them);
// real: the XMI files of SAMPLES_DIR packed whole again and again, in name
//   order, with bytes of other data between them, as a game archive packs
//   its music, and zeros after the last whole one; each file packed is
//   also written to FILES_DIR where it is named, as 0001.XMI and on, for
//   tools that read one XMI file at a time;
// log-heavy: sequences whose every other event is one the log shows (a
//   text, a program change);
// text: one sequence whose one text event is TEXT_KIB KiB long, first.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "xmi_writer.h"

namespace {

// Chunk lengths after the tag are taken for events by the default
// converter; a length byte that reads as a program change or a meta event
// would end the sequence early, so the generator keeps them clear of those.
bool lengths_stay_in_sequence(const Bytes& file) {
  for (size_t i = 0; i + 8 <= file.size() && i < 64; ++i) {
    bool chunk_name = file[i] >= 'A' && file[i] <= 'Z' && file[i + 1] >= 'A' && file[i + 1] <= 'Z';
    if (!chunk_name) continue;
    for (size_t k = i + 4; k < i + 8; ++k) {
      if ((file[k] & 0xF0) == 0xC0 || file[k] == 0xFF) return false;
    }
  }
  return true;
}

Bytes generated_sequence(std::mt19937& random, int events, bool log_heavy) {
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> channel(0, 8);
  std::uniform_int_distribution<int> key(36, 96);
  std::uniform_int_distribution<int> value(0, 127);
  for (;;) {
    Tune t;
    t.text("Halvorix tune");
    t.tempo(500000);
    t.meta(0x58, {4, 2, 24, 8});
    for (int ch = 0; ch < 5; ++ch) t.program(ch == 4 ? 9 : ch, 1 + value(random));
    for (int i = 0; i < events; ++i) {
      int roll = percent(random);
      int ch = channel(random);
      if (log_heavy && i % 2 == 0) {
        if (roll < 50) {
          t.text("verse " + std::to_string(i));
        } else {
          t.program(ch, 1 + value(random));
        }
      } else if (roll < 70) {
        int duration = percent(random) < 20 ? 128 + value(random) * 8 : 1 + value(random);
        t.note(ch, key(random), 64 + value(random) / 2, duration);
      } else if (roll < 85) {
        t.controller(ch, percent(random) < 50 ? 7 : 10, value(random));
      } else if (roll < 95) {
        t.events.insert(t.events.end(), {static_cast<uint8_t>(0xE0 + ch), static_cast<uint8_t>(value(random)),
                                         static_cast<uint8_t>(value(random))});
      } else {
        t.note(9, 35 + value(random) % 20, 100, 10);
      }
      if (percent(random) < 60) t.delay(1 + value(random) / 4);
    }
    t.end();
    Bytes file = xmi_file(t, {1, 2, 3, 4});
    if (lengths_stay_in_sequence(file)) return file;
    ++events;
  }
}

// Container bytes between the files: offsets, padding and other data, never
// holding the tag's first letter.
void filler(std::mt19937& random, Bytes& out) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(16, 400);
  for (int n = length(random); n > 0; --n) {
    int b = byte(random);
    out.push_back(static_cast<uint8_t>(b == 'I' ? 0 : b));
  }
}

// A text event longer than a one-byte length holds: its length is a
// variable-length quantity.
Bytes long_text_sequence(size_t length) {
  Tune t;
  t.events.insert(t.events.end(), {0xFF, 0x01});
  Bytes quantity = {static_cast<uint8_t>(length & 0x7F)};
  for (size_t rest = length >> 7; rest > 0; rest >>= 7) quantity.insert(quantity.begin(), static_cast<uint8_t>(0x80 | (rest & 0x7F)));
  append(t.events, quantity);
  for (size_t i = 0; i < length; ++i) t.events.push_back(static_cast<uint8_t>('a' + i % 26));
  t.note(0, 60, 100, 10);
  t.end();
  return xmi_file(t, {1});
}

bool read_whole(const std::string& path, Bytes& into) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  unsigned char block[65536];
  for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) into.insert(into.end(), block, block + got);
  bool read = !std::ferror(file);
  std::fclose(file);
  return read;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: make_archive OUTPUT_FILE SIZE_IN_MIB [generated | real SAMPLES_DIR [FILES_DIR] | log-heavy | "
                 "text TEXT_KIB]\n");
    return 2;
  }
  const size_t target = static_cast<size_t>(std::strtoul(argv[2], nullptr, 10)) * 1024 * 1024;
  const std::string kind = argc > 3 ? argv[3] : "generated";
  std::vector<Bytes> samples;
  if (kind == "real") {
    const std::string dir = argc > 4 ? argv[4] : ".";
    for (const char* name : {"DEMO.XMI", "SPKRDEMO.XMI", "header.xmi", "header_no_xdir.xmi"}) {
      Bytes sample;
      if (!read_whole(dir + "/" + name, sample)) {
        std::perror((dir + "/" + name).c_str());
        return 1;
      }
      samples.push_back(sample);
    }
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::mt19937 random(1993);
  std::uniform_int_distribution<int> events(300, 3000);
  size_t written = 0, next_sample = 0;
  bool ok = true;
  Bytes block;
  if (kind == "text") {
    block = long_text_sequence(static_cast<size_t>(std::strtoul(argc > 4 ? argv[4] : "16", nullptr, 10)) * 1024);
    ok = std::fwrite(block.data(), 1, block.size(), out) == block.size();
    written = block.size();
  }
  const std::string files_dir = kind == "real" && argc > 5 ? argv[5] : "";
  size_t packed = 0;
  while (written < target && ok) {
    block.clear();
    filler(random, block);
    const Bytes* file = nullptr;
    Bytes made;
    if (!samples.empty()) {
      file = &samples[next_sample++ % samples.size()];
    } else {
      made = generated_sequence(random, events(random), kind == "log-heavy");
      file = &made;
    }
    append(block, *file);
    // The end is zeros, not a cut-off tune: a game's archive is whole.
    if (block.size() > target - written) {
      block.assign(target - written, 0);
      file = nullptr;
    }
    ok = std::fwrite(block.data(), 1, block.size(), out) == block.size();
    written += block.size();
    if (file != nullptr && !files_dir.empty() && ok) {
      char name[32];
      std::snprintf(name, sizeof name, "/%04zu.XMI", ++packed);
      std::FILE* one = std::fopen((files_dir + name).c_str(), "wb");
      ok = one != nullptr && std::fwrite(file->data(), 1, file->size(), one) == file->size();
      if (one != nullptr && std::fclose(one) != 0) ok = false;
    }
  }
  if (std::fclose(out) != 0 || !ok) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
