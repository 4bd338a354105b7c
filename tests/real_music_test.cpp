// Real XMI music from elsewhere, packed into an archive and converted. The
// default converter never parses the files: the first tests expect what the
// byte-by-value rule does to them, container bytes taken for events
// included. --parse-xmi reads their structure: the last tests expect the
// music to come through whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "byte_stream.h"
#include "console.h"
#include "conversion_state.h"
#include "stream_scanner.h"
#include "structured_convert.h"
#include "real_samples.h"
#include "reference_events.h"
#include "test_support.h"
#include "xmi_notes.h"
#include "xmi_reader.h"

namespace {

const std::string ALL_FREE =
    ";C:1=C:17;C:2=C:17;C:3=C:17;C:4=C:17;C:5=C:17;C:6=C:17;C:7=C:17;C:8=C:17;C:9=C:17;C:10=C:17";

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class RealMusic : public ::testing::Test {
 protected:
  void SetUp() override { convert(false); }
  void convert(bool structured) {
    if (!samples_present()) GTEST_SKIP() << "no XMI samples at " << SAMPLES;
    packed = pack_samples();
    reset_conversion_state();
    for (int p = 0; p < PATCH_COUNT; ++p) patch_table.entry[p] = static_cast<uint8_t>(127 - p);
    log.clear();
    output.clear();
    console_capture(&log);
    ByteSource source = source_from_memory(packed.archive.data(), packed.archive.size());
    ByteSink sink = sink_to_memory(&output);
    if (structured) {
      convert_structured(source, sink);
    } else {
      convert_stream(source, sink);
    }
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

class RealMusicStructured : public RealMusic {
 protected:
  void SetUp() override { convert(true); }
};

TEST_F(RealMusicStructured, EverySequenceIsConverted) {
  // DEMO.XMI's three, SPKRDEMO.XMI's one, and one in each minimal file.
  EXPECT_EQ(count_of(log, "Start of XMI data found\n"), 6u);
  EXPECT_EQ(count_of(log, "Meta Event: End of Track"), 6u);
  EXPECT_EQ(count_of(log, "does not parse"), 0u) << log;
  EXPECT_EQ(count_of(log, "Meta Event: Tempo Change, length 3 -\n"), 3u + 364u);
  EXPECT_EQ(conversion_stats.bytes_processed, packed.archive.size());
}

// Beside the channels and programs, only the data that the MT-32's sound
// rules rewrite: rhythm keys, pan values, pitch bends.
TEST_F(RealMusicStructured, OnlyChannelsProgramsAndSoundDataOfRealEventsChange) {
  ASSERT_EQ(output.size(), packed.archive.size());
  const Bytes& in = packed.archive;
  // What each byte is, as the reference reader of events finds it.
  enum Role : char { OTHER, STATUS, PROGRAM, DATA };
  std::vector<Role> roles(in.size(), OTHER);
  for (const Chunk& chunk : evnt_chunks(in)) {
    for (const ReferenceEvent& e : reference_events(in, chunk.start, chunk.end).events) {
      if (e.status >= 0xF0) continue;
      roles[e.offset] = STATUS;
      if ((e.status & 0xF0) == 0xC0) {
        roles[e.offset + 1] = PROGRAM;
      } else {
        for (size_t d = 1; d <= ((e.status & 0xF0) == 0xD0 ? 1u : 2u); ++d) roles[e.offset + d] = DATA;
      }
    }
  }
  size_t statuses = 0, programs = 0, sound = 0;
  uint8_t status = 0;
  int data_index = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    const Role role = roles[i];
    if (role == STATUS) {
      ++statuses;
      status = in[i];
      data_index = 0;
      ASSERT_EQ(output[i] >> 4, in[i] >> 4) << "at " << i;
    } else if (role == PROGRAM) {
      ++programs;
      ASSERT_EQ(output[i], 127 - in[i]) << "at " << i;
    } else if (role == DATA) {
      const int kind = status >> 4;
      const bool rhythm_key = (status & 0x0F) == 9 && (kind == 0x8 || kind == 0x9 || kind == 0xA) && data_index == 0;
      const bool pan = kind == 0xB && data_index == 1 && in[i - 1] == 10;
      const bool bend = kind == 0xE;
      if (output[i] != in[i]) {
        ASSERT_TRUE(rhythm_key || pan || bend) << "at " << i;
        ++sound;
      }
      ++data_index;
    } else {
      ASSERT_EQ(output[i], in[i]) << "at " << i;
    }
  }
  EXPECT_GT(statuses, 8000u);
  EXPECT_EQ(programs, 9u + 2u);
  EXPECT_GT(sound, 1000u);
}

TEST_F(RealMusicStructured, NotesKeepTheirTimesKeysVelocitiesAndDurations) {
  const std::vector<DecodedNote> before = decode_notes(packed.archive);
  const std::vector<DecodedNote> after = decode_notes(output);
  const std::vector<std::vector<int>> order = channel_order(packed.archive);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(before.size(), 3731u + 1798u);  // as WildMidi counts them
  for (size_t i = 0; i < before.size(); ++i) {
    DecodedNote expected = before[i];
    // Channels 10 and 13 stay; the others take 9, 8, ... in order of use.
    const std::vector<int>& channels = order[static_cast<size_t>(expected.sequence) - 1];
    if (expected.channel != 9 && expected.channel != 12) {
      std::vector<int> melodic;
      for (int ch : channels) {
        if (ch != 9 && ch != 12) melodic.push_back(ch);
      }
      size_t rank = static_cast<size_t>(std::find(melodic.begin(), melodic.end(), expected.channel) - melodic.begin());
      expected.channel = rank < 8 ? 8 - static_cast<int>(rank) : 10;
    }
    ASSERT_EQ(after[i], expected) << "note " << i;
  }
}

}  // namespace
