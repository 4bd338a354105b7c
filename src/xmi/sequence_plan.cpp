/*
 * Works out which channels get melodic parts and which slot each channel takes. Records of events
 * go through count_records into a SequenceCount, plan_of draws the plan from that, and
 * assign_parts replays the channels' order against the shared channel_slots. survey_sequence fills
 * a count by reading a chunk piece by piece, and survey_file runs it over a file's sequences to
 * look for an MT-32 message.
 */
#include "sequence_plan.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "channel_allocator.h"
#include "conversion_state.h"
#include "mt32_sound.h"
#include "xmi_events.h"

namespace {

// Keeps only the note bits of `channels`; the event bits from 16 up fall away.
constexpr uint32_t MELODIC = 0xFFFFu & ~(1u << RHYTHM_CHANNEL) & ~(1u << PASS_THROUGH_CHANNEL);

}  // namespace

void count_sequence_events(const uint32_t (&by_status)[256]) {
  uint32_t events[16] = {};
  // From 0xF0 on the low four bits name no channel, so the loop stops there; 0x93 and 0xB3 both
  // add to events[3].
  for (int status = 0x80; status < 0xF0; ++status) events[status & 0x0F] += by_status[status];
  count_channel_events(events);
}

bool needs_note_counts(const SequenceCount& count) {
  return __builtin_popcount(count.channels & MELODIC) > MELODIC_PARTS;
}

void count_records(SequenceCount& count, const uint8_t* data, const uint32_t* records, size_t records_count, bool all) {
  const uint16_t playing = static_cast<uint16_t>(count.channels >> 16), noting = static_cast<uint16_t>(count.channels);
  count.notes_counted = count.notes_counted || all;
  for (size_t k = 0; k < records_count; ++k) {
    // After this early return order and first_note are complete, but notes[] holds only a partial
    // count.
    if (!all && count.seen == playing && count.noted == noting) return;
    const uint8_t status = data[records[k] & RECORD_AT];
    if (data_bytes_of(status) == 0) continue;
    const int ch = status_channel(status);
    const uint16_t bit = static_cast<uint16_t>(1u << ch);
    if ((count.seen & bit) == 0) {
      count.seen = static_cast<uint16_t>(count.seen | bit);
      count.order[count.channels_seen++] = static_cast<int8_t>(ch);
    }
    if (status_class(status) != 0x90) continue;
    ++count.notes[ch];
    if ((count.noted & bit) == 0) {
      count.noted = static_cast<uint16_t>(count.noted | bit);
      // The rank is taken before the increment: if channel 9 plays first and channel 2 next, they
      // get 0 and 1.
      count.first_note[ch] = static_cast<int8_t>(count.channels_with_notes++);
    }
  }
}

SequencePlan plan_of(const SequenceCount& count) {
  if (!count.notes_counted) {
    // Eight melodic channels with notes at the most: they all take parts.
    return {static_cast<uint16_t>(count.channels & MELODIC)};
  }
  return {part_channels_of(count.notes, count.first_note)};
}

namespace {

// Whether the bytes from `start` to `end` hold 0x41, any byte, 0x16: the
// head of every Roland MT-32 exclusive message, and rare elsewhere.
int may_address_mt32(const ByteSource& source, uint64_t start, uint64_t end, bool& may) {
  std::vector<uint8_t> piece(BLOCK_SIZE + 2);
  may = false;
  size_t kept = 0;  // the last two bytes of the piece before
  for (uint64_t at = start; at < end && !may;) {
    int error = 0;
    const size_t got = read_source_at(source, at, piece.data() + kept, std::min<uint64_t>(BLOCK_SIZE, end - at), error);
    if (error != 0) return error;
    if (got == 0) break;
    const uint8_t* p = piece.data();
    const uint8_t* stop = p + kept + got;
    while (!may && (p = static_cast<const uint8_t*>(std::memchr(p, 0x41, static_cast<size_t>(stop - p)))) != nullptr) {
      may = stop - p > 2 && p[2] == 0x16;
      ++p;
    }
    // Two bytes carry over so that a head split between pieces, such as 41 10 | 16, is still
    // found.
    kept = std::min<size_t>(2, kept + got);
    std::memmove(piece.data(), stop - kept, kept);
    at += got;
  }
  return 0;
}

}  // namespace

int survey_file(const ByteSource& source, uint64_t start, uint64_t end, bool& mt32) {
  mt32 = false;
  bool may = false;
  int error = may_address_mt32(source, start, end, may);
  // The byte scan can match by chance, so a hit only leads on to the walk of real events.
  if (error != 0 || !may) return error;
  XmiReader reader;
  xmi_start(reader, source.total);
  reader.offset = start;
  const int read_error = step_structure(source, reader, end, [&](const XmiStep& step) {
    if ((step.notices & NOTICE_SEQUENCE_START) == 0) return true;
    SequenceCount count;
    error = survey_sequence(source, reader.offset, reader.chunk_end, count);
    mt32 = count.mt32_tune;
    // Returning false ends the walk at the first match or failed read; `error` outlives the lambda
    // to report the latter.
    return error == 0 && !mt32;
  });
  return read_error != 0 ? read_error : error;
}

int survey_sequence(const ByteSource& source, uint64_t start, uint64_t end, SequenceCount& count) {
  constexpr size_t PIECE = BLOCK_SIZE;
  std::vector<uint8_t> piece(PIECE + WINDOW_SLACK);
  // No event is shorter than two bytes, which bounds the records of a piece.
  std::vector<uint32_t> records(PIECE / 2 + 1);
  EventScan scan;
  start_events(scan, start, end);
  size_t held = 0;  // bytes of an event that the last piece cut, at the front
  while (events_open(scan)) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(PIECE - held, end - scan.offset - held));
    int error = 0;
    const size_t got = read_source_at(source, scan.offset + held, piece.data() + held, want, error);
    if (error != 0) return error;
    const size_t length = held + got;
    // The reader loads whole words past `length`; zeros keep leftovers of an earlier piece out of
    // them.
    std::fill(piece.begin() + static_cast<std::ptrdiff_t>(length), piece.end(), uint8_t{0});
    size_t events = 0;
    const size_t taken = read_events(scan, piece.data(), length, records.data(), events);
    // Must come before the copy below, since the records are positions in the piece as it was
    // read.
    count_records(scan.count, piece.data(), records.data(), events, true);
    held = length - taken;
    std::copy(piece.begin() + static_cast<std::ptrdiff_t>(taken), piece.begin() + static_cast<std::ptrdiff_t>(length),
              piece.begin());
    // A short read means the input ended; closing the scan here also ends the loop.
    if (got < want) end_events_with_input(scan, held);
  }
  count = scan.count;
  return 0;
}

void assign_parts(const SequenceCount& count, const SequencePlan& plan, int8_t (&output_of)[16]) {
  reset_slots();
  channel_slots.part_channels = plan.part_channels;
  // Channels without events keep their own number.
  for (int ch = 0; ch < 16; ++ch) output_of[ch] = static_cast<int8_t>(ch);
  for (int i = 0; i < count.channels_seen; ++i) {
    const int ch = count.order[i];
    output_of[ch] = static_cast<int8_t>(assign_channel(channel_slots, ch));
  }
}
