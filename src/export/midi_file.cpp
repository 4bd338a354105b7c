/*
 * Writes one tune as a MIDI file with a single track, to a file or to memory. start_track writes
 * the header and any MT-32 setup, add_events takes the tune's events piece by piece, and end_track
 * closes the track and fills in its length; they must be called in that order. Events gather in
 * `pending` with delta times counted from `written_tick`, and note-offs wait in `offs` until the
 * tune's time reaches them.
 */
#include "midi_file.h"

#include <algorithm>
#include <cerrno>

#include "meta_names.h"
#include "midi_bytes.h"

namespace {

constexpr uint8_t TEMPO = 0x51;
constexpr uint8_t VOLUME = 7;
constexpr size_t FLUSH_AT = 64 * 1024;

// Roland's exclusive message to the MT-32 (model 0x16, device 0x10):
// data set at `address`, with its checksum.
std::vector<uint8_t> data_set(const uint8_t (&address)[3], const std::vector<uint8_t>& data) {
  std::vector<uint8_t> message = {EXCLUSIVE_START, 0x41, 0x10, 0x16, 0x12, address[0], address[1], address[2]};
  message.insert(message.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (size_t i = 5; i < message.size(); ++i) sum += message[i];
  // The sum runs over address and data, from index 5. The reset message sums to 0x7F, 127, so its
  // checksum is 1; the outer remainder turns 128 into 0 where the sum divides evenly.
  message.push_back(static_cast<uint8_t>((128 - sum % 128) % 128));
  message.push_back(EXCLUSIVE_END);
  return message;
}

// Hands `count` bytes to the file, or to memory.
void write_bytes(MidiTrack& t, const uint8_t* bytes, size_t count) {
  if (t.file == nullptr) {
    t.memory.insert(t.memory.end(), bytes, bytes + count);
    return;
  }
  errno = 0;
  if (std::fwrite(bytes, 1, count, t.file) != count) t.write_error = errno != 0 ? errno : EIO;
}

void write_pending(MidiTrack& t) {
  // After a failed write the bytes are dropped, so `pending` cannot grow without end, and the
  // first error is kept for end_track to return.
  if (t.pending.empty() || t.write_error != 0) {
    t.pending.clear();
    return;
  }
  write_bytes(t, t.pending.data(), t.pending.size());
  t.bytes += t.pending.size();
  // Only bytes that pass through `pending` count here; the header goes straight to write_bytes,
  // since a track's length leaves it out.
  t.track_bytes += t.pending.size();
  t.pending.clear();
}

void put_number(MidiTrack& t, uint32_t value) {
  uint8_t groups[5];
  int count = 0;
  // Seven bits a group, lowest first, then written in reverse with the high bit on all but the
  // last: 200 becomes 0x81 0x48. The loop runs at least once, so 0 still gives a byte.
  do {
    groups[count++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count-- > 1) t.pending.push_back(static_cast<uint8_t>(groups[count] | 0x80));
  t.pending.push_back(groups[0]);
}

// The delta time from the event written last up to `tick`.
void put_delta(MidiTrack& t, uint64_t tick) {
  // `tick` must not lie before `written_tick`, or the unsigned difference wraps. The cap is the
  // largest number that four bytes hold in a MIDI file.
  put_number(t, static_cast<uint32_t>(std::min<uint64_t>(tick - t.written_tick, 0x0FFFFFFF)));
  t.written_tick = tick;
}

// The delta time up to `tick`, then the event's bytes.
void put_event(MidiTrack& t, uint64_t tick, const uint8_t* data, size_t count) {
  put_delta(t, tick);
  t.pending.insert(t.pending.end(), data, data + count);
  if (t.pending.size() >= FLUSH_AT) write_pending(t);
}

// A system exclusive message (its F0 first) as a file holds it: F0, the
// length of the rest, the rest.
void put_exclusive(MidiTrack& t, uint64_t tick, const std::vector<uint8_t>& message) {
  put_delta(t, tick);
  t.pending.push_back(EXCLUSIVE_START);
  put_number(t, static_cast<uint32_t>(message.size() - 1));
  t.pending.insert(t.pending.end(), message.begin() + 1, message.end());
}

void end_notes_until(MidiTrack& t, uint64_t tick) {
  // Notes due at `tick` itself end too, so a key struck again at that moment is released before
  // its new note, not after it.
  while (!t.offs.empty() && t.offs.top().tick <= tick) {
    const MidiTrack::NoteOff off = t.offs.top();
    t.offs.pop();
    const uint8_t message[] = {static_cast<uint8_t>(NOTE_OFF | status_channel(off.status)), off.key, 0x40};
    put_event(t, off.tick, message, sizeof message);
  }
}

void put_be(std::vector<uint8_t>& out, uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<std::vector<uint8_t>> mt32_setup_messages() {
  std::vector<std::vector<uint8_t>> messages;
  // All parameters reset.
  messages.push_back(data_set({0x7F, 0x00, 0x00}, {0x00}));
  // The system area from its reverb on: reverb mode 0 (room), time 3,
  // level 2; the partial reserve of parts 1-8 and the rhythm part; parts 1-8
  // on MIDI 2-9 and the rhythm part on MIDI 10.
  messages.push_back(data_set({0x10, 0x00, 0x01}, {0, 3, 2, 3, 4, 3, 4, 3, 4, 3, 4, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // The parts' programs, then full volume and the centre.
  const uint8_t programs[] = {68, 48, 95, 78, 41, 3, 110, 122};
  // Channels count from 0 in a status byte: part 1 is on channel 1, which is MIDI 2, as the system
  // area above sets it.
  for (int part = 0; part < 8; ++part) {
    const uint8_t channel = static_cast<uint8_t>(part + 1);
    messages.push_back({static_cast<uint8_t>(PROGRAM_CHANGE | channel), programs[part]});
    messages.push_back({static_cast<uint8_t>(0xB0 | channel), VOLUME, 127});
    messages.push_back({static_cast<uint8_t>(0xB0 | channel), 10, 64});
  }
  return messages;
}

void start_track(MidiTrack& t, std::FILE* file, bool for_mt32) {
  t = MidiTrack{};
  t.file = file;
  t.for_mt32 = for_mt32;
  std::vector<uint8_t> header = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
  put_be(header, MIDI_FILE_DIVISION, 2);
  header.insert(header.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});  // the length comes at the end
  write_bytes(t, header.data(), header.size());
  t.bytes = header.size();
  const uint8_t tempo[] = {META_EVENT, TEMPO, 3, MIDI_FILE_TEMPO >> 16, MIDI_FILE_TEMPO >> 8 & 0xFF,
                           MIDI_FILE_TEMPO & 0xFF};
  put_event(t, 0, tempo, sizeof tempo);
  if (!for_mt32) return;
  const std::vector<std::vector<uint8_t>> setup = mt32_setup_messages();
  for (size_t i = 0; i < setup.size(); ++i) {
    // Only the reset goes out at tick 0; the rest come at SETUP_TICKS, so that they do not arrive
    // while the unit is still resetting.
    const uint64_t tick = i == 0 ? 0 : SETUP_TICKS;
    if (setup[i][0] == EXCLUSIVE_START) {
      put_exclusive(t, tick, setup[i]);
    } else {
      put_event(t, tick, setup[i].data(), setup[i].size());
    }
  }
  t.tick = t.start = START_TICKS;
}

void add_events(MidiTrack& t, const uint8_t* events, size_t taken, size_t continued, const uint32_t* records,
                size_t count) {
  if (t.ended) return;
  // The rest of an event that the piece before cut off. It is copied only if its start was: a
  // tempo event is left out whole.
  if (continued > 0 && t.copying) {
    t.pending.insert(t.pending.end(), events, events + continued);
    if (t.pending.size() >= FLUSH_AT) write_pending(t);
  }
  size_t after = continued;  // the end of the event before: what lies between is intervals
  for (size_t k = 0; k < count && !t.ended; ++k) {
    const size_t at = records[k] & RECORD_AT;
    // Intervals are plain bytes that add up, not MIDI's seven-bit groups: 127, 127, 2 moves the
    // time on by 256 ticks.
    for (size_t i = after; i < at; ++i) t.tick += events[i];
    const uint8_t* event = events + at;
    const uint8_t status = event[0];
    size_t size = 0;
    if (status >= SYSTEM) {
      const EventHead head = event_head(event);
      size = head.head + head.length;
      if (status == META_EVENT && names_a_tune(head.type) && t.name.empty()) {
        t.name = tune_name_of(event + head.head, std::min<size_t>(head.length, taken - at - head.head));
      }
    } else {
      size = channel_event_length(event);
    }
    const size_t in_piece = std::min(size, taken - at);
    after = at + in_piece;
    // Note-offs that fell due in the interval go first, to keep the track in order of time.
    end_notes_until(t, t.tick);
    t.end_tick = std::max(t.end_tick, t.tick);
    t.copying = false;
    if (status == META_EVENT && event[1] == END_OF_TRACK) {
      t.ended = true;
      break;
    }
    if (status == META_EVENT && event[1] == TEMPO) continue;  // the driver plays at its own speed
    if (status_class(status) == 0x90) {
      // A note-on here carries its duration after key and velocity. Three bytes are written and
      // the note-off is queued: a note at tick 100 lasting 60 ends at 160.
      const Number duration = read_number(event + 3);
      put_event(t, t.tick, event, 3);
      t.offs.push({t.tick + duration.value, t.notes++, status, event[1]});
      t.end_tick = std::max(t.end_tick, t.tick + duration.value);
      continue;
    }
    if (status_class(status) == 0xB0 && event[1] == VOLUME) {
      // The cap keeps the scaled volume a valid data byte; above 127 it would read as a status
      // byte.
      const uint8_t scaled[] = {status, VOLUME, static_cast<uint8_t>(std::min(127, event[2] * SEQUENCE_VOLUME / 100))};
      put_event(t, t.tick, scaled, sizeof scaled);
      continue;
    }
    put_event(t, t.tick, event, in_piece);
    t.copying = in_piece < size;
  }
  if (!t.ended) {
    // Intervals after the last event count now, as the next piece starts its own sum at its own
    // first byte.
    for (size_t i = after; i < taken; ++i) t.tick += events[i];
  }
}

bool end_track(MidiTrack& t) {
  // Ends all notes still sounding, however late. Their offs can lie past `tick`, so the end event
  // takes the later of the two times.
  end_notes_until(t, UINT64_MAX);
  const uint8_t end[] = {META_EVENT, END_OF_TRACK, 0};
  put_event(t, std::max(t.tick, t.written_tick), end, sizeof end);
  write_pending(t);
  // From here `end_tick` is the tune's length without the setup time before it, so a track is
  // ended once.
  t.end_tick = t.end_tick > t.start ? t.end_tick - t.start : 0;
  if (t.write_error != 0) return false;
  // The track's length, in its header.
  uint8_t length[4];
  for (int i = 0; i < 4; ++i) length[i] = static_cast<uint8_t>(t.track_bytes >> (24 - 8 * i));
  if (t.file == nullptr) {
    std::copy(length, length + 4, t.memory.begin() + 18);
    return true;
  }
  errno = 0;
  // The length stands at offset 18: 14 bytes of file header, then the four letters of MTrk. The
  // flush brings out write errors that buffering had held back.
  if (std::fseek(t.file, 18, SEEK_SET) != 0 || std::fwrite(length, 1, 4, t.file) != 4 || std::fflush(t.file) != 0) {
    t.write_error = errno != 0 ? errno : EIO;
  }
  return t.write_error == 0;
}
