#include "structured_convert.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "channel_allocator.h"
#include "console.h"
#include "conversion_state.h"
#include "event_log.h"
#include "meta_names.h"
#include "midi_bytes.h"
#include "mt32_sound.h"
#include "sequence_survey.h"
#include "work_ahead.h"
#include "xmi_reader.h"

namespace {

bool fast_reader = true;

// The conversion is two steps over each block: the reader parses it into
// findings, then the rewrite applies them to the bytes in order. Where the
// source reads ahead the first step runs on its reading thread: on 256 MiB
// of packed real music a thread of its own for it took a run from 1.90 to
// 1.51 times the safe copy (medians of 9), with the reads and writes on
// threads in both.

// One thing the reader found in a block: a batch of whole events, or a
// byte it stepped that brought notices (a run of text bytes is one).
struct Finding {
  uint32_t at;        // in the block: where the batch starts, or the byte
  uint8_t notices;    // 0: a batch
  uint8_t status;     // meta and exclusive events: their status byte
  uint8_t meta_type;  // NOTICE_META_START: the meta event's type;
                      // NOTICE_SEQUENCE_START: 1 for a tune that addresses an MT-32
  uint32_t count;     // a batch: its events; a text run: its bytes;
                      // NOTICE_META_START: how far back from `at` the event starts
  uint32_t value;     // a batch: its first offset in Found::events;
                      // NOTICE_EVENT: how far back from `at` the event starts;
                      // NOTICE_META_START: the event's length;
                      // NOTICE_SEQUENCE_START: the channels that take parts
};

struct Unparsed {
  uint64_t offset;
  const char* reason;
  uint32_t chunk;
};

struct Found {
  std::vector<Finding> findings;
  std::vector<uint32_t> events;  // offsets from their batch's `at`; the first events_used count
  size_t events_used = 0;
  std::vector<Unparsed> unparsed;  // one for each NOTICE_NOT_PARSED, in order
  uint64_t pending = UINT64_MAX;   // the channel event begun and not ended after the block
  void clear() {
    findings.clear();
    events_used = 0;
    unparsed.clear();
  }
};

// A sequence's plan, counted from its events as the reader meets them,
// where its EVNT chunk ends within reach: within the bytes being parsed,
// or within those that the caller brings into its block. It needs no
// second read then.
struct OpenPlan {
  Found* found = nullptr;  // where its NOTICE_SEQUENCE_START finding is; null: no plan open
  size_t finding = 0;
  uint64_t start = 0, end = 0;  // the sequence's data in the input
  SequenceCount count;
  bool open() const { return found != nullptr; }
};

void note(Found& found, uint8_t notices, size_t at, const XmiReader& reader) {
  if (notices == NOTICE_TEXT && !found.findings.empty()) {
    Finding& last = found.findings.back();
    if (last.notices == NOTICE_TEXT && last.at + last.count == at) {
      ++last.count;
      return;
    }
  }
  Finding finding = {static_cast<uint32_t>(at), notices, reader.status, reader.meta_type, 1, 0};
  if (notices & NOTICE_EVENT) finding.value = static_cast<uint32_t>(reader.offset - 1 - reader.event_offset);
  if (notices & NOTICE_META_START) {
    finding.value = reader.meta_length;
    finding.count = static_cast<uint32_t>(reader.offset - 1 - reader.event_offset);
  }
  if (notices & NOTICE_NOT_PARSED) {
    found.unparsed.push_back({reader.not_parsed_offset, reader.not_parsed_reason, reader.not_parsed_chunk});
  }
  found.findings.push_back(finding);
}

void set_plan(Finding& start, const SequencePlan& plan) {
  start.value = plan.part_channels;
  start.meta_type = plan.mt32_tune ? 1 : 0;
}

// A sequence starts at the finding just noted, its data from the reader's
// next byte to the end of its chunk. Its plan is counted as the reader goes
// where that end lies within `reach`; else `source` is read once more for
// it now. Counting as the reader goes took --parse-xmi in memory from 32.8
// to 28.3 instructions a byte on packed real music, where 138 of 153
// sequences (6.6 KB long) end within the 64 KiB block they start in; the
// other 15 hold a third of its bytes, which reach takes as well.
void open_plan(OpenPlan& plan, Found& found, const XmiReader& reader, uint64_t reach, const ByteSource& source) {
  if (reader.chunk_end <= reach) {
    plan = OpenPlan{&found, found.findings.size() - 1, reader.offset, reader.chunk_end, {}};
  } else {
    set_plan(found.findings.back(), survey_sequence(source, reader.offset, reader.chunk_end));
  }
}

void close_plan(OpenPlan& plan, const SequencePlan& counted) {
  set_plan(plan.found->findings[plan.finding], counted);
  plan = OpenPlan{};
}

// A plan left open where the input ended first (which the chunk's end
// should not let happen) is read for as ever.
void read_for_plan(OpenPlan& plan, const ByteSource& source) {
  if (plan.open()) close_plan(plan, survey_sequence(source, plan.start, plan.end));
}

// What a stepped byte at data[at] adds to the open plan, and the plan at
// its sequence's end.
void count_step(OpenPlan& plan, uint8_t notices, const XmiReader& reader, const uint8_t* data, size_t at) {
  if (notices & NOTICE_EVENT) count_note(plan.count, reader.status);
  if ((notices & NOTICE_META_START) && reader.status != META_EVENT) {
    count_exclusive(plan.count, data + at + 1, reader.meta_length);  // its data follows its length at once
  }
  if (notices & NOTICE_SEQUENCE_END) close_plan(plan, plan_of(plan.count));
}

// The first step, over the input at `data` from `from` to `length`, or as
// far as the first batch that takes the events found to `enough`; a plan
// open goes on to its end or to `length`, where the caller reads for it
// (read_for_plan). Returns how far it went: early, just after its header,
// for a sequence that ends past `length` but within `reach`, whose bytes
// the caller brings before it goes on (the plan's count may look at the
// bytes after an event).
size_t parse_block(XmiReader& reader, const uint8_t* data, size_t from, size_t length, Found& found, OpenPlan& plan,
                   const ByteSource& source, uint64_t reach, size_t enough = SIZE_MAX) {
  const uint64_t parsed_end = reader.offset + (length - from);
  size_t i = from;
  while (i < length && (found.events_used < enough || plan.open())) {
    // The offsets go straight to the end of the list.
    if (found.events.size() < found.events_used + XMI_BATCH) found.events.resize(found.events_used + XMI_BATCH);
    size_t count = 0;
    const bool text = xmi_in_text(reader);
    uint32_t* events = found.events.data() + found.events_used;
    size_t passed = fast_reader ? xmi_advance_into(reader, data + i, length - i, events, count) : 0;
    if (text && passed > 0) {
      found.findings.push_back({static_cast<uint32_t>(i), NOTICE_TEXT, META_EVENT, 0, static_cast<uint32_t>(passed), 0});
    }
    // Chunk headers are stepped a byte at a time and bring no events.
    if (count != 0) {
      found.findings.push_back({static_cast<uint32_t>(i), 0, 0, 0, static_cast<uint32_t>(count),
                                static_cast<uint32_t>(found.events_used)});
      found.events_used += count;
      if (plan.open()) {
        for (size_t k = 0; k < count; ++k) count_note(plan.count, data[i + events[k]]);
      }
    }
    i += passed;
    if (i == length || count == XMI_BATCH) continue;
    XmiStep step = xmi_step(reader, data[i]);
    if (step.notices != 0) {
      note(found, step.notices, i, reader);
      if (step.notices & NOTICE_SEQUENCE_START) {
        open_plan(plan, found, reader, reach, source);
        if (plan.open() && plan.end > parsed_end) {
          found.pending = xmi_pending_event(reader);
          return i + 1;
        }
      }
      if (plan.open()) count_step(plan, step.notices, reader, data, i);
    }
    ++i;
  }
  found.pending = xmi_pending_event(reader);
  return i;
}

// ... and at the input's end, what its end brings.
void parse_end(XmiReader& reader, Found& found) {
  uint8_t notices = xmi_finish(reader);
  if (notices != 0) note(found, notices, 0, reader);
  found.pending = UINT64_MAX;
}

// The second step works in the sink's block: the bytes are copied into it
// (or read straight into it), changed in place, and written out once it is
// full. An event's status byte is rewritten only once the whole event has
// parsed, so the bytes from a pending one move to the block's front
// instead. Converting in place took --parse-xmi on the packed samples from
// 24.7 to 23.4 instructions a byte, against a buffer of its own.
// The status byte that each channel event of a known channel goes out
// with while the slots stay as they are, but program changes; 0 for the
// rest, which takes the way below (a channel's first event, a program
// change) or is a meta event. `rules`: the sound rules concern the event.
struct Rewrites {
  int8_t output_of[16];  // the answers the table was made from
  bool rules_on;         // and whether the sound rules applied then
  uint8_t status[256];
  bool rules[256];
};

struct Rewrite {
  ByteSink& sink;
  uint64_t start;  // offset of sink.block[0]
  LogLine line;    // a meta event's, which may span blocks
  TuneSound tune;  // the sequence's, as the sound rules hear it
  bool mirror_pan;
  ChannelAnswers answers;
  Rewrites rewrites;
};

constexpr size_t MIN_BLOCK = 64;  // room for the longest pending event and more

// Where a whole channel event at `status` ends: a note's behind its
// duration, whose last byte (of four at the most) has the high bit clear.
inline uint64_t end_of(const uint8_t* status, uint64_t at) {
  if (status_class(*status) != 0x90) return at + 1u + static_cast<unsigned>(data_bytes_of(*status));
  size_t length = 4;
  while (status[length - 1] >= 0x80) ++length;
  return at + length;
}

// The event's bytes are untouched until here, whichever way it was read.
// `at` is its offset. Returns the channel it goes out on.
int rewrite_event(Rewrite& rewrite, uint8_t* status, uint64_t at) {
  uint8_t original = *status;
  int ch = status_channel(original);
  int output = map_channel(ch);
  *status = static_cast<uint8_t>(status_class(original) + output);
  apply_sound(rewrite.tune, original, status + 1, output, at, end_of(status, at));
  if (status_class(original) != PROGRAM_CHANGE) return output;
  log_if_unplayed(ch);
  uint8_t program = status[1];  // the program byte follows its status byte
  uint8_t replacement = patch_table.entry[program];
  status[1] = replacement;
  log_patch_change(program, replacement);
  return output;
}

void set_channel(Rewrites& rewrites, int ch, int output) {
  rewrites.output_of[ch] = static_cast<int8_t>(output);
  for (int kind : {0x80, 0x90, 0xA0, 0xB0, 0xD0, 0xE0}) {
    const uint8_t status = static_cast<uint8_t>(kind + ch);
    rewrites.status[status] = output >= 0 ? static_cast<uint8_t>(kind + output) : 0;
    rewrites.rules[status] = rewrites.rules_on && sound_rules_concern(status);
  }
}

// A batch of whole events at `data`, the first byte of which is at offset
// `base`: a channel whose answer is known only counts (and goes through
// the sound rules where they concern it), the rest takes the way above.
// Against map_channel for each event, the table of new status bytes took
// --parse-xmi on the packed samples from 21.4 to about 15 instructions a
// byte.
void rewrite_events(Rewrite& rewrite, uint8_t* data, uint64_t base, const uint32_t* at, size_t count) {
  Rewrites& rewrites = rewrite.rewrites;
  refresh_answers(rewrite.answers);
  if (std::memcmp(rewrites.output_of, rewrite.answers.output_of, sizeof rewrites.output_of) != 0 ||
      rewrites.rules_on != rewrite.tune.rules) {
    rewrites.rules_on = rewrite.tune.rules;
    for (int ch = 0; ch < 16; ++ch) set_channel(rewrites, ch, rewrite.answers.output_of[ch]);
  }
  TuneSound& tune = rewrite.tune;
  uint32_t counts[16] = {};
  for (size_t k = 0; k < count; ++k) {
    uint8_t* status = data + at[k];
    const uint8_t original = *status;
    const uint8_t rewritten = rewrites.status[original];
    if (rewritten != 0) {
      *status = rewritten;
      ++counts[status_channel(original)];
      if (rewrites.rules[original]) {
        const uint64_t start = base + at[k];
        if (status_class(original) == PITCH_BEND) {
          // Bends inline, and their end only where a group goes on: took
          // --parse-xmi in memory from 34.0 to 32.8 instructions a byte.
          bend_sound(tune, status_channel(original), status + 1, status_channel(rewritten));
          pass_event(tune, start, start + 3);
        } else {
          apply_sound(tune, original, status + 1, status_channel(rewritten), start, end_of(status, start));
        }
      } else if (tune.group_end != NO_GROUP) {
        // Only where rhythm notes of one tick may go on.
        pass_event(tune, base + at[k], end_of(status, base + at[k]));
      }
    } else if (original == META_EVENT) {
      // FF, type, a one-byte length, data: logged as the reader's notices
      // would have it logged.
      log_whole_meta_event(status[1], status[2], status + 3);
      pass_event(tune, base + at[k], base + at[k] + 3 + status[2]);
    } else {
      // A channel's first event takes a slot, which is its answer from then
      // on; a program change is logged; the sound rules see their events.
      set_channel(rewrites, status_channel(original), rewrite_event(rewrite, status, base + at[k]));
    }
  }
  uint32_t counted = 0;
  for (int ch = 0; ch < 16; ++ch) counted |= (counts[ch] != 0 ? 1u : 0u) << ch;
  count_channel_events(counts, counted);
}

void log_not_parsed(const Unparsed& unparsed) {
  char chunk[5];
  chunk_name(unparsed.chunk, chunk);
  console_print("XMI data at offset %s does not parse (%s): the rest of its %s chunk is copied unchanged.\n",
                std::to_string(unparsed.offset).c_str(), unparsed.reason, chunk);
}

// `data` is the block's first byte, at offset `base`.
void handle(Rewrite& rewrite, uint8_t* data, uint64_t base, const Finding& finding, const Unparsed*& unparsed) {
  const uint8_t notices = finding.notices;
  LogLine& line = rewrite.line;
  if (notices & NOTICE_SEQUENCE_START) {
    log_sequence_start();
    reset_slots();
    channel_slots.part_channels = static_cast<uint16_t>(finding.value);
    const bool mt32_tune = finding.meta_type != 0;
    start_tune_sound(rewrite.tune, mt32_tune, rewrite.mirror_pan);
    if (mt32_tune) {
      console_print("This sequence addresses an MT-32 already: its drums, pitch bends and pans stay as they are.\n");
    }
  }
  if (notices & NOTICE_EVENT) rewrite_event(rewrite, data + finding.at - finding.value, base + finding.at - finding.value);
  if (notices & NOTICE_META_START) {
    pass_event(rewrite.tune, base + finding.at - finding.count, base + finding.at + 1);
    if (finding.status == META_EVENT) {
      start_meta_line(line, finding.meta_type);
      if (finding.meta_type == END_OF_TRACK) reset_slots();
      add_meta_length(line, finding.value);
    } else {
      log_exclusive_event();
    }
  }
  if (notices & NOTICE_TEXT) {
    for (uint32_t k = 0; k < finding.count; ++k) {
      const uint8_t byte = data[finding.at + k];
      if (is_shown_character(byte)) line.add_char(static_cast<char>(byte));
    }
  }
  if (notices & NOTICE_META_END) {
    // The event goes on to here: its data follows its length at once.
    if (rewrite.tune.group_end != NO_GROUP) rewrite.tune.group_end = base + finding.at + 1;
    if (finding.status == META_EVENT) {
      line.add_char('\n');
      line.print();
    }
  }
  if (notices & NOTICE_NOT_PARSED) {
    rewrite.tune.group_end = NO_GROUP;
    line.print();  // a meta event's line that the end of its chunk cut short
    log_not_parsed(*unparsed++);
  }
}

// The second step, on the block's bytes at `data` in the sink.
void apply(Rewrite& rewrite, uint8_t* data, const Found& found) {
  const uint64_t base = rewrite.start + static_cast<uint64_t>(data - rewrite.sink.block.data());
  const Unparsed* unparsed = found.unparsed.data();
  for (const Finding& finding : found.findings) {
    if (finding.notices == 0) {
      rewrite_events(rewrite, data + finding.at, base + finding.at, found.events.data() + finding.value, finding.count);
    } else {
      handle(rewrite, data, base, finding, unparsed);
    }
  }
}

// Room for `piece` more bytes in the sink's block: it is written out but
// for the bytes of the pending event that starts at `pending` (UINT64_MAX:
// none), and grows where a block of the source's is larger still.
void make_room(Rewrite& rewrite, uint64_t pending, size_t piece) {
  ByteSink& sink = rewrite.sink;
  if (sink.used + piece <= sink.block.size() && sink.used < sink.block.size()) return;
  const size_t keep = pending == UINT64_MAX ? sink.used : static_cast<size_t>(pending - rewrite.start);
  drain_sink_front(sink, keep);
  rewrite.start += keep;
  if (sink.used + piece > sink.block.size()) sink.block.resize(sink.used + piece);
}

// A sequence that the block holds whole needs no second read for its
// plan: the block grows to hold one of up to this much (with its events'
// offsets, about twice as much memory), ten times the longest in the
// samples.
size_t most_held = 256u << 10;

// Reads on into the sink's block until it holds the input up to offset
// `end`, or the source ends; returns the bytes added.
size_t read_on_to(Rewrite& rewrite, ByteSource& source, uint64_t end) {
  ByteSink& sink = rewrite.sink;
  const size_t before = sink.used;
  const size_t wanted = static_cast<size_t>(end - rewrite.start);
  if (sink.block.size() < wanted) sink.block.resize(wanted);
  while (sink.used < wanted) {
    const size_t got = read_into(source, sink.block.data() + sink.used, wanted - sink.used);
    if (got == 0) break;
    sink.used += got;
  }
  return sink.used - before;
}

}  // namespace

void use_fast_reader(bool wanted) { fast_reader = wanted; }

size_t hold_sequences_up_to(size_t bytes) {
  const size_t before = most_held;
  most_held = bytes;
  return before;
}

void convert_structured(ByteSource& source, ByteSink& sink, const SoundSettings& sound) {
  XmiReader reader;
  xmi_start(reader, source.total);
  Found ahead[PIPE_BLOCKS];
  const ByteSource* surveyed = &source;
  const bool parsed_ahead =
      work_ahead(source, [&reader, &ahead, surveyed](size_t slot, const uint8_t* data, size_t length) {
        Found& found = ahead[slot];
        found.clear();
        if (length == 0) {
          parse_end(reader, found);
        } else {
          // The rewrite must have the plan with the block that the sequence
          // starts in. Keeping blocks back until later ones had counted it
          // took a --parse-xmi run on 64 MiB of packed real music from 1.0
          // to 1.10 times as long (to 0.99 where one was kept at the most):
          // the rewrite waits for blocks, and the reading thread, which
          // reads the sequences once more, has time to spare.
          OpenPlan plan;
          parse_block(reader, data, 0, length, found, plan, *surveyed, reader.offset + length);
          read_for_plan(plan, *surveyed);
        }
      });
  drain_sink(sink);
  if (sink.block.size() < MIN_BLOCK) sink.block.resize(MIN_BLOCK);
  Rewrite rewrite{sink, 0, {}, {}, sound.mirror_pan, {}, {}};
  start_tune_sound(rewrite.tune, false, sound.mirror_pan);
  for (int ch = 0; ch < 16; ++ch) set_channel(rewrite.rewrites, ch, -1);
  Found mine;
  uint64_t pending = UINT64_MAX;
  for (;;) {
    uint8_t* data;
    size_t piece;
    if (parsed_ahead) {
      piece = source.position < source.length || refill_source(source) ? source.length - source.position : 0;
      make_room(rewrite, pending, piece);
      data = sink.block.data() + sink.used;
      if (piece > 0) std::memcpy(data, source.data + source.position, piece);
      source.position += piece;
    } else {
      // Read straight into the block: the copy from the source's block took
      // 6% of a 256 MiB run on packed real music, 4% of which went.
      make_room(rewrite, pending, 1);
      data = sink.block.data() + sink.used;
      piece = read_into(source, data, sink.block.size() - sink.used);
    }
    sink.used += piece;
    conversion_stats.bytes_processed += piece;
    if (parsed_ahead) {
      const Found& found = ahead[source.slot];
      apply(rewrite, data, found);
      pending = found.pending;
    } else if (piece == 0) {
      mine.clear();
      parse_end(reader, mine);
      apply(rewrite, data, mine);
    } else {
      // A batch at a time, so that the rewrite finds the bytes and their
      // offsets still in the first-level cache: parsing the whole piece
      // first took --parse-xmi in memory from 0.90 to 0.72 GB/s.
      const size_t at = static_cast<size_t>(data - sink.block.data());
      const uint64_t reach = rewrite.start + std::max(most_held, sink.block.size());
      OpenPlan plan;
      for (size_t done = 0; done < piece;) {
        mine.clear();
        size_t parsed = parse_block(reader, data + done, 0, piece - done, mine, plan, source, reach, XMI_BATCH);
        while (plan.open() && plan.end > rewrite.start + sink.used) {
          // A sequence runs on past the piece: its bytes join the block, so
          // that its plan is counted as the reader goes. Against a second
          // read for it, a whole --parse-xmi run on 1 MiB of packed real
          // music took 0.958-0.977 times as long (medians of 61), and 7.8%
          // fewer instructions in memory.
          const size_t added = read_on_to(rewrite, source, plan.end);
          piece += added;
          conversion_stats.bytes_processed += added;
          data = sink.block.data() + at;
          parsed = parse_block(reader, data + done, parsed, piece - done, mine, plan, source, reach, XMI_BATCH);
          if (added == 0) break;  // the input ended inside the sequence
        }
        read_for_plan(plan, source);
        apply(rewrite, data + done, mine);
        done += parsed;
      }
      pending = mine.pending;
    }
    if (piece == 0) break;
  }
}
