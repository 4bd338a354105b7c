/*
 * Turns the events of an XMI chunk into a standard MIDI file of format 0, with a single track. An
 * XMI note carries its duration, while MIDI wants a separate note-off, so the ends of sounding
 * notes wait in a queue and are written when time reaches them. The track is built first, because
 * its length stands in the header before it.
 */
#include "midi_file.h"

#include <algorithm>
#include <queue>

#include "byte_stream.h"
#include "midi_bytes.h"
#include "xmi_events.h"

namespace {

constexpr uint8_t TEMPO = 0x51;

struct NoteOff {
  uint64_t tick;
  uint64_t order;  // of the notes' onsets: of two at one tick, the first ends first
  uint8_t status, key;
  // With std::greater this puts the earliest end on top of the queue.
  bool operator>(const NoteOff& other) const {
    return tick != other.tick ? tick > other.tick : order > other.order;
  }
};

struct Track {
  std::vector<uint8_t> bytes;
  uint64_t written_tick = 0;  // of the last event written

  // Seven bits a byte, highest group first, with the top bit set on all but the last: 200 becomes
  // 0x81 0x48. Five groups hold any 32-bit value.
  void number(uint32_t value) {
    uint8_t groups[5];
    int count = 0;
    do {
      groups[count++] = static_cast<uint8_t>(value & 0x7F);
      value >>= 7;
    } while (value != 0);
    while (count-- > 1) bytes.push_back(static_cast<uint8_t>(groups[count] | 0x80));
    bytes.push_back(groups[0]);
  }
  // The delta time up to `tick`, then the event's bytes.
  void event(uint64_t tick, const uint8_t* data, size_t count) {
    // Ticks must not go backwards, or the unsigned difference would wrap. The limit is the largest
    // delta time that a MIDI file's four bytes can hold.
    number(static_cast<uint32_t>(std::min<uint64_t>(tick - written_tick, 0x0FFFFFFF)));
    written_tick = tick;
    bytes.insert(bytes.end(), data, data + count);
  }
};

void put_be(std::vector<uint8_t>& out, uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

MidiFile midi_file_of(const uint8_t* events, size_t length) {
  MidiFile file;
  // The reader of events wants readable bytes after the chunk's.
  std::vector<uint8_t> data(events, events + length);
  data.resize(length + WINDOW_SLACK, 0);
  std::vector<uint32_t> records(length / 2 + 1);
  EventScan scan;
  start_events(scan, 0, length);
  size_t count = 0;
  const size_t taken = read_events(scan, data.data(), length, records.data(), count);
  // The input ran out with the scan still open, so it is told how many bytes were left over.
  if (events_open(scan)) end_events_with_input(scan, length - taken);
  file.whole = scan.state == EventsEnd::CHUNK_END || scan.state == EventsEnd::TRACK_END;

  Track track;
  const uint8_t tempo[] = {META_EVENT, TEMPO, 3, MIDI_FILE_TEMPO >> 16, MIDI_FILE_TEMPO >> 8 & 0xFF,
                           MIDI_FILE_TEMPO & 0xFF};
  track.event(0, tempo, sizeof tempo);
  std::priority_queue<NoteOff, std::vector<NoteOff>, std::greater<NoteOff>> offs;
  auto end_notes_until = [&](uint64_t tick) {
    // Ends at this very tick are included, so a key struck again at once gets its note-off before
    // the new note-on.
    while (!offs.empty() && offs.top().tick <= tick) {
      const NoteOff off = offs.top();
      offs.pop();
      const uint8_t message[] = {static_cast<uint8_t>(NOTE_OFF | status_channel(off.status)), off.key, 0x40};
      track.event(off.tick, message, sizeof message);
    }
  };
  uint64_t tick = 0;
  size_t after = 0;  // the end of the event before: what lies between is intervals
  for (size_t k = 0; k < count; ++k) {
    const size_t at = records[k] & RECORD_AT;
    // XMI intervals are plain bytes to be added up: 127, 127, 10 make 264 ticks.
    for (size_t i = after; i < at; ++i) tick += data[i];
    const uint8_t* event = data.data() + at;
    const uint8_t status = event[0];
    size_t size = 0;
    if (status >= SYSTEM) {
      const EventHead head = event_head(event);
      size = head.head + head.length;
    } else {
      size = channel_event_length(event);
    }
    // The size has to take in a note's duration, or those bytes would be added to the time as
    // intervals.
    after = at + size;
    end_notes_until(tick);
    // The file keeps the one tempo written at tick 0; the time before a dropped event has been
    // counted already.
    if (status == META_EVENT && event[1] == TEMPO) continue;
    if (status == META_EVENT && event[1] == END_OF_TRACK) break;
    if (status_class(status) == 0x90) {
      const Number duration = read_number(event + 3);
      track.event(tick, event, 3);
      // A note at tick 100 with duration 60 ends at 160. The running note count also serves as the
      // order.
      offs.push({tick + duration.value, file.notes++, status, event[1]});
      continue;
    }
    // A length that runs past the chunk is cut at its end, so none of the padding is copied.
    track.event(tick, event, std::min(size, length - at));
  }
  end_notes_until(UINT64_MAX);
  const uint8_t end[] = {META_EVENT, END_OF_TRACK, 0};
  // The last note may end after the last event, or the intervals may run on after it; the track
  // ends at the later of the two.
  track.event(std::max(tick, track.written_tick), end, sizeof end);

  std::vector<uint8_t>& out = file.bytes;
  const uint8_t header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
  out.assign(header, header + sizeof header);
  put_be(out, MIDI_FILE_DIVISION, 2);
  const uint8_t chunk[] = {'M', 'T', 'r', 'k'};
  out.insert(out.end(), chunk, chunk + sizeof chunk);
  put_be(out, static_cast<uint32_t>(track.bytes.size()), 4);
  out.insert(out.end(), track.bytes.begin(), track.bytes.end());
  return file;
}
