/*
 * Reads events with a byte-by-byte state machine and uses the result as the yardstick for the
 * product's faster reader. The comparison feeds that reader the same data in pieces, checks each
 * event's place and the intervals before it, then checks how the reading ended, and returns the
 * first difference it meets. A separate walk with the container reader finds the chunks whose data
 * can be put through this.
 */
#include "reference_events.h"

#include <algorithm>

#include "byte_stream.h"
#include "xmi_events.h"
#include "xmi_reader.h"

ReferenceRead reference_events(const Bytes& input, uint64_t offset, uint64_t end) {
  enum State { BETWEEN, DATA, DURATION, META_TYPE, LENGTH, EVENT_DATA, ENDED };
  ReferenceRead read;
  State state = BETWEEN;
  ReferenceEvent event = {};
  int data_left = 0, data_used = 0, number_bytes = 0;
  uint64_t ticks = 0, event_data_left = 0;
  bool gap = false;
  auto stop = [&read](const char* reason, uint64_t event_offset, uint64_t at) {
    read.end = reason;
    read.event_offset = event_offset;
    read.unparsed_from = at;
  };
  const uint64_t last = std::min<uint64_t>(end, input.size());
  for (uint64_t at = offset; at < last; ++at) {
    const uint8_t byte = input[at];
    switch (state) {
      case BETWEEN:
        // Each interval byte counts by itself and is added to the sum, unlike the durations and
        // lengths below: 127, 127, 10 makes 264 ticks.
        if (byte < 0x80) {
          ticks += byte;
          gap = true;
          break;
        }
        event = ReferenceEvent{at, byte, 0, {0, 0}, 0, ticks, gap};
        gap = false;
        data_used = 0;
        if (byte >= 0x80 && byte < 0xF0) {
          state = DATA;
          // The mask matches 0xC0 to 0xDF, program change and channel pressure, which carry one
          // data byte; the other channel messages carry two.
          data_left = (byte & 0xE0) == 0xC0 ? 1 : 2;
        } else if (byte == 0xFF) {
          state = META_TYPE;
        } else if (byte == 0xF0 || byte == 0xF7) {
          state = LENGTH;
          number_bytes = 0;
        } else {
          stop("a status byte that starts no event", at, at);
          return read;
        }
        break;
      case DATA:
        if (byte >= 0x80) {
          stop("a data byte of 0x80 or more", event.offset, at);
          return read;
        }
        event.data[data_used++] = byte;
        if (--data_left > 0) break;
        // In XMI a note-on is followed by its duration, so it is not recorded until that number
        // has been read.
        if ((event.status & 0xF0) == 0x90) {
          state = DURATION;
          number_bytes = 0;
        } else {
          read.events.push_back(event);
          state = BETWEEN;
        }
        break;
      case DURATION:
      case LENGTH:
        // Seven bits a byte, highest first, with the high bit set on all but the last: 0x81 0x48
        // gives 1 * 128 + 72 = 200.
        event.number = event.number << 7 | (byte & 0x7F);
        if (byte >= 0x80) {
          // A fourth byte that still announces another one stops the reading, so a number has at
          // most 28 bits and fits the 32-bit field.
          if (++number_bytes == 4) {
            stop("a number longer than four bytes", event.offset, at);
            return read;
          }
          break;
        }
        if (state == DURATION) {
          read.events.push_back(event);
          state = BETWEEN;
          break;
        }
        // Measured against the chunk's end, not the input's, so an event that fits its chunk but
        // is missing bytes in a short file is reported as cut off instead. The subtraction cannot
        // wrap, as `at` is below `end` here.
        if (event.number > end - (at + 1)) {
          stop("an event length that runs past its EVNT chunk", event.offset, at);
          return read;
        }
        // Recorded before its data is passed over, so an event cut off within that data is still
        // in the list.
        read.events.push_back(event);
        event_data_left = event.number;
        state = event_data_left > 0 ? EVENT_DATA : BETWEEN;
        // With no data to pass, EVENT_DATA is never entered, so the usual End of Track, of length
        // 0, has to be recognised here.
        if (event_data_left == 0 && event.status == 0xFF && event.type == 0x2F) state = ENDED;
        break;
      case META_TYPE:
        if (byte >= 0x80) {
          stop("a meta event type of 0x80 or more", event.offset, at);
          return read;
        }
        event.type = byte;
        state = LENGTH;
        number_bytes = 0;
        break;
      case EVENT_DATA:
        if (--event_data_left == 0) state = event.status == 0xFF && event.type == 0x2F ? ENDED : BETWEEN;
        break;
      case ENDED:
        break;
    }
  }
  if (state == ENDED) {
    // Bytes after End of Track were passed over without being parsed, so they cannot turn this
    // into an error.
    read.end = "End of Track";
  } else if (state != BETWEEN) {
    stop(last == end ? "an event cut off by the end of its EVNT chunk" : "an event cut off by the end of the file",
         event.offset, last);
  }
  return read;
}

std::vector<Chunk> evnt_chunks(const Bytes& archive) {
  std::vector<Chunk> chunks;
  XmiReader reader;
  xmi_start(reader, archive.size());
  for (size_t i = 0; i < archive.size();) {
    if (xmi_in_sequence(reader)) {
      chunks.push_back({reader.offset, reader.chunk_end});
      // Jumps over the chunk's data, then tells the reader that the sequence is over, so that it
      // looks for the next chunk from there.
      i = static_cast<size_t>(reader.chunk_end);
      xmi_end_sequence(reader);
      continue;
    }
    i += xmi_pass(reader, archive.data() + i, archive.size() - i);
    // The pass may have used up the archive, so the single step needs its own check.
    if (i < archive.size()) xmi_step(reader, archive[i++]);
  }
  return chunks;
}

std::string read_difference(const Bytes& data, size_t piece) {
  const ReferenceRead reference = reference_events(data, 0, data.size());
  EventScan scan;
  start_events(scan, 0, data.size());
  // An event takes at least two bytes, so half the data's size is room enough even if one piece
  // holds everything.
  std::vector<uint32_t> records(data.size() / 2 + 2);
  size_t found = 0;
  for (int pieces = 0; events_open(scan); ++pieces) {
    const size_t length = std::min<size_t>(piece, data.size() - scan.offset);
    // A piece of its own, with zeros or high bytes after it in turn (a
    // window's slack, or what the input holds after the chunk), which must
    // not be seen.
    Bytes bytes(data.begin() + static_cast<std::ptrdiff_t>(scan.offset),
                data.begin() + static_cast<std::ptrdiff_t>(scan.offset + length));
    bytes.resize(length + WINDOW_SLACK, pieces % 2 == 0 ? 0x00 : 0xFF);
    // Kept before the call, which moves the scan's offset on; the records count from the start of
    // the piece.
    const uint64_t from = scan.offset;
    size_t count = 0;
    const size_t taken = read_events(scan, bytes.data(), length, records.data(), count);
    for (size_t k = 0; k < count; ++k, ++found) {
      const std::string at = "event " + std::to_string(found);
      if (found >= reference.events.size()) return at + ": more events than the reference";
      const ReferenceEvent& e = reference.events[found];
      if (from + (records[k] & RECORD_AT) != e.offset) {
        return at + " at " + std::to_string(from + (records[k] & RECORD_AT)) + ", not " + std::to_string(e.offset);
      }
      if (((records[k] & AFTER_GAP) != 0) != e.after_gap) return at + ": intervals before it or not";
    }
    // Without progress the loop would never end, so this is reported as a difference.
    if (taken == 0 && events_open(scan)) return "a piece at " + std::to_string(from) + " took nothing";
  }
  if (found != reference.events.size()) {
    return std::to_string(found) + " events, not " + std::to_string(reference.events.size());
  }
  if (reference.end == "chunk end") return scan.state == EventsEnd::CHUNK_END ? "" : "the end: not the chunk's";
  if (reference.end == "End of Track") return scan.state == EventsEnd::TRACK_END ? "" : "the end: not End of Track";
  if (scan.reason != reference.end) return std::string("the end: ") + scan.reason + ", not " + reference.end;
  if (scan.event_offset != reference.event_offset) return "the end's event at another offset";
  // The offending byte is compared only for this state; for other early ends the reason and the
  // event's offset suffice.
  if (scan.state == EventsEnd::NOT_PARSED && scan.unparsed_from != reference.unparsed_from) {
    return "the end's byte at another offset";
  }
  return "";
}
