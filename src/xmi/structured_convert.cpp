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
#include "sequence_plan.h"
#include "xmi_events.h"
#include "xmi_reader.h"

namespace {

// How the rewrite takes each status byte of a sequence: a table made once
// a sequence from its plan, so that an event costs a lookup and no test of
// its channel or class.
enum Action : uint8_t {
  PLAIN,      // a new channel only
  BEND,       // ... and a bend rescaled
  RULES,      // ... and the sound rules on its data (controllers, rhythm keys)
  PROGRAM,    // ... and the program through the table
  META,
  EXCLUSIVE,
};

// Bends rescaled for one pair of ranges (the tune's, the MT-32 part's), by
// their 14-bit value: what rescale_bend makes of each, made the first time
// a tune bends on that pair. A bend then costs a lookup instead of a
// division and its branches: --parse-xmi in memory on packed real music
// took 0.93 times as long (medians of 25 in turns).
struct BendTable {
  uint8_t tune_range, mt32_range;
  std::vector<uint16_t> bent;
};
constexpr size_t MOST_BEND_TABLES = 4;  // 32 KiB each; other pairs are rescaled bend by bend

struct Rewrite {
  TuneSound tune;
  bool mirror_pan = true;
  int8_t output_of[16] = {};
  uint8_t status_of[256] = {};  // the status byte each one goes out as
  uint8_t action_of[256] = {};
  uint32_t by_status[256] = {};  // the sequence's events, for the counters of the report
  std::vector<BendTable> bend_tables;
  const BendTable* bends_of[16] = {};  // each part's table for its ranges now; null: to be looked up
  // A meta or exclusive event whose data runs on past the piece read.
  LogLine line;
  bool long_meta = false;  // its line is printed once its data has come
  bool long_text = false;  // its data is text the log shows
};

void set_actions(Rewrite& rewrite, bool rules) {
  for (int status = SYSTEM; status < 256; ++status) rewrite.status_of[status] = static_cast<uint8_t>(status);
  for (int status = 0x80; status < 0xF0; ++status) {
    const uint8_t byte = static_cast<uint8_t>(status);
    const int output = rewrite.output_of[status_channel(byte)];
    rewrite.status_of[status] = static_cast<uint8_t>(status_class(byte) + output);
    Action action = PLAIN;
    if (status_class(byte) == PROGRAM_CHANGE) {
      action = PROGRAM;
    } else if (rules && status_class(byte) == PITCH_BEND) {
      // A bend is rescaled only on a melodic part.
      action = on_melodic_part(output) ? BEND : PLAIN;
    } else if (rules && sound_rules_concern(byte)) {
      action = RULES;
    }
    rewrite.action_of[status] = action;
  }
  rewrite.action_of[EXCLUSIVE_START] = rewrite.action_of[EXCLUSIVE_END] = EXCLUSIVE;
  rewrite.action_of[META_EVENT] = META;
}

void log_not_parsed(uint64_t offset, const char* reason, uint32_t chunk) {
  char name[5];
  chunk_name(chunk, name);
  console_print("XMI data at offset %s does not parse (%s): the rest of its %s chunk is copied unchanged.\n",
                std::to_string(offset).c_str(), reason, name);
}

constexpr uint32_t EVNT = 0x45564E54;

// The text of a meta event's data, `count` bytes at `data`, onto its line.
void add_text(LogLine& line, const uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (is_shown_character(data[i])) line.add_char(static_cast<char>(data[i]));
  }
}

// A meta or exclusive event of status byte `status` at `event`, with
// `room` bytes of the piece from it.
void log_long_event(Rewrite& rewrite, uint8_t status, const uint8_t* event, size_t room) {
  if (status != META_EVENT) {
    log_exclusive_event();
    rewrite.long_meta = false;
    rewrite.long_text = false;
    return;
  }
  const EventHead head = event_head(event);
  const size_t in_piece = std::min<size_t>(head.length, room - head.head);
  if (head.head == 3 && in_piece == head.length) {
    log_whole_meta_event(head.type, static_cast<uint8_t>(head.length), event + 3);  // most: tempo and texts
  } else {
    start_meta_line(rewrite.line, head.type);
    add_meta_length(rewrite.line, head.length);
    rewrite.long_text = is_text_meta(head.type);
    if (rewrite.long_text) add_text(rewrite.line, event + head.head, in_piece);
    rewrite.long_meta = true;
    if (in_piece == head.length) {
      rewrite.line.add_char('\n');
      rewrite.line.print();
      rewrite.long_meta = false;
    }
  }
  // The slots are listed on End of Track's line, then freed.
  if (head.type == END_OF_TRACK) reset_slots();
}

// The rest of a long event's data, `count` bytes at `data`; `ends`: its
// last ones.
void continue_long_event(Rewrite& rewrite, const uint8_t* data, size_t count, bool ends) {
  if (rewrite.long_text) add_text(rewrite.line, data, count);
  if (ends && rewrite.long_meta) {
    rewrite.line.add_char('\n');
    rewrite.line.print();
    rewrite.long_meta = false;
  }
}

// The table of bends for the ranges of `part`, made where it is new; null
// where there are too many pairs already, for the bends to be rescaled
// one by one.
const BendTable* bend_table(Rewrite& rewrite, const PartSound& part) {
  for (const BendTable& known : rewrite.bend_tables) {
    if (known.tune_range == part.tune_range && known.mt32_range == part.mt32_range) return &known;
  }
  if (rewrite.bend_tables.size() == MOST_BEND_TABLES) return nullptr;
  rewrite.bend_tables.reserve(MOST_BEND_TABLES);  // the parts keep pointers to them
  BendTable made{part.tune_range, part.mt32_range, std::vector<uint16_t>(1u << 14)};
  for (unsigned value = 0; value < made.bent.size(); ++value) {
    uint8_t bend[2] = {static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>(value >> 7)};
    rescale_bend(part, bend);
    made.bent[value] = static_cast<uint16_t>(bend[0] | bend[1] << 7);
  }
  rewrite.bend_tables.push_back(std::move(made));
  return &rewrite.bend_tables.back();
}

// A bend on a melodic part (as the table of actions has it) of source
// channel `ch`, its data bytes at `data`.
void rescale(Rewrite& rewrite, int ch, uint8_t* data) {
  const PartSound& part = rewrite.tune.part[ch];
  const BendTable*& table = rewrite.bends_of[ch];
  if (table == nullptr || table->tune_range != part.tune_range || table->mt32_range != part.mt32_range) {
    table = bend_table(rewrite, part);
  }
  if (table == nullptr) {
    rescale_bend(part, data);
    return;
  }
  const uint16_t bent = table->bent[static_cast<size_t>(data[0] | data[1] << 7)];
  data[0] = static_cast<uint8_t>(bent & 0x7F);
  data[1] = static_cast<uint8_t>(bent >> 7);
}

// A program change whose status byte was `status`, rewritten already.
void rewrite_program(Rewrite& rewrite, uint8_t status, uint8_t* event) {
  const int ch = status_channel(status);
  apply_sound(rewrite.tune, status, event + 1, rewrite.output_of[ch]);
  log_if_unplayed(ch);
  const uint8_t program = event[1];
  const uint8_t replacement = patch_table.entry[program];
  event[1] = replacement;
  log_patch_change(program, replacement);
}

// The events of one piece of a sequence, `length` bytes at `data`, in the
// order they come. Against passes that take every status byte through the
// table without a branch first and the events that the rules or the log
// concern after, one pass took --parse-xmi in memory on packed real music
// 0.885 times as long: the processor predicts the branch on each event's
// action better than a second look at them costs.
void apply(Rewrite& rewrite, uint8_t* data, size_t length, const uint32_t* records, size_t count) {
  TuneSound& tune = rewrite.tune;
  for (size_t k = 0; k < count; ++k) {
    const size_t at = records[k] & RECORD_AT;
    uint8_t* event = data + at;
    const uint8_t status = *event;
    *event = rewrite.status_of[status];
    ++rewrite.by_status[status];
    next_event(tune, (records[k] & AFTER_GAP) != 0);
    const int ch = status_channel(status);
    // Tested in turn, most common first: as a switch, 1.05 times as long.
    const uint8_t action = rewrite.action_of[status];
    if (action == PLAIN) continue;
    if (action == BEND) {
      rescale(rewrite, ch, event + 1);
    } else if (action == RULES) {
      apply_sound(tune, status, event + 1, rewrite.output_of[ch]);
    } else if (action == PROGRAM) {
      rewrite_program(rewrite, status, event);
    } else {
      log_long_event(rewrite, status, event, length - at);
    }
  }
}

struct Conversion {
  ByteSource& source;
  ByteSink& sink;
  Window window;
  size_t at = 0;  // the next byte in the window
  size_t hold = 0;  // the longest sequence read whole
  XmiReader reader;
  Rewrite rewrite;
  std::vector<uint32_t> records;
  bool file_mt32 = false;  // the XMI file addresses an MT-32: its tunes are left as they are
};

// The sequence's plan: its parts, or in a file written for an MT-32, every
// byte as it is.
void begin_tune(Conversion& c, const SequenceCount& count) {
  Rewrite& rewrite = c.rewrite;
  std::memset(rewrite.by_status, 0, sizeof rewrite.by_status);
  if (!c.file_mt32) {
    assign_parts(count, plan_of(count), rewrite.output_of);
    start_tune_sound(rewrite.tune, false, rewrite.mirror_pan);
    set_actions(rewrite, true);
    return;
  }
  for (int ch = 0; ch < 16; ++ch) rewrite.output_of[ch] = static_cast<int8_t>(ch);
  start_tune_sound(rewrite.tune, true, rewrite.mirror_pan);
  set_actions(rewrite, false);  // every channel its own, no sound rules
  for (int ch = 0; ch < 16; ++ch) rewrite.action_of[PROGRAM_CHANGE + ch] = PLAIN;  // nor the table
  if (c.reader.file_sequence == 1) log_file_for_mt32();
}

// Reads and rewrites what the window holds of the sequence from c.at;
// returns the bytes taken.
size_t convert_piece(Conversion& c, EventScan& scan) {
  const size_t length = static_cast<size_t>(std::min(scan.end, c.window.end()) - (c.window.base + c.at));
  const size_t room = length / 2 + 1;  // an event is two bytes at the least
  if (c.records.size() < room) c.records.resize(room);
  uint8_t* data = c.window.data() + c.at;
  size_t count = 0;
  const size_t taken = read_events(scan, data, length, c.records.data(), count);
  if (scan.continued > 0) {
    continue_long_event(c.rewrite, data, scan.continued, scan.continued < taken || scan.data_left == 0);
  }
  apply(c.rewrite, data, length, c.records.data(), count);
  return taken;
}

// The EVNT chunk whose data starts at the reader's offset: read whole
// where it is short enough (almost every one), else in pieces after a
// first read of it for its plan.
void convert_sequence(Conversion& c) {
  const uint64_t start = c.reader.offset, end = c.reader.chunk_end;
  log_sequence_start();
  EventScan scan;
  start_events(scan, start, end);
  if (end - start <= c.hold) {
    // The sequence goes to the window's front, and the window holds it all.
    if (end > c.window.base + c.window.capacity) {
      advance_window(c.window, c.at, c.source, &c.sink);
      c.at = 0;
    }
    read_window_to(c.window, end, c.source);
    const size_t length = static_cast<size_t>(std::min(end, c.window.end()) - start);
    const size_t room = length / 2 + 1;  // an event is two bytes at the least
    if (c.records.size() < room) c.records.resize(room);
    size_t count = 0;
    uint8_t* data = c.window.data() + c.at;
    const size_t taken = read_events(scan, data, length, c.records.data(), count);
    if (events_open(scan)) end_events_with_input(scan, length - taken);
    count_records(scan.count, data, c.records.data(), count, needs_note_counts(scan.count));
    begin_tune(c, scan.count);
    apply(c.rewrite, c.window.data() + c.at, length, c.records.data(), count);
  } else {
    SequenceCount count;
    const int error = survey_sequence(c.source, start, end, count);
    if (error != 0) {
      c.source.read_error = error;
      c.source.ended = true;
      return;
    }
    begin_tune(c, count);
    for (;;) {
      c.at += convert_piece(c, scan);
      if (!events_open(scan)) break;
      // The piece ends inside an event: its bytes go to the front.
      const size_t read = advance_window(c.window, c.at, c.source, &c.sink);
      c.at = 0;
      if (read == 0) {
        end_events_with_input(scan, c.window.used);
        break;
      }
    }
  }
  if (scan.state == EventsEnd::NOT_PARSED || scan.state == EventsEnd::CUT) {
    c.rewrite.line.print();  // a meta event's line that the end cut short
    log_not_parsed(scan.event_offset, scan.reason, EVNT);
  }
  count_sequence_events(c.rewrite.by_status);
  // What the chunk holds after its events is copied as it is.
  while (c.window.end() < end && !c.source.ended) {
    advance_window(c.window, c.window.used, c.source, &c.sink);
    c.at = 0;
  }
  const uint64_t done = std::min(end, c.window.end());
  conversion_stats.bytes_processed += done - start;
  c.at = static_cast<size_t>(done - c.window.base);
  if (done == end) {
    xmi_end_sequence(c.reader);
  } else {
    xmi_finish(c.reader);
  }
}

}  // namespace

void convert_structured(ByteSource& source, ByteSink& sink, const SoundSettings& sound) {
  Conversion c{source, sink, {}, 0, 0, {}, {}, {}};
  // Sixteen bytes at the least hold the longest event's head that a piece
  // must hold whole.
  start_window(c.window, std::max<size_t>(16, std::min(source.block_size, BLOCK_SIZE)));
  // Four blocks: ten times the longest sequence of the samples.
  c.hold = 4 * c.window.capacity;
  c.rewrite.mirror_pan = sound.mirror_pan;
  xmi_start(c.reader, source.total);
  for (;;) {
    if (c.at == c.window.used) {
      advance_window(c.window, c.at, source, &sink);
      c.at = 0;
      if (c.window.used == 0) break;
    }
    const size_t passed = xmi_pass(c.reader, c.window.data() + c.at, c.window.used - c.at);
    c.at += passed;
    conversion_stats.bytes_processed += passed;
    if (c.at == c.window.used) continue;
    const XmiStep step = xmi_step(c.reader, c.window.data()[c.at++]);
    ++conversion_stats.bytes_processed;
    if (step.notices & NOTICE_NOT_PARSED) {
      log_not_parsed(c.reader.not_parsed_offset, c.reader.not_parsed_reason, c.reader.not_parsed_chunk);
    }
    if ((step.notices & NOTICE_HEADER) && xmi_music_begins(c.reader)) {
      const int error = survey_file(source, c.reader.music_start, c.reader.music_end, c.file_mt32);
      if (error != 0) {
        source.read_error = error;
        source.ended = true;
        break;
      }
    }
    if (step.notices & NOTICE_SEQUENCE_START) convert_sequence(c);
    if (source.read_error != 0) break;
  }
  xmi_finish(c.reader);
  advance_window(c.window, c.at, source, &sink);
}
