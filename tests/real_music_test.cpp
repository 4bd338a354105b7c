// Real XMI music from elsewhere, packed into an archive and converted.
// The converter never parses the files: these tests expect what the byte-by-
// value rule does to them, container bytes taken for events included.
#include <gtest/gtest.h>

#include <string>

#include "byte_stream.h"
#include "console.h"
#include "conversion_state.h"
#include "stream_scanner.h"
#include "test_support.h"

namespace {

const std::string SAMPLES = std::string(HALVMT32_SOURCE_DIR) + "/../shared/xmi-samples/";
const std::string FILLER = std::string("\x90\xC3\xFF\x2F\x00INF\xF0", 10);  // must stay as it is
const std::string ALL_FREE =
    ";C:1=C:17;C:2=C:17;C:3=C:17;C:4=C:17;C:5=C:17;C:6=C:17;C:7=C:17;C:8=C:17;C:9=C:17;C:10=C:17";

struct Packed {
  Bytes archive;
  size_t demo = 0, speaker = 0, header = 0, no_xdir = 0, end = 0;
};

bool samples_present() { return file_exists(SAMPLES + "DEMO.XMI"); }

Packed pack_samples() {
  Packed packed;
  auto add = [&packed](const std::string& name) {
    packed.archive.insert(packed.archive.end(), FILLER.begin(), FILLER.end());
    size_t at = packed.archive.size();
    Bytes file = read_file(SAMPLES + name);
    packed.archive.insert(packed.archive.end(), file.begin(), file.end());
    return at;
  };
  packed.demo = add("DEMO.XMI");
  packed.speaker = add("SPKRDEMO.XMI");
  packed.header = add("header.xmi");
  packed.no_xdir = add("header_no_xdir.xmi");
  packed.end = packed.archive.size();
  return packed;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class RealMusic : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!samples_present()) GTEST_SKIP() << "no XMI samples at " << SAMPLES;
    packed = pack_samples();
    reset_conversion_state();
    for (int p = 0; p < PATCH_COUNT; ++p) patch_table.entry[p] = static_cast<uint8_t>(127 - p);
    console_capture(&log);
    ByteSource source = source_from_memory(packed.archive.data(), packed.archive.size());
    ByteSink sink = sink_to_memory(&output);
    convert_stream(source, sink);
    flush_sink(sink);
    console_capture(nullptr);
  }
  Packed packed;
  Bytes output;
  std::string log;
};

TEST_F(RealMusic, EveryChangedByteIsAChannelOrATranslatedProgram) {
  ASSERT_EQ(output.size(), packed.archive.size());
  EXPECT_EQ(conversion_stats.bytes_processed, packed.archive.size());
  const Bytes& in = packed.archive;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == output[i]) continue;
    SCOPED_TRACE(i);
    bool channel_rewrite = in[i] >= 0x80 && in[i] < 0xF0 && (in[i] >> 4) == (output[i] >> 4);
    bool program = i > 0 && (in[i - 1] >> 4) == 0xC && in[i] < 0x80 && output[i] == 127 - in[i];
    EXPECT_TRUE(channel_rewrite || program) << int(in[i]) << " became " << int(output[i]);
  }
}

TEST_F(RealMusic, DemoLosesItsSequenceToTheChunkLength) {
  // EVNT's length ends in 0xC4: a program change whose program byte is the
  // 0xFF of the first event. The sequence is abandoned there.
  size_t length_byte = packed.demo + 0x5B;
  ASSERT_EQ(packed.archive[length_byte], 0xC4);
  EXPECT_EQ(output[length_byte], 0xC8);
  EXPECT_EQ(log.rfind("Start of XMI data found\nNonallowed PC\nStart of XMI data found\n", 0), 0u) << log.substr(0, 200);
  for (size_t i = 0; i < packed.speaker; ++i) {
    if (i != length_byte) {
      ASSERT_EQ(output[i], packed.archive[i]) << "at " << i;
    }
  }
}

TEST_F(RealMusic, SpeakerDemoTempoDataIsCopiedWhole) {
  EXPECT_EQ(count_of(log, "Meta Event: Tempo Change, length 3 -\n"), 364u);
  size_t tempo_events = 0;
  for (size_t i = packed.speaker + 0x40; i + 6 <= packed.header; ++i) {
    if (packed.archive[i] == 0xFF && packed.archive[i + 1] == 0x51 && packed.archive[i + 2] == 0x03) {
      ++tempo_events;
      for (size_t k = 0; k < 6; ++k) ASSERT_EQ(output[i + k], packed.archive[i + k]) << "tempo event at " << i;
    }
  }
  EXPECT_EQ(tempo_events, 364u);
}

TEST_F(RealMusic, MinimalFilesEndTheLog) {
  // header.xmi holds only an End of Track; header_no_xdir.xmi has no tag.
  std::string tail = "Start of XMI data found\nMeta Event: End of Track, length " + ALL_FREE + "0 -\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
  for (size_t i = packed.header; i < packed.end; ++i) ASSERT_EQ(output[i], packed.archive[i]);
}

}  // namespace
