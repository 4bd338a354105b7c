/*
 * Reads an EVNT chunk once in pieces to count each channel's notes and look for an MT-32 exclusive
 * message, then makes the plan from both. xmi_advance takes events in batches, xmi_step takes the
 * byte it stopped at, and the reader's state carries over from piece to piece.
 */
#include "sequence_survey.h"

#include <algorithm>
#include <vector>

#include "channel_allocator.h"
#include "midi_bytes.h"
#include "mt32_sound.h"
#include "xmi_reader.h"

namespace {

constexpr size_t PIECE = 64 * 1024;
constexpr size_t SYSEX_HEAD = 4;  // enough of an exclusive message to tell a Roland MT-32 one

}  // namespace

void count_exclusive(SequenceCount& count, const uint8_t* head, size_t length) {
  if (!count.mt32_tune) count.mt32_tune = addresses_mt32(head, std::min(length, SYSEX_HEAD));
}

SequencePlan plan_of(const SequenceCount& count) {
  return {part_channels_of(count.notes, count.first_note), count.mt32_tune};
}

SequencePlan survey_sequence(const ByteSource& source, uint64_t start, uint64_t end) {
  const SequencePlan unsurveyed = {ALL_CHANNELS, false};
  SequenceCount survey;
  XmiReader reader;
  xmi_start_events(reader, start, end);
  // One buffer a thread, made once: a survey each of many small sequences
  // spent more on a fresh one, zeroed, than on reading them.
  static thread_local std::vector<uint8_t> piece(PIECE);
  XmiEvents events;
  int error = 0;
  for (uint64_t offset = start; offset < end;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(piece.size(), end - offset));
    const size_t got = read_source_at(source, offset, piece.data(), want, error);
    // A short read drops the counts so far, so a plan never rests on part of a chunk.
    if (got != want) return unsurveyed;
    for (size_t i = 0; i < got;) {
      const size_t from = i;
      i += xmi_advance(reader, piece.data() + from, got - from, events);
      // The batch's positions count from `from`, not from the piece's start.
      for (size_t k = 0; k < events.count; ++k) count_note(survey, piece[from + events.at[k]]);
      // A full batch goes back to xmi_advance before any byte is stepped singly.
      if (i == got || events.count == XMI_BATCH) continue;
      const XmiStep step = xmi_step(reader, piece[i++]);
      if (step.notices & NOTICE_EVENT) count_note(survey, reader.status);
      if ((step.notices & NOTICE_META_START) && reader.status != META_EVENT && !survey.mt32_tune) {
        uint8_t head[SYSEX_HEAD];
        const size_t length = std::min<size_t>(SYSEX_HEAD, reader.meta_length);
        // The head is read from the source because its data may run past this piece; `i` stays
        // put.
        if (read_source_at(source, offset + i, head, length, error) == length) count_exclusive(survey, head, length);
      }
    }
    offset += got;
  }
  return plan_of(survey);
}
