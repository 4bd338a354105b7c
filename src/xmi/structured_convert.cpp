#include "structured_convert.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "block_pipe.h"
#include "channel_allocator.h"
#include "console.h"
#include "conversion_state.h"
#include "event_log.h"
#include "meta_events.h"
#include "midi_bytes.h"
#include "xmi_reader.h"

namespace {

bool fast_reader = true;

// The sink's block is where the bytes are rewritten: copied into it from
// the source, changed in place, and written out once it is full. An
// event's status byte is rewritten only once the whole event has parsed,
// so the bytes from a pending one move to the block's front instead.
// Converting in place took --parse-xmi on the packed samples from 24.7 to
// 23.4 instructions a byte, against a buffer of its own.
struct Held {
  ByteSink& sink;
  uint64_t start = 0;  // offset of sink.block[0]
  uint8_t* at(uint64_t offset) { return sink.block.data() + (offset - start); }
};

constexpr size_t MIN_BLOCK = 64;  // room for the longest pending event and more

// The event's bytes are untouched until here, whichever way it was read.
// Returns the channel it goes out on.
int rewrite_event(uint8_t* status) {
  uint8_t original = *status;
  int ch = status_channel(original);
  int output = map_channel(ch);
  *status = static_cast<uint8_t>(status_class(original) + output);
  if (status_class(original) != PROGRAM_CHANGE) return output;
  log_if_unplayed(ch);
  uint8_t program = status[1];  // the program byte follows its status byte
  uint8_t replacement = patch_table.entry[program];
  status[1] = replacement;
  log_patch_change(program, replacement);
  return output;
}

// The status byte that each plain channel event goes out with while the
// slots stay as they are: a known channel's events but program changes.
// 0 for the rest, which takes the way above (a channel's first event, a
// program change) or is a meta event.
struct Rewrites {
  int8_t output_of[16];  // the answers the table was made from
  uint8_t status[256];
};

void set_channel(Rewrites& rewrites, int ch, int output) {
  rewrites.output_of[ch] = static_cast<int8_t>(output);
  for (int kind : {0x80, 0x90, 0xA0, 0xB0, 0xD0, 0xE0}) {
    rewrites.status[kind + ch] = output < 0 ? 0 : static_cast<uint8_t>(kind + output);
  }
}

// A batch of whole events: a channel whose answer is known only counts,
// the rest takes the way above. Against map_channel for each event: 21.4
// to 18.1 instructions a byte on the packed samples, 22.9 to 16.7 on the
// generated archive. The table of new status bytes, remade only when the
// slots have changed, then took them (output to /dev/null) from 16.7 to
// 13.9 and from 15.5 to 12.7.
void rewrite_events(uint8_t* data, const uint32_t* at, size_t count) {
  static ChannelAnswers cached;
  static Rewrites rewrites = [] {
    Rewrites made = {};
    for (int ch = 0; ch < 16; ++ch) set_channel(made, ch, -1);
    return made;
  }();
  refresh_answers(cached);
  if (std::memcmp(rewrites.output_of, cached.output_of, sizeof rewrites.output_of) != 0) {
    for (int ch = 0; ch < 16; ++ch) set_channel(rewrites, ch, cached.output_of[ch]);
  }
  uint32_t counts[16] = {};
  for (size_t k = 0; k < count; ++k) {
    uint8_t* status = data + at[k];
    const uint8_t original = *status;
    const uint8_t rewritten = rewrites.status[original];
    if (rewritten != 0) {
      *status = rewritten;
      ++counts[status_channel(original)];
    } else if (original == META_EVENT) {
      // FF, type, a one-byte length, data: logged as the reader's notices
      // would have it logged.
      log_whole_meta_event(status[1], status[2], status + 3);
    } else {
      // A channel's first event takes a slot, which is its answer from then
      // on; a program change is logged.
      set_channel(rewrites, status_channel(original), rewrite_event(status));
    }
  }
  uint32_t counted = 0;
  for (int ch = 0; ch < 16; ++ch) counted |= (counts[ch] != 0 ? 1u : 0u) << ch;
  count_channel_events(counts, counted);
}

void start_meta(const XmiReader& reader, LogLine& line) {
  if (reader.status != META_EVENT) {
    log_exclusive_event();
    return;
  }
  start_meta_line(line, reader.meta_type);
  if (reader.meta_type == END_OF_TRACK) reset_slots();
  line.add(static_cast<unsigned long>(reader.meta_length));
  line.add(" -");
}

void log_not_parsed(const XmiReader& reader) {
  char chunk[5];
  chunk_name(reader.not_parsed_chunk, chunk);
  console_print("XMI data at offset %s does not parse (%s): the rest of its %s chunk is copied unchanged.\n",
                std::to_string(reader.not_parsed_offset).c_str(), reader.not_parsed_reason, chunk);
}

void handle(uint8_t notices, uint8_t byte, const XmiReader& reader, Held& held, LogLine& line) {
  if (notices & NOTICE_SEQUENCE_START) {
    log_sequence_start();
    reset_slots();
  }
  if (notices & NOTICE_EVENT) rewrite_event(held.at(reader.event_offset));
  if (notices & NOTICE_META_START) start_meta(reader, line);
  if ((notices & NOTICE_TEXT) && is_shown_character(byte)) line.add_char(static_cast<char>(byte));
  if ((notices & NOTICE_META_END) && reader.status == META_EVENT) {
    line.add_char('\n');
    line.print();
  }
  if (notices & NOTICE_NOT_PARSED) {
    line.print();  // a meta event's line that the end of the file cut short
    log_not_parsed(reader);
  }
}

// Writes the full block out but for the bytes of the pending event that
// starts at `pending` (UINT64_MAX: none).
void make_room(Held& held, uint64_t pending) {
  ByteSink& sink = held.sink;
  const size_t keep = pending == UINT64_MAX ? sink.used : static_cast<size_t>(pending - held.start);
  drain_sink_front(sink, keep);
  held.start += keep;
}

}  // namespace

void use_fast_reader(bool wanted) { fast_reader = wanted; }

void convert_structured(ByteSource& source, ByteSink& sink, uint64_t total) {
  XmiReader reader;
  xmi_start(reader, total);
  drain_sink(sink);
  if (sink.block.size() < MIN_BLOCK) sink.block.resize(MIN_BLOCK);
  Held held{sink};
  LogLine line;
  XmiEvents events;
  for (;;) {
    if (sink.used == sink.block.size()) make_room(held, xmi_pending_event(reader));
    // From a file the bytes are read straight into the block: the copy from
    // the source's block took 6% of a 256 MiB run on packed real music, 4%
    // of which went.
    const size_t first = sink.used;
    const size_t piece = read_into(source, sink.block.data() + first, sink.block.size() - first);
    if (piece == 0) break;
    sink.used += piece;
    conversion_stats.bytes_processed += static_cast<uint32_t>(piece);
    const size_t end = sink.used;
    for (size_t i = first; i < end;) {
      uint8_t* data = sink.block.data() + i;
      size_t passed = fast_reader ? xmi_advance(reader, data, end - i, events) : (events.count = 0);
      // Chunk headers are stepped a byte at a time and bring no events:
      // 2% of the instructions on packed real music went with the check.
      if (events.count != 0) rewrite_events(data, events.at, events.count);
      i += passed;
      if (i == end || events.count == XMI_BATCH) continue;
      uint8_t byte = sink.block[i++];
      XmiStep step = xmi_step(reader, byte);
      if (step.notices != 0) handle(step.notices, byte, reader, held, line);
    }
  }
  uint8_t notices = xmi_finish(reader);
  if (notices != 0) handle(notices, 0, reader, held, line);
}

namespace {

// Ahead, the reader runs on a thread of its own: it parses the blocks that
// the source's thread reads and hands them on with what it found, which
// the rewrite takes in order. On 256 MiB of packed real music that took a
// run from 1.90 to 1.51 times the safe copy (medians of 9), with the reads
// and writes on threads in both; the parsing thread took 32% of the
// samples, the rewrite 31%.

// One thing the reader found: a batch of whole events at `at` in the block,
// or a byte it stepped (at `at`) that brought notices.
struct Finding {
  uint32_t at;
  uint8_t notices;  // 0: a batch
  uint8_t byte;
  uint32_t first;  // a batch: its events' offsets from `at`, in Found::events; a step: Found::readers
  uint32_t count;
};

struct Found {
  std::vector<Finding> findings;
  std::vector<uint32_t> events;  // the first events_used of them
  size_t events_used = 0;
  std::vector<XmiReader> readers;  // as each step with notices left it
  uint64_t pending = UINT64_MAX;   // the event begun and not ended after the block
};

void find(Found& found, uint8_t notices, uint8_t byte, size_t at, const XmiReader& reader) {
  found.findings.push_back({static_cast<uint32_t>(at), notices, byte, static_cast<uint32_t>(found.readers.size()), 0});
  found.readers.push_back(reader);
}

void parse_block(XmiReader& reader, const uint8_t* data, size_t length, Found& found) {
  for (size_t i = 0; i < length;) {
    // The offsets go straight to the end of the list.
    if (found.events.size() < found.events_used + XMI_BATCH) found.events.resize(found.events_used + XMI_BATCH);
    size_t count = 0;
    size_t passed = fast_reader
                        ? xmi_advance_into(reader, data + i, length - i, found.events.data() + found.events_used, count)
                        : 0;
    if (count != 0) {
      found.findings.push_back(
          {static_cast<uint32_t>(i), 0, 0, static_cast<uint32_t>(found.events_used), static_cast<uint32_t>(count)});
      found.events_used += count;
    }
    i += passed;
    if (i == length || count == XMI_BATCH) continue;
    XmiStep step = xmi_step(reader, data[i]);
    if (step.notices != 0) find(found, step.notices, data[i], i, reader);
    ++i;
  }
}

// The parsing thread: takes the blocks that the source's thread read, and
// hands them on with what it found. The last block is empty, with the
// read's error if one ended the file, and what the end of the input brings.
void parse_ahead(BlockPipe& read, BlockPipe& parsed, Found* found, uint64_t total) {
  XmiReader reader;
  xmi_start(reader, total);
  while (PipeBlock* block = block_to_fill(parsed)) {
    PipeBlock* from = block_to_use(read);
    Found& mine = found[block - parsed.blocks];
    mine.findings.clear();
    mine.events_used = 0;
    mine.readers.clear();
    const bool last = from == nullptr || from->used == 0;
    if (last) {
      block->used = 0;
      block->error = from != nullptr ? from->error : 0;
      uint8_t notices = xmi_finish(reader);
      if (notices != 0) find(mine, notices, 0, 0, reader);
    } else {
      parse_block(reader, from->bytes.data(), from->used, mine);
      block->bytes.swap(from->bytes);
      block->used = from->used;
      block->error = 0;
    }
    mine.pending = xmi_pending_event(reader);
    hand_over_block(parsed);
    if (last) break;
  }
  end_pipe(parsed);
}

}  // namespace

void convert_structured_ahead(ByteSource& source, ByteSink& sink, uint64_t total, size_t block_size) {
  read_ahead(source, block_size);
  if (!source.pipe) {
    convert_structured(source, sink, total);
    return;
  }
  BlockPipe parsed;
  make_pipe_blocks(parsed, block_size);
  Found found[PIPE_BLOCKS];
  BlockPipe* read = source.pipe.get();
  if (!start_worker(parsed, [read, &parsed, &found, total] { parse_ahead(*read, parsed, found, total); })) {
    convert_structured(source, sink, total);
    return;
  }

  drain_sink(sink);
  Held held{sink};
  LogLine line;
  uint64_t pending = UINT64_MAX;
  while (PipeBlock* block = block_to_use(parsed)) {
    const Found& got = found[block - parsed.blocks];
    if (sink.used + block->used > sink.block.size()) make_room(held, pending);
    if (sink.used + block->used > sink.block.size()) sink.block.resize(sink.used + block->used);
    uint8_t* data = sink.block.data() + sink.used;
    std::memcpy(data, block->bytes.data(), block->used);
    sink.used += block->used;
    conversion_stats.bytes_processed += static_cast<uint32_t>(block->used);
    for (const Finding& finding : got.findings) {
      if (finding.notices == 0) {
        rewrite_events(data + finding.at, got.events.data() + finding.first, finding.count);
      } else {
        handle(finding.notices, finding.byte, got.readers[finding.first], held, line);
      }
    }
    pending = got.pending;
    if (block->used == 0) {
      source.read_error = block->error;
      source.ended = true;
      break;
    }
  }
  close_pipe(parsed);
}
