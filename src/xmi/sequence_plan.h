// What --parse-xmi (and --check) must know of a sequence before its first
// event: which channels get the MT-32's melodic parts, in which order they
// come, and whether its file addresses an MT-32 already. The reader of
// events gathers which channels play; the order and the note counts come
// from its records afterwards. Where a sequence is too long to hold, its
// EVNT chunk is read once more from the source for its plan, so that
// nothing of it is held.
#ifndef HALVMT32_SEQUENCE_PLAN_H_
#define HALVMT32_SEQUENCE_PLAN_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_stream.h"
#include "midi_bytes.h"
#include "sequence_count.h"
#include "xmi_reader.h"

// Where the parts need the note counts: more melodic channels with notes
// than the MT-32 has parts.
bool needs_note_counts(const SequenceCount& count);

// The order and ranks from `count` records of events at `data` (see
// xmi_events.h), and the notes where `all` (then every record is looked
// at; else only until every channel that plays has come).
void count_records(SequenceCount& count, const uint8_t* data, const uint32_t* records, size_t records_count, bool all);

struct SequencePlan {
  uint16_t part_channels;  // as ChannelSlots takes it
};

SequencePlan plan_of(const SequenceCount& count);

// Adds a sequence's channel events, counted by status byte, to the
// counters of the report.
void count_sequence_events(const uint32_t (&by_status)[256]);

// The count of the EVNT chunk whose data runs from `start` to `end` of the
// source's input, read once more from it. 0, or the errno of a read that
// failed.
int survey_sequence(const ByteSource& source, uint64_t start, uint64_t end, SequenceCount& count);

// Steps `reader` over the source's input from reader.offset to `end`, read
// in blocks, and passes over the data of each EVNT chunk: at_step(step) is
// called with each step that brings a notice, and ends the walk by
// returning false. 0, or the errno of a read that failed.
template <typename AtStep>
int step_structure(const ByteSource& source, XmiReader& reader, uint64_t end, AtStep at_step) {
  std::vector<uint8_t> piece(BLOCK_SIZE);
  for (bool going = true; going && reader.offset < end;) {
    int error = 0;
    const size_t got = read_source_at(source, reader.offset, piece.data(),
                                      static_cast<size_t>(std::min<uint64_t>(piece.size(), end - reader.offset)), error);
    if (error != 0) return error;
    if (got == 0) break;
    for (size_t i = 0; i < got;) {
      i += xmi_pass(reader, piece.data() + i, got - i);
      if (i == got) break;
      const XmiStep step = xmi_step(reader, piece[i++]);
      if (step.notices != 0 && !(going = at_step(step))) break;
      if (step.notices & NOTICE_SEQUENCE_START) {
        xmi_end_sequence(reader);
        break;  // the next piece from after the chunk
      }
    }
  }
  return 0;
}

// Whether any tune of the XMI file whose music runs from `start` to `end`
// of the source's input (a CAT or FORM of type XMID) addresses an MT-32
// (a Roland MT-32 exclusive message): such a file was written for it, and
// every tune of it is left as it is. 0, or the errno of a read that failed.
int survey_file(const ByteSource& source, uint64_t start, uint64_t end, bool& mt32);

// The slots that the sequence's channels take, in the order they come:
// channel_slots as the conversion leaves it after the sequence's last
// event, and the output channel of each source channel.
void assign_parts(const SequenceCount& count, const SequencePlan& plan, int8_t (&output_of)[16]);

#endif  // HALVMT32_SEQUENCE_PLAN_H_
