// The structured converter (--parse-xmi) on small hand-made XMI files: only
// the channel of real status bytes and real program bytes change.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "byte_stream.h"
#include "console.h"
#include "conversion_state.h"
#include "foreign_bytes.h"
#include "message.h"
#include "reference_events.h"
#include "structured_convert.h"
#include "xmi_build.h"
#include "xmi_events.h"

namespace {

struct Converted {
  Bytes output;
  std::string log;
};

// Entry p maps to (p + 10) mod 128, so a translated program is visible.
// Blocks of four bytes or fewer put their ends everywhere, and every
// sequence longer than 64 bytes is read in pieces after a first read for
// its plan; blocks of 64 KiB hold them whole.
Converted convert(const Bytes& input, size_t block = BLOCK_SIZE) {
  reset_conversion_state();
  for (int p = 0; p < PATCH_COUNT; ++p) patch_table.entry[p] = static_cast<uint8_t>((p + 10) % 128);
  Converted result;
  console_capture(&result.log);
  ByteSource source = source_from_memory(input.data(), input.size(), block);
  ByteSink sink = sink_to_memory(&result.output);
  convert_structured(source, sink);
  flush_sink(sink);
  console_capture(nullptr);
  return result;
}

const std::string START = "Start of XMI data found\n";

// The End-of-Track line with the given slots taken: {slot, source channel}.
std::string end_of_track(std::initializer_list<std::pair<int, int>> taken) {
  int slots[10];
  for (int& slot : slots) slot = 16;
  for (const auto& t : taken) slots[t.first] = t.second;
  std::string line = "Meta Event: End of Track, length ";
  for (int i = 0; i < 10; ++i) line += ";C:" + std::to_string(i + 1) + "=C:" + std::to_string(slots[i] + 1);
  return line + "0 -\n";
}

std::string not_parsed(size_t offset, const std::string& reason, const std::string& chunk = "EVNT") {
  return wrapped("XMI data at offset " + std::to_string(offset) + " does not parse (" + reason + "): the rest of its " +
                 chunk + " chunk is copied unchanged.\n");
}

const std::string NOTE = "\x93\x3C\x40\x10";        // note on, MIDI 4, one-byte duration
const std::string MOVED_NOTE = "\x98\x3C\x40\x10";  // ...on MIDI 9
const std::string END = std::string("\xFF\x2F\x00", 3);

struct XmiCase {
  const char* why;
  Bytes input;
  Bytes output;
  std::string log;
};

TEST(StructuredConversion, RewritesOnlyRealEvents) {
  const Bytes around = raw("\x90\xC3\xFF\x2F INFO\x93 ");  // looks like events, is none
  const Bytes cut_note = form_xmid(evnt("\x93\x3C"));
  const Bytes lying_meta = form_xmid(evnt(NOTE +
                                          "\xFF\x01\x7F"
                                          "ab\x93\x3C\x40\x10" +
                                          END));
  const Bytes bad_id =
      xdir(2) + cat_xmid(form_xmid(evnt(NOTE + END)) + raw(binary("\x01\x02\x03\x04\x00\x00\x00\x02\x93\x10")));
  const Bytes after_bad_id = form_xmid(evnt(NOTE + END));
  const XmiCase cases[] = {
      {"a FORM XMID standing alone", form_xmid(evnt("\xC3\x05" + NOTE + END)),
       form_xmid(evnt("\xC8\x0F" + MOVED_NOTE + END)),
       START + "Patch change found: 6 changed to 16\n" + end_of_track({{8, 3}})},
      {"bytes around the file are copied, however they look", around + form_xmid(evnt(NOTE + END)) + around,
       around + form_xmid(evnt(MOVED_NOTE + END)) + around, START + end_of_track({{8, 3}})},
      {"every sequence of a CAT, each with fresh slots",
       xdir(2) + cat_xmid(form_xmid(evnt(NOTE + "\x90\x30\x40\x10" + END)) + form_xmid(evnt("\x90\x30\x40\x10" + END))),
       xdir(2) +
           cat_xmid(form_xmid(evnt(MOVED_NOTE + "\x97\x30\x40\x10" + END)) + form_xmid(evnt("\x98\x30\x40\x10" + END))),
       START + end_of_track({{8, 3}, {7, 0}}) + START + end_of_track({{8, 0}})},
      {"odd chunks keep their pad byte, and other chunks their bytes",
       form_xmid(chunk("TIMB", raw("\x93\xC3\xFF")) + chunk("RBRN", raw("\x90\x90")) + evnt(NOTE + END)),
       form_xmid(chunk("TIMB", raw("\x93\xC3\xFF")) + chunk("RBRN", raw("\x90\x90")) + evnt(MOVED_NOTE + END)),
       START + end_of_track({{8, 3}})},
      {"durations of one to four bytes are left as they are",
       form_xmid(evnt(NOTE +
                      binary("\x93\x3C\x40\x83\x10"
                             "\x93\x3C\x40\x81\x80\x00"
                             "\x93\x3C\x40\x8F\xFF\xFF\x7F") +
                      END)),
       form_xmid(evnt(MOVED_NOTE +
                      binary("\x98\x3C\x40\x83\x10"
                             "\x98\x3C\x40\x81\x80\x00"
                             "\x98\x3C\x40\x8F\xFF\xFF\x7F") +
                      END)),
       START + end_of_track({{8, 3}})},
      {"long meta and exclusive events are read by their lengths",
       form_xmid(evnt("\xFF\x01\x81\x04" + std::string(132, 'x') + binary("\xF0\x81\x00") + std::string(128, '\x93') +
                      NOTE + END)),
       form_xmid(evnt("\xFF\x01\x81\x04" + std::string(132, 'x') + binary("\xF0\x81\x00") + std::string(128, '\x93') +
                      MOVED_NOTE + END)),
       START + "Meta Event: Text, length 132 -" + std::string(132, 'x') + "\nSystem Exclusive event found\n" +
           end_of_track({{8, 3}})},
      {"what follows End of Track in its chunk is copied", form_xmid(evnt(END + NOTE + "\xC3\x05")),
       form_xmid(evnt(END + NOTE + "\xC3\x05")), START + end_of_track({})},
      {"an EVNT that runs past its FORM by a byte (real files do) is read by its own length",
       raw(binary("FORM\x00\x00\x00\x0F"
                  "XMIDEVNT\x00\x00\x00\x07")) +
           raw(NOTE + END) + form_xmid(evnt("\x91\x30\x40\x10" + END)),
       raw(binary("FORM\x00\x00\x00\x0F"
                  "XMIDEVNT\x00\x00\x00\x07")) +
           raw(MOVED_NOTE + END) + form_xmid(evnt("\x98\x30\x40\x10" + END)),
       START + end_of_track({{8, 3}}) + START + end_of_track({{8, 1}})},
      {"an EVNT that the end of the file cuts is converted as far as its events go",
       raw(binary("FORM\x00\x00\x00\x20XMIDEVNT\x00\x00\x00\x18") + NOTE + "\x93\x3C"),
       raw(binary("FORM\x00\x00\x00\x20XMIDEVNT\x00\x00\x00\x18") + MOVED_NOTE + "\x93\x3C"),
       START + not_parsed(24, "an event cut off by the end of the file")},
      {"a meta length that runs past its chunk: the events before it count", lying_meta,
       form_xmid(evnt(MOVED_NOTE +
                      "\xFF\x01\x7F"
                      "ab\x93\x3C\x40\x10" +
                      END)),
       START + not_parsed(24, "an event length that runs past its EVNT chunk")},
      {"a data byte of 0x80 or more", form_xmid(evnt("\x93\x3C\x93\x40\x10" + END)),
       form_xmid(evnt("\x93\x3C\x93\x40\x10" + END)), START + not_parsed(20, "a data byte of 0x80 or more")},
      {"a duration longer than four bytes", form_xmid(evnt(binary("\x93\x3C\x40\x81\x81\x81\x81\x00") + END)),
       form_xmid(evnt(binary("\x93\x3C\x40\x81\x81\x81\x81\x00") + END)),
       START + not_parsed(20, "a number longer than four bytes")},
      {"a status byte that starts no event", form_xmid(evnt(NOTE + "\xF4" + NOTE + END)),
       form_xmid(evnt(MOVED_NOTE + "\xF4" + NOTE + END)), START + not_parsed(24, "a status byte that starts no event")},
      {"an event cut off by the end of its chunk", cut_note, cut_note,
       START + not_parsed(20, "an event cut off by the end of its EVNT chunk")},
      {"a chunk id that is no id: the rest of the CAT is left, the next file is read", bad_id + after_bad_id,
       xdir(2) + cat_xmid(form_xmid(evnt(MOVED_NOTE + END)) + raw(binary("\x01\x02\x03\x04\x00\x00\x00\x02\x93\x10"))) +
           form_xmid(evnt(MOVED_NOTE + END)),
       START + end_of_track({{8, 3}}) + not_parsed(bad_id.size() - 10, "a chunk id that is no id", "CAT ") + START +
           end_of_track({{8, 3}})},
      {"a FORM of another type is no XMI, but an XMI file inside it is found",
       chunk("FORM", raw("AIFF") + raw(NOTE) + form_xmid(evnt(NOTE + END))),
       chunk("FORM", raw("AIFF") + raw(NOTE) + form_xmid(evnt(MOVED_NOTE + END))), START + end_of_track({{8, 3}})},
  };
  for (const XmiCase& c : cases) {
    SCOPED_TRACE(c.why);
    Converted result = convert(c.input);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.log, c.log);
    EXPECT_EQ(conversion_stats.bytes_processed, c.input.size());
    // Block boundaries anywhere, and sequences read in pieces, give the
    // same result.
    for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{7}, size_t{16}, size_t{17}}) {
      Converted blocks = convert(c.input, block);
      EXPECT_EQ(blocks.output, c.output) << "blocks of " << block;
      EXPECT_EQ(blocks.log, c.log) << "blocks of " << block;
    }
  }
}

#ifndef _WIN32
// The readers judge every chunk's length by the file's: a stream whose
// length the system will not say (one without a descriptor here) is a
// read error, and nothing of it is converted.
TEST(StructuredConversion, SourceOfUnknownLengthIsNotRead) {
  Bytes archive = xdir(1) + cat_xmid(form_xmid(evnt(NOTE + END)));
  std::FILE* unknown_length = fmemopen(archive.data(), archive.size(), "rb");
  ASSERT_NE(unknown_length, nullptr);
  std::vector<uint8_t> output;
  ByteSource source = source_from_file(unknown_length, 7);
  ByteSink sink = sink_to_memory(&output);
  convert_structured(source, sink);
  std::fclose(unknown_length);
  EXPECT_NE(source.read_error, 0);
  EXPECT_TRUE(output.empty());
}
#endif

TEST(StructuredConversion, CountsRealEventsOnly) {
  Converted result = convert(raw("\x93\x93") + form_xmid(evnt("\xC0\x05\x99\x24\x40\x10\xB3\x07\x40" + NOTE + END)));
  EXPECT_EQ(conversion_stats.channel_events[0], 1);
  EXPECT_EQ(conversion_stats.channel_events[3], 2);
  EXPECT_EQ(conversion_stats.channel_events[9], 1);
  EXPECT_EQ(conversion_stats.total_events, 4);
  EXPECT_EQ(conversion_stats.nonavail_uses, 1);
  EXPECT_EQ(channel_slots.lcu, 1);  // End of Track freed the slots
}

// A file cut anywhere: the tunes before the cut as the whole file's
// conversion has them; the tune that the cut falls in converted as far as
// its events go, by the plan of what is there; nothing that no conversion
// writes is changed.
TEST(StructuredConversion, EveryTruncationConvertsWhatIsWhole) {
  const Bytes whole =
      xdir(2) + cat_xmid(form_xmid(chunk("TIMB", raw(binary("\x01\x00\x05\x00"))) +
                                   evnt("\xC3\x05\xFF\x01\x02hi" + NOTE + "\x93\x3C\x40\x83\x10" + END)) +
                         form_xmid(evnt("\xB1\x07\x40" + NOTE + END)));
  const Bytes full = convert(whole).output;
  const std::string text(whole.begin(), whole.end());
  for (size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    Converted result = convert(cut);
    ASSERT_EQ(result.output.size(), length);
    const size_t last_tune = text.rfind("EVNT", length >= 4 ? length - 4 : 0);
    const size_t cut_tune = last_tune == std::string::npos || last_tune + 8 > length ? length : last_tune + 8;
    for (size_t i = 0; i < cut_tune; ++i) {
      ASSERT_TRUE(result.output[i] == cut[i] || result.output[i] == full[i]) << "at " << i;
    }
    Bytes before = {0, 0};
    before.insert(before.end(), cut.begin(), cut.end());
    bool differs = false;
    EXPECT_EQ(first_foreign(before.data() + 2, result.output.data(), length, differs), length);
  }
}

// Long runs of events, for the fast way over whole events: notes with
// durations of one to four bytes, controllers, bends, pressure, programs,
// intervals, meta events and texts; some with a byte broken.
Bytes random_music(std::mt19937& random, bool broken) {
  std::uniform_int_distribution<int> value(0, 127), roll(0, 99), channel(0, 15);
  std::string events;
  for (int i = 0; i < 3000; ++i) {
    int r = roll(random);
    int ch = channel(random);
    auto data = [&] { return static_cast<char>(value(random)); };
    if (r < 45) {
      events += {static_cast<char>(0x90 + ch), data(), data()};
      int continuation = roll(random) % 4;
      for (int k = 0; k < continuation; ++k) events += static_cast<char>(0x80 | value(random));
      events += data();
    } else if (r < 60) {
      events += {static_cast<char>(0xB0 + ch), data(), data()};
    } else if (r < 67) {
      events += {static_cast<char>(0xE0 + ch), data(), data()};
    } else if (r < 72) {
      events += {static_cast<char>((roll(random) < 50 ? 0xA0 : 0x80) + ch), data(), data()};
    } else if (r < 76) {
      events += {static_cast<char>((roll(random) < 50 ? 0xC0 : 0xD0) + ch), data()};
    } else if (r < 78) {
      events += binary("\xFF\x51\x03\x07\xA1\x20");
    } else if (r < 80) {
      // A text, at times longer than a one-byte length holds, with bytes
      // that the log does not show.
      const size_t length = static_cast<size_t>(roll(random)) * (roll(random) < 20 ? 5 : 1);
      events += std::string("\xFF\x01", 2);
      if (length > 127) events += static_cast<char>(0x80 | (length >> 7));
      events += static_cast<char>(length & 0x7F);
      for (size_t k = 0; k < length; ++k) events += static_cast<char>(roll(random) < 90 ? 'a' + k % 26 : 0x85);
    } else {
      for (int k = roll(random) % 3; k >= 0; --k) events += data();
    }
    if (broken && roll(random) == 0) events[events.size() - 1 - static_cast<size_t>(roll(random) % 3)] ^= '\x80';
  }
  return form_xmid(evnt(events + END));
}

void expect_read_as_reference(const Bytes& data, size_t piece) { EXPECT_EQ(read_difference(data, piece), ""); }

// The data of one EVNT chunk of random_music's.
Bytes events_of(const Bytes& file) {
  const std::vector<Chunk> chunks = evnt_chunks(file);
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(chunks.at(0).start),
               file.begin() + static_cast<std::ptrdiff_t>(chunks.at(0).end));
}

TEST(ReaderOfEvents, MatchesTheReferenceOnRandomMusic) {
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const Bytes data = events_of(random_music(random, round % 2 == 1));
    for (size_t piece : {size_t{1} << 30, size_t{64}, size_t{100}, size_t{16}}) {
      SCOPED_TRACE(piece);
      expect_read_as_reference(data, piece);
    }
  }
}

TEST(ReaderOfEvents, MatchesWhereverALongNoteStands) {
  // A note whose duration runs to four and to five bytes, after every count
  // of intervals: wherever it stands in a window of 64 bytes.
  for (const std::string& duration : {std::string("\x81\x82\x83\x04"), std::string("\x81\x82\x83\x84\x05")}) {
    for (size_t intervals = 0; intervals < 140; ++intervals) {
      SCOPED_TRACE(std::to_string(duration.size()) + " " + std::to_string(intervals));
      const Bytes data = raw(std::string(intervals, '\x01') + "\x93\x3C\x40" + duration + NOTE + NOTE + END);
      expect_read_as_reference(data, size_t{1} << 30);
    }
  }
}

TEST(StructuredConversion, HeldOrReadInPiecesAlike) {
  // A sequence is held whole for its plan where it is short enough, else
  // read in pieces after a first read for it: the same parts and the same
  // tune either way. The middle one addresses an MT-32, which only its
  // last event tells.
  std::mt19937 random(5);
  std::string events;
  for (int i = 0; i < 400; ++i) events += {static_cast<char>(0x90 + i % 12), 0x3C, 0x40, 0x10};
  const Bytes mt32_tune = form_xmid(evnt(events + "\xF0\x05\x41\x10\x16\x12\x00" + END));
  const Bytes input = random_music(random, false) + mt32_tune + random_music(random, true);
  const Converted held = convert(input);
  EXPECT_NE(held.log.find("addresses an MT-32 already"), std::string::npos);
  for (size_t block : {size_t{7}, size_t{100}, size_t{4096}}) {
    const Converted pieces = convert(input, block);
    ASSERT_EQ(held.output, pieces.output) << "blocks of " << block;
    ASSERT_EQ(held.log, pieces.log) << "blocks of " << block;
  }
  // Its first exclusive message across the end of the bytes first read,
  // wherever that end falls in it.
  const Bytes opens_with_mt32 = form_xmid(evnt("\xF0\x05\x41\x10\x16\x12\x00" + events + END));
  for (size_t before = 0; before < 100; ++before) {
    SCOPED_TRACE(before);
    const Bytes late = Bytes(before, 0) + opens_with_mt32;
    const Converted whole = convert(late);
    EXPECT_NE(whole.log.find("addresses an MT-32 already"), std::string::npos);
    const Converted pieces = convert(late, 100);
    ASSERT_EQ(whole.output, pieces.output);
    ASSERT_EQ(whole.log, pieces.log);
  }
}

}  // namespace
