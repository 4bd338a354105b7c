#include "structured_convert.h"

#include <cstring>
#include <string>
#include <vector>

#include "channel_allocator.h"
#include "console.h"
#include "conversion_state.h"
#include "event_log.h"
#include "meta_events.h"
#include "midi_bytes.h"
#include "xmi_reader.h"

namespace {

bool fast_reader = true;

// Bytes read and not yet written: an event's status byte is rewritten
// only once the whole event has parsed, so the bytes from it on wait.
struct Held {
  std::vector<uint8_t> bytes;
  uint64_t start = 0;  // offset of bytes[0]
};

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

// A batch of whole events: a channel whose answer is known only counts,
// the rest (a channel's first event, a program change) takes the way
// above. Made --parse-xmi a fifth faster than map_channel for each event.
void rewrite_events(uint8_t* data, const XmiEvents& events) {
  static ChannelAnswers cached;
  refresh_answers(cached);
  int8_t output_of[16];
  std::memcpy(output_of, cached.output_of, sizeof output_of);
  uint32_t counts[16] = {};
  uint32_t counted = 0;
  for (size_t k = 0; k < events.count; ++k) {
    uint8_t* status = data + events.at[k];
    if (*status == META_EVENT) {
      // FF, type, a one-byte length, data: logged as the reader's notices
      // would have it logged.
      log_whole_meta_event(status[1], status[2], status + 3);
      continue;
    }
    int ch = status_channel(*status);
    if (output_of[ch] >= 0 && status_class(*status) != PROGRAM_CHANGE) {
      ++counts[ch];
      counted |= 1u << ch;
      *status = static_cast<uint8_t>(status_class(*status) + output_of[ch]);
    } else {
      // A channel's first event takes a slot, which is its answer from then
      // on; a program change is logged.
      output_of[ch] = static_cast<int8_t>(rewrite_event(status));
    }
  }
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
  if (notices & NOTICE_EVENT) rewrite_event(&held.bytes[reader.event_offset - held.start]);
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

void write_held(ByteSink& sink, Held& held, size_t count) {
  write_bytes(sink, held.bytes.data(), count);
  held.bytes.erase(held.bytes.begin(), held.bytes.begin() + static_cast<std::ptrdiff_t>(count));
  held.start += count;
}

}  // namespace

void use_fast_reader(bool wanted) { fast_reader = wanted; }

void convert_structured(ByteSource& source, ByteSink& sink, uint64_t total) {
  XmiReader reader;
  xmi_start(reader, total);
  Held held;
  LogLine line;
  XmiEvents events;
  while (source.position < source.length || refill_source(source)) {
    size_t first = held.bytes.size();
    held.bytes.insert(held.bytes.end(), source.data + source.position, source.data + source.length);
    conversion_stats.bytes_processed += static_cast<uint32_t>(source.length - source.position);
    source.position = source.length;
    const size_t end = held.bytes.size();
    for (size_t i = first; i < end;) {
      uint8_t* data = held.bytes.data() + i;
      size_t passed = fast_reader ? xmi_advance(reader, data, end - i, events) : (events.count = 0);
      rewrite_events(data, events);
      i += passed;
      if (i == end || events.count == XMI_BATCH) continue;
      uint8_t byte = held.bytes[i++];
      XmiStep step = xmi_step(reader, byte);
      if (step.notices != 0) handle(step.notices, byte, reader, held, line);
    }
    uint64_t pending = xmi_pending_event(reader);
    write_held(sink, held, pending == UINT64_MAX ? held.bytes.size() : static_cast<size_t>(pending - held.start));
  }
  uint8_t notices = xmi_finish(reader);
  if (notices != 0) handle(notices, 0, reader, held, line);
  write_held(sink, held, held.bytes.size());
}
