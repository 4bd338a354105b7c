// A tune's MIDI file over arbitrary bytes taken for the data of an EVNT
// chunk, handed over in pieces as the walk of the music hands them: always
// a whole format 0 file, its track read back event by event to its End of
// Track, no note-on without a note-off after it, every volume scaled.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "byte_stream.h"
#include "midi_file.h"
#include "xmi_events.h"

namespace {

uint32_t be(const uint8_t* p, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | p[i];
  return value;
}

// A variable-length number at `at`, within `end`; aborts where it runs off.
uint32_t number(const std::vector<uint8_t>& b, size_t& at, size_t end) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= end) std::abort();
    const uint8_t byte = b[at++];
    value = value << 7 | (byte & 0x7F);
    if ((byte & 0x80) == 0) return value;
  }
  std::abort();
}

// The file of the events at `input`, read in pieces of `piece` bytes.
MidiTrack track_of(const uint8_t* input, size_t size, size_t piece, bool for_mt32) {
  MidiTrack track;
  start_track(track, nullptr, for_mt32);
  std::vector<uint8_t> data(input, input + size);
  data.resize(size + WINDOW_SLACK, 0);
  std::vector<uint32_t> records(size / 2 + 1);
  EventScan scan;
  start_events(scan, 0, size);
  for (size_t at = 0; events_open(scan) && at < size;) {
    const size_t length = std::min(piece, size - at);
    size_t count = 0;
    const size_t taken = read_events(scan, data.data() + at, length, records.data(), count);
    add_events(track, data.data() + at, taken, scan.continued, records.data(), count);
    if (taken == 0 && length == size - at) break;
    at += taken;
    if (taken == 0) break;
  }
  end_track(track);
  return track;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the piece size and the file's kind.
  const size_t piece = 16 + input[0] % 64 * 16;
  const bool for_mt32 = (input[0] & 0x80) != 0;
  const MidiTrack track = track_of(input + 1, size - 1, piece, for_mt32);
  const std::vector<uint8_t>& b = track.memory;
  if (b.size() < 22 || be(b.data(), 4) != 0x4D546864 || be(b.data() + 4, 4) != 6 || be(b.data() + 8, 4) != 1 ||
      be(b.data() + 12, 2) != 60 || be(b.data() + 14, 4) != 0x4D54726B || be(b.data() + 18, 4) != b.size() - 22) {
    std::abort();
  }
  std::map<std::pair<int, int>, int> sounding;  // by channel and key
  uint32_t ons = 0;
  bool ended = false;
  for (size_t at = 22; at < b.size();) {
    if (ended) std::abort();  // nothing after End of Track
    number(b, at, b.size());
    if (at >= b.size()) std::abort();
    const uint8_t status = b[at++];
    if (status < 0x80) std::abort();  // no running status is written
    if (status == 0xFF || status == 0xF0 || status == 0xF7) {
      if (status == 0xFF) {
        if (at >= b.size()) std::abort();
        const uint8_t type = b[at++];
        if (type == 0x2F) ended = true;
      }
      const uint32_t length = number(b, at, b.size());
      if (length > b.size() - at) std::abort();
      at += length;
      continue;
    }
    const size_t data = (status & 0xE0) == 0xC0 ? 1 : 2;
    if (at + data > b.size()) std::abort();
    for (size_t i = 0; i < data; ++i) {
      if (b[at + i] >= 0x80) std::abort();
    }
    // A volume is the driver's: 90% of the tune's at most (127 only in
    // the MT-32's start-up).
    if ((status & 0xF0) == 0xB0 && b[at] == 7 && b[at + 1] > 114 && !(for_mt32 && b[at + 1] == 127)) std::abort();
    const std::pair<int, int> note{status & 0x0F, b[at]};
    if ((status & 0xF0) == 0x90) {
      ++sounding[note];
      ++ons;
    }
    // The tune's own note-offs are copied too: a key may go below zero.
    if ((status & 0xF0) == 0x80) --sounding[note];
    at += data;
  }
  if (!ended || ons != track.notes) std::abort();
  for (const auto& note : sounding) {
    if (note.second > 0) std::abort();  // a note-on without its note-off
  }
  return 0;
}
