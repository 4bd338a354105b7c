#include "structured_convert.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "channel_allocator.h"
#include "console.h"
#include "conversion_state.h"
#include "event_log.h"
#include "message.h"
#include "meta_names.h"
#include "midi_bytes.h"
#include "mt32_sound.h"
#include "sequence_plan.h"
#include "xmi_events.h"
#include "music_walk.h"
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
  print_wrapped("XMI data at offset %s does not parse (%s): the rest of its %s chunk is copied unchanged.\n",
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
  const uint8_t program = event[1];
  const uint8_t replacement = patch_table.entry[program];
  event[1] = replacement;
  if (!rewrite.logging) return;
  log_if_unplayed(ch);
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
    } else if (rewrite.logging) {
      log_long_event(rewrite, status, event, length - at);
    }
  }
}

}  // namespace

void start_rewrite(Rewrite& rewrite, const SoundSettings& sound, bool logging) {
  rewrite = Rewrite{};
  rewrite.mirror_pan = sound.mirror_pan;
  rewrite.logging = logging;
}

void begin_tune(Rewrite& rewrite, const SequenceCount& count, bool file_mt32, bool first_of_file) {
  std::memset(rewrite.by_status, 0, sizeof rewrite.by_status);
  rewrite.long_meta = rewrite.long_text = false;
  if (!file_mt32) {
    assign_parts(count, plan_of(count), rewrite.output_of);
    start_tune_sound(rewrite.tune, false, rewrite.mirror_pan);
    set_actions(rewrite, true);
    return;
  }
  for (int ch = 0; ch < 16; ++ch) rewrite.output_of[ch] = static_cast<int8_t>(ch);
  start_tune_sound(rewrite.tune, true, rewrite.mirror_pan);
  set_actions(rewrite, false);  // every channel its own, no sound rules
  for (int ch = 0; ch < 16; ++ch) rewrite.action_of[PROGRAM_CHANGE + ch] = PLAIN;  // nor the table
  if (first_of_file && rewrite.logging) log_file_for_mt32();
}

void rewrite_events(Rewrite& rewrite, uint8_t* data, size_t length, const EventScan& scan, size_t taken,
                    const uint32_t* records, size_t count) {
  if (scan.continued > 0 && rewrite.logging) {
    continue_long_event(rewrite, data, scan.continued, scan.continued < taken || scan.data_left == 0);
  }
  apply(rewrite, data, length, records, count);
}

void end_tune(Rewrite& rewrite, const EventScan& scan) {
  if (!rewrite.logging) return;
  if (scan.state == EventsEnd::NOT_PARSED || scan.state == EventsEnd::CUT) {
    rewrite.line.print();  // a meta event's line that the end cut short
    log_not_parsed(scan.event_offset, scan.reason, EVNT);
  }
  count_sequence_events(rewrite.by_status);
}

MusicCount convert_structured(ByteSource& source, ByteSink& sink, const SoundSettings& sound) {
  MusicWalk walk;
  start_walk(walk, source, &sink);
  Rewrite rewrite;
  start_rewrite(rewrite, sound, true);
  for (;;) {
    switch (walk_on(walk)) {
      case Found::STEPPED: {
        const XmiReader& r = walk.reader;
        if (walk.step.notices & NOTICE_NOT_PARSED) log_not_parsed(r.not_parsed_offset, r.not_parsed_reason, r.not_parsed_chunk);
        break;
      }
      case Found::EVENTS: {
        uint8_t* data = walk.window.data() + walk.from;
        const size_t length = static_cast<size_t>(std::min(walk.scan.end, walk.window.end()) - (walk.window.base + walk.from));
        if (walk.first) {
          log_sequence_start();
          begin_tune(rewrite, walk.plan, walk.file_mt32, walk.reader.file_sequence == 1);
        }
        rewrite_events(rewrite, data, length, walk.scan, walk.taken, walk.records.data(), walk.events);
        break;
      }
      case Found::SEQUENCE_END:
        end_tune(rewrite, walk.scan);
        break;
      case Found::END:
        conversion_stats.bytes_processed += walk.window.base;
        return walk.count;
      case Found::PASSED:
      case Found::TAIL:
        break;
    }
  }
}
