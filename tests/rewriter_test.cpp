// The scanner, the channel allocator, program changes and meta events, run
// over small byte strings in memory.
#include <gtest/gtest.h>

#include <string>

#include "byte_stream.h"
#include "channel_allocator.h"
#include "console.h"
#include "conversion_state.h"
#include "stream_scanner.h"
#include "test_support.h"

namespace {

// Checks the conversion core in memory, without files or a child process. convert resets the
// shared state, loads a recognisable patch table, sends the input through convert_stream and hands
// back the output bytes with the captured log. Counters, channel slots and scanner state are
// globals: tests read them after convert returns, and a test that calls map_channel directly has
// to reset them first. Channels count from 0 in the code and from 1 in the log.
struct Converted {
  Bytes output;
  std::string log;
};

// Entry p maps to (p + 10) mod 128, so a translated program is visible.
void load_shifted_table() {
  for (int p = 0; p < PATCH_COUNT; ++p) patch_table.entry[p] = static_cast<uint8_t>((p + 10) % 128);
}

// The table is loaded after the reset, so the reset cannot undo it. The sink is flushed before the
// output is read, and the capture has to end before returning, because it points into the local
// result.
Converted convert(const std::string& input) {
  reset_conversion_state();
  load_shifted_table();
  Converted result;
  console_capture(&result.log);
  ByteSource source = source_from_memory(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  ByteSink sink = sink_to_memory(&result.output);
  convert_stream(source, sink);
  flush_sink(sink);
  console_capture(nullptr);
  return result;
}

std::string as_text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

const std::string START = "Start of XMI data found\n";

// The slot list is logged between the word length and the number, so a last item C:10=C:17 with
// length 0 reads C:10=C:170.
std::string end_of_track_line(const std::string& slot_items) {
  return "Meta Event: End of Track, length " + slot_items + "0 -\n";
}

struct ScanCase {
  const char* why;
  std::string input;
  std::string output;
  std::string log;
};

TEST(StreamScanner, RewritesBytesByValue) {
  // In the slot list C:9=C:4 means that output channel 9 holds input channel 4, both counted from
  // 1; a free slot shows as 17.
  const std::string free_slots = ";C:1=C:17;C:2=C:17;C:3=C:17;C:4=C:17;C:5=C:17;C:6=C:17;C:7=C:17";
  const ScanCase cases[] = {
      {"empty source", "", "", ""},
      {"no tag: copied unchanged", std::string("FORM\x90\x91\xC0\xFF\x2F", 9), std::string("FORM\x90\x91\xC0\xFF\x2F", 9), ""},
      {"tag after a partial match is missed", "IINFO\x93", "IINFO\x93", ""},
      {"INFINFO is missed too", "INFINFO\x93", "INFINFO\x93", ""},
      {"tag is case-sensitive", "info\x93", "info\x93", ""},
      {"duration byte taken as note off on the same slot", "INFO\x93\x3C\x40\x83\x10", "INFO\x98\x3C\x40\x88\x10", START},
      {"every channel-voice class keeps its class",
       "INFO\x83\x93\xA3\xB3\xD3\xE3", "INFO\x88\x98\xA8\xB8\xD8\xE8", START},
      {"rhythm and channel 13 keep their channels", "INFO\x99\x9C\x90", "INFO\x99\x9C\x98", START},
      {"MIDI 11 is allocated like any other", "INFO\x9A", "INFO\x98", START},
      {"nine channels: the ninth overflows to 10, again and again",
       "INFO\x90\x91\x92\x93\x94\x95\x96\x97\x98\x98", "INFO\x98\x97\x96\x95\x94\x93\x92\x91\x9A\x9A", START},
      {"exclusive start and end each print the notice; bytes between are examined",
       "INFO\xF0\x93\xF7", "INFO\xF0\x98\xF7", START + "System Exclusive event found\nSystem Exclusive event found\n"},
      {"other system bytes are copied", "INFO\xF1\xF6\xF8\xFE", "INFO\xF1\xF6\xF8\xFE", START},
      {"after End of Track bytes are copied until the next tag",
       std::string("INFO\x93\xFF\x2F\x00\x93INFO\x93", 13), std::string("INFO\x98\xFF\x2F\x00\x93INFO\x98", 13),
       START + end_of_track_line(free_slots + ";C:8=C:17;C:9=C:4;C:10=C:17") + START},
      {"source ends after a program change status", "INFO\xC3", "INFO\xC8", START},
      {"source ends after 0xFF", "INFO\xFF", "INFO\xFF", START},
      {"source ends inside a text event: the line stays open",
       "INFO\xFF\x01\x05" "ab", "INFO\xFF\x01\x05" "ab", START + "Meta Event: Text, length 5 -ab"},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.why);
    Converted result = convert(c.input);
    EXPECT_EQ(as_text(result.output), c.output);
    EXPECT_EQ(result.log, c.log);
    // Bytes outside sequences count too, so the total is the whole input length.
    EXPECT_EQ(conversion_stats.bytes_processed, c.input.size());
  }
}

// Channel 3 counts two, 93 and the duration byte 83; 99 makes three in total. The 90 and 91 before
// the tag and the 90 after End of Track count nowhere. lcu is 1 again because End of Track frees
// the slots.
TEST(StreamScanner, CountsEventsOnlyInsideSequences) {
  convert(std::string("\x90\x91INFO\x93\x3C\x40\x83\x10\x99\xFF\x2F\x00\x90", 16));
  EXPECT_EQ(conversion_stats.channel_events[3], 2);
  EXPECT_EQ(conversion_stats.channel_events[9], 1);
  EXPECT_EQ(conversion_stats.channel_events[0], 0);
  EXPECT_EQ(conversion_stats.total_events, 3);
  EXPECT_EQ(conversion_stats.nonavail_uses, 0);
  EXPECT_EQ(channel_slots.lcu, 1);
  EXPECT_FALSE(scan_state.in_sequence);
}

struct AllocationCase {
  const char* why;
  std::vector<int> channels;
  std::vector<int> outputs;
  int lcu;
  int nonavail;
};

// Slots go from output 8 down to 1, and lcu is one more than the number taken: 3, 3, 5, 3 gives 8,
// 8, 7, 8 and lcu 3. With eight taken, channel 10 overflows at each use, while channel 1 still
// finds its slot 8. nonavail counts uses, not channels, so using 10 twice gives 2.
TEST(ChannelAllocator, PacksChannelsFromEightDown) {
  const AllocationCase cases[] = {
      {"first channel 0 goes to 8 and is not available", {0}, {8}, 2, 1},
      {"9 and 12 pass through and take no slot", {9, 12, 9}, {9, 12, 9}, 1, 1},
      {"a repeated channel keeps its slot", {3, 3, 5, 3}, {8, 8, 7, 8}, 3, 0},
      {"MIDI 11 takes a slot", {10}, {8}, 2, 1},
      {"eight fill the slots, the ninth overflows each time",
       {1, 2, 3, 4, 5, 6, 7, 8, 10, 10, 1}, {8, 7, 6, 5, 4, 3, 2, 1, 10, 10, 8}, 9, 2},
  };
  for (const AllocationCase& c : cases) {
    SCOPED_TRACE(c.why);
    reset_conversion_state();
    std::vector<int> outputs;
    for (int ch : c.channels) outputs.push_back(map_channel(ch));
    EXPECT_EQ(outputs, c.outputs);
    EXPECT_EQ(channel_slots.lcu, c.lcu);
    EXPECT_EQ(conversion_stats.nonavail_uses, c.nonavail);
    EXPECT_EQ(conversion_stats.total_events, c.channels.size());
  }
}

// An overflowed channel is not remembered, so nothing ties 11 to the overflow channel once
// reset_slots has freed the slots.
TEST(ChannelAllocator, OverflowedChannelGetsASlotAfterReset) {
  reset_conversion_state();
  for (int ch = 1; ch <= 8; ++ch) map_channel(ch);
  EXPECT_EQ(map_channel(11), OVERFLOW_CHANNEL);
  reset_slots();
  EXPECT_EQ(map_channel(11), 8);
}

// The counters are 16 bits wide: 32768 uses read as -32768 in the signed channel counter, and
// 65536 bring all three back to 0.
TEST(ChannelAllocator, CountersWrapSilently) {
  reset_conversion_state();
  for (int i = 0; i < 32768; ++i) map_channel(0);
  EXPECT_EQ(conversion_stats.channel_events[0], -32768);
  for (int i = 0; i < 32768; ++i) map_channel(0);
  EXPECT_EQ(conversion_stats.channel_events[0], 0);
  EXPECT_EQ(conversion_stats.total_events, 0);
  EXPECT_EQ(conversion_stats.nonavail_uses, 0);
}

// Programs are stored from 0 and logged from 1: 7F is 127, (127 + 10) mod 128 is 9, and the log
// says 128 changed to 10. A program byte of 80 or more is copied and ends the sequence, so the FF
// in C2 FF does not begin a meta event.
TEST(ProgramChange, TranslatesThroughTheTable) {
  const ScanCase cases[] = {
      {"MIDI 1: new channel, N/A line, translated program", std::string("INFO\xC0\x00", 6), "INFO\xC8\x0A",
       START + "Uses N/A channel #1\nPatch change found: 1 changed to 11\n"},
      {"rhythm channel keeps its channel, no N/A line", "INFO\xC9\x05", "INFO\xC9\x0F",
       START + "Patch change found: 6 changed to 16\n"},
      {"MIDI 13 keeps its channel and is N/A", "INFO\xCC\x10", "INFO\xCC\x1A",
       START + "Uses N/A channel #13\nPatch change found: 17 changed to 27\n"},
      {"last table entry", "INFO\xC3\x7F", "INFO\xC8\x09", START + "Patch change found: 128 changed to 10\n"},
      {"nonallowed program ends the sequence; what follows is copied",
       "INFO\xC2\x90\x93\xC3\x01", "INFO\xC8\x90\x93\xC3\x01", START + "Nonallowed PC\n"},
      {"a nonallowed program byte is not taken as a status byte",
       "INFO\xC2\xFFINFO\x93", "INFO\xC8\xFFINFO\x98", START + "Nonallowed PC\n" + START},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.why);
    Converted result = convert(c.input);
    EXPECT_EQ(as_text(result.output), c.output);
    EXPECT_EQ(result.log, c.log);
  }
}

// The status byte C2 is counted before its program byte is judged, hence one event on channel 2
// although the slot is free again.
TEST(ProgramChange, NonallowedProgramFreesTheSlotAtOnce) {
  convert("INFO\xC2\x90");
  EXPECT_EQ(channel_slots.lcu, 1);
  EXPECT_EQ(channel_slots.slot[8], SLOT_FREE);
  EXPECT_FALSE(scan_state.in_sequence);
  EXPECT_EQ(conversion_stats.channel_events[2], 1);
}

TEST(MetaEvents, CopiedWholeAndLogged) {
  // The length is one byte, not a variable-length quantity: 0x80 means 128 data bytes, copied
  // although each is 93. The 93 after them is an event again and becomes 98, which shows where the
  // data ended.
  std::string long_event = std::string("INFO\xFF\x7F\x80", 7) + std::string(128, '\x93') + "\x93";
  // The End of Track line is written before the slots are freed, so it still shows the channels of
  // the sequence it closes.
  const ScanCase cases[] = {
      {"End of Track after two channels lists the slots",
       std::string("INFO\x93\x90\xFF\x2F\x00", 9), std::string("INFO\x98\x97\xFF\x2F\x00", 9),
       START + end_of_track_line(";C:1=C:17;C:2=C:17;C:3=C:17;C:4=C:17;C:5=C:17;C:6=C:17;C:7=C:17;C:8=C:1"
                                 ";C:9=C:4;C:10=C:17")},
      {"tempo data is not rewritten", "INFO\xFF\x51\x03\x07\xA1\x20", "INFO\xFF\x51\x03\x07\xA1\x20",
       START + "Meta Event: Tempo Change, length 3 -\n"},
      {"text shows 0x20 to 0x7F only", "INFO\xFF\x01\x06\x1F" "A\x7F\x80" "B ", "INFO\xFF\x01\x06\x1F" "A\x7F\x80" "B ",
       START + "Meta Event: Text, length 6 -A\x7F" "B \n"},
      {"track name is text", "INFO\xFF\x03\x02Hi", "INFO\xFF\x03\x02Hi", START + "Meta Event: Track Name, length 2 -Hi\n"},
      {"cue point is not text", "INFO\xFF\x07\x02Hi", "INFO\xFF\x07\x02Hi", START + "Meta Event: Cue point, length 2 -\n"},
      {"unknown type", std::string("INFO\xFF\x33\x00", 7), std::string("INFO\xFF\x33\x00", 7),
       START + "Meta Event: Unknown, length 0 -\n"},
      {"a length of 0x80 or more is taken at its value", long_event,
       long_event.substr(0, long_event.size() - 1) + "\x98", START + "Meta Event: Sequencer Specific, length 128 -\n"},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.why);
    Converted result = convert(c.input);
    EXPECT_EQ(as_text(result.output), c.output);
    EXPECT_EQ(result.log, c.log);
  }
}

// The slots start afresh, so 95 gets output 8 just as 93 did, but the counters run on: two events
// over both sequences.
TEST(MetaEvents, EndOfTrackStartsTheNextSequenceAfresh) {
  Converted result = convert(std::string("INFO\x93\xFF\x2F\x00INFO\x95", 13));
  EXPECT_EQ(as_text(result.output), std::string("INFO\x98\xFF\x2F\x00INFO\x98", 13));
  EXPECT_EQ(channel_slots.lcu, 2);
  EXPECT_EQ(conversion_stats.total_events, 2);
}

// The A1 in the tempo data would count as an event if it were scanned. The ten bytes are four of
// the tag and six of the event.
TEST(MetaEvents, DataBytesAreNotCounted) {
  convert("INFO\xFF\x51\x03\x07\xA1\x20");
  EXPECT_EQ(conversion_stats.total_events, 0);
  EXPECT_EQ(conversion_stats.bytes_processed, 10u);
}

}  // namespace
