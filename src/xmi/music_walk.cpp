#include "music_walk.h"

#include <algorithm>
#include <cstring>

#include "words.h"

namespace {

using Phase = MusicWalk::Phase;

// Where the two windows differ, from the word of byte `from` on.
void mark_differs(MusicWalk& w, size_t from) {
  const size_t words = (w.window.used + 63) / 64;
  if (w.differs.size() < words + 1) w.differs.resize(words + 1);  // a word more, for a look past the last
  const uint8_t* a = w.window.data();
  const uint8_t* b = w.second.data();
  for (size_t k = from / 64; k < words; ++k) {
    uint64_t bits = 0;
    for (size_t part = 0; part < 8; ++part) {
      const size_t i = 64 * k + 8 * part;
      bits |= high_bits_of(nonzero_bytes(load_word(a + i) ^ load_word(b + i))) << (8 * part);
    }
    w.differs[k] = bits;
  }
  w.differs[words] = 0;
}

// The second window takes the bytes that the first has from `from` on;
// its marks are made again from `marks` on.
void fill_second(MusicWalk& w, size_t from, size_t marks) {
  grow_window(w.second, w.window.capacity);
  w.second.base = w.window.base;
  const size_t count = w.window.used - from;
  if (count > 0) {
    w.beside->fill(w.beside->context, w.second.data() + from, w.window.data() + from, w.window.base + from, count);
  }
  w.second.used = w.window.used;
  std::memset(w.second.data() + w.second.used, 0, WINDOW_SLACK);
  mark_differs(w, marks);
}

// Writes out (where there is a sink) the first `done` bytes, moves the
// rest to the front and reads on; returns the bytes read.
size_t move_on(MusicWalk& w, size_t done) {
  const size_t kept = w.window.used - done;
  const size_t read = advance_window(w.window, done, *w.source, w.sink);
  w.at -= std::min(w.at, done);
  if (w.beside != nullptr) {
    std::memmove(w.second.data(), w.second.data() + done, kept);
    fill_second(w, kept, 0);  // the window moved: its marks with it
  }
  return read;
}

// Reads on until the window holds the input to `end` (or the input ends).
void read_to(MusicWalk& w, uint64_t end) {
  const size_t before = w.window.used;
  read_window_to(w.window, end, *w.source);
  if (w.beside != nullptr && w.window.used > before) fill_second(w, before, before);
}

void make_room(MusicWalk& w, size_t length) {
  const size_t room = length / 2 + 1;  // an event is two bytes at the least
  if (w.records.size() < room) w.records.resize(room);
}

// The events from `at` that the window holds, up to the chunk's end.
void read_piece(MusicWalk& w) {
  const size_t length = static_cast<size_t>(std::min(w.scan.end, w.window.end()) - (w.window.base + w.at));
  make_room(w, length);
  w.events = 0;
  w.taken = read_events(w.scan, w.window.data() + w.at, length, w.records.data(), w.events);
  w.from = w.at;
  w.at += w.taken;
}

void stop_on_read_error(MusicWalk& w, int error) {
  w.source->read_error = error;
  w.source->ended = true;
  w.phase = Phase::DONE;
}

// The EVNT chunk whose data starts at the reader's offset: held whole
// where it is short enough (almost every one is), else read once more
// from the source for its plan and handed out in pieces.
bool begin_sequence(MusicWalk& w) {
  if (w.file_mt32) ++w.count.mt32_tunes;
  const uint64_t start = w.reader.offset, end = w.reader.chunk_end;
  const uint64_t stop = std::min(end, w.count.length);  // a tune cut by the end of the file
  start_events(w.scan, start, end);
  w.first = true;
  if (stop - start <= w.hold) {
    if (stop > w.window.base + w.window.capacity) move_on(w, w.at);
    read_to(w, stop);
    w.from = w.at;
    w.events = w.taken = 0;
    w.unread = true;
    w.phase = Phase::TAIL;
    if (!w.lazy) read_held_events(w);
    return true;
  }
  w.unread = false;
  const int error = survey_sequence(*w.source, start, end, w.plan);
  if (error != 0) {
    stop_on_read_error(w, error);
    return false;
  }
  read_piece(w);
  w.phase = events_open(w.scan) ? Phase::PIECES : Phase::TAIL;
  return true;
}

// Whether any tune of the bytes `data` to `stop` (the window's, from the
// XMI file's header on), stepped by `r` as the header left it, addresses
// an MT-32.
bool tunes_address_mt32(MusicWalk& w, XmiReader r, size_t from, size_t stop) {
  const uint8_t* data = w.window.data();
  for (size_t i = from; i < stop;) {
    i += xmi_pass(r, data + i, stop - i);
    if (i == stop) break;
    const XmiStep step = xmi_step(r, data[i++]);
    if ((step.notices & NOTICE_SEQUENCE_START) == 0) continue;
    const uint64_t events_end = std::min<uint64_t>(r.chunk_end, w.window.base + stop);
    EventScan scan;
    start_events(scan, r.offset, r.chunk_end);
    const size_t length = static_cast<size_t>(events_end - r.offset);
    make_room(w, length);
    size_t events = 0;
    read_events(scan, data + i, length, w.records.data(), events);
    if (scan.count.mt32_tune) return true;
    if (r.chunk_end > w.window.base + stop) break;
    xmi_end_sequence(r);
    i = static_cast<size_t>(r.offset - w.window.base);
  }
  return false;
}

// An XMI file's music begins: whether any of its tunes addresses an MT-32
// (a Roland MT-32 exclusive message), told from its bytes held in the
// window, which its tunes are read from next. A file longer than the hold
// is read once more for it.
void look_for_mt32(MusicWalk& w) {
  const uint64_t start = w.reader.music_start, end = w.reader.music_end;
  w.file_mt32 = false;
  if (end - start <= w.hold) {
    if (end > w.window.base + w.window.capacity) move_on(w, w.at);
    read_to(w, end);
  }
  if (w.window.end() < end && !w.source->ended) {
    const int error = survey_file(*w.source, start, end, w.file_mt32);
    if (error != 0) stop_on_read_error(w, error);
    return;
  }
  const size_t stop = static_cast<size_t>(std::min(end, w.window.end()) - w.window.base);
  // 0x41, any byte, 0x16 heads every MT-32 exclusive message, and is rare
  // elsewhere: most files need no more than this look.
  const uint8_t* data = w.window.data();
  bool may = false;
  for (const uint8_t* p = data + w.at; !may && p < data + stop; ++p) {
    p = static_cast<const uint8_t*>(std::memchr(p, 0x41, static_cast<size_t>(data + stop - p)));
    if (p == nullptr) break;
    may = data + stop - p > 2 && p[2] == 0x16;
  }
  if (may) w.file_mt32 = tunes_address_mt32(w, w.reader, w.at, stop);
}

void note_notices(MusicWalk& w, uint8_t notices) {
  if (notices & NOTICE_HEADER) {
    ++w.count.xmi_headers;
    if (xmi_music_begins(w.reader)) w.phase = Phase::LOOK;
  }
  if (notices & NOTICE_CUT) {
    w.count.cut = true;
    chunk_name(w.reader.cut_chunk, w.count.cut_chunk);
    if (w.reader.cut_chunk == 0) w.count.cut_chunk[0] = '\0';
    w.count.cut_offset = w.reader.cut_offset;
    w.count.cut_tune = (notices & NOTICE_SEQUENCE_START) != 0;
  }
  if (notices & NOTICE_SEQUENCE_START) {
    if (w.count.tunes++ == 0) {
      w.count.first_file = w.reader.file_number;
      w.count.first_place = w.reader.file_sequence;
    }
    w.count.last_file = w.reader.file_number;
    w.count.last_place = w.reader.file_sequence;
    w.count.most_tunes = std::max(w.count.most_tunes, w.reader.file_sequence);
    w.phase = Phase::SEQUENCE;
  }
}

}  // namespace

void read_held_events(MusicWalk& w) {
  if (!w.unread) return;
  w.unread = false;
  const size_t length = static_cast<size_t>(std::min(w.scan.end, w.window.end()) - (w.window.base + w.from));
  make_room(w, length);
  uint8_t* data = w.window.data() + w.from;
  w.taken = read_events(w.scan, data, length, w.records.data(), w.events);
  if (events_open(w.scan)) end_events_with_input(w.scan, length - w.taken);
  count_records(w.scan.count, data, w.records.data(), w.events, needs_note_counts(w.scan.count));
  w.plan = w.scan.count;
  w.at = w.from + w.taken;
}

void start_walk(MusicWalk& w, ByteSource& source, ByteSink* sink, const Beside* beside, bool every_byte) {
  w = MusicWalk{};
  w.source = &source;
  w.sink = sink;
  w.beside = beside;
  w.every_byte = every_byte;
  // Sixteen bytes at the least hold the longest event's head that a piece
  // must hold whole.
  const size_t capacity = std::max<size_t>(16, std::min(source.block_size, BLOCK_SIZE));
  start_window(w.window, capacity);
  if (beside != nullptr) {
    start_window(w.second, capacity);
    w.differs.assign(capacity / 64 + 2, 0);
  }
  // Four blocks: ten times the longest sequence of the samples.
  w.hold = 4 * capacity;
  xmi_start(w.reader, source.total);
  w.count.length = source.total;
}

Found walk_on(MusicWalk& w) {
  for (;;) {
    switch (w.phase) {
      case Phase::CONTAINER: {
        if (w.at == w.window.used) {
          move_on(w, w.at);
          if (w.window.used == 0) {
            if (w.source->read_error == 0) note_notices(w, xmi_finish(w.reader));
            w.phase = Phase::DONE;
          }
          continue;
        }
        const XmiRole passing = w.reader.mode == XmiReader::Mode::SEARCH ? XmiRole::OUTSIDE : w.reader.skip_role;
        const size_t passed = xmi_pass(w.reader, w.window.data() + w.at, w.window.used - w.at);
        if (passed > 0) {
          w.from = w.at;
          w.at += passed;
          w.to = w.at;
          if (w.every_byte) {
            w.role = passing;
            return Found::PASSED;
          }
          if (w.at == w.window.used) continue;
        }
        w.from = w.at;
        w.step = xmi_step(w.reader, w.window.data()[w.at++]);
        w.role = w.step.role;
        note_notices(w, w.step.notices);
        if (w.step.notices != 0 || w.every_byte) return Found::STEPPED;
        continue;
      }
      case Phase::LOOK:
        w.phase = Phase::CONTAINER;
        look_for_mt32(w);
        continue;
      case Phase::SEQUENCE:
        if (begin_sequence(w)) return Found::EVENTS;
        continue;
      case Phase::PIECES: {
        // The piece ended inside an event: its bytes go to the front.
        if (move_on(w, w.at) == 0) {
          end_events_with_input(w.scan, w.window.used);
          w.phase = Phase::TAIL;
          continue;
        }
        w.first = false;
        read_piece(w);
        if (!events_open(w.scan)) w.phase = Phase::TAIL;
        return Found::EVENTS;
      }
      case Phase::TAIL: {
        // What the chunk holds after its events is no event.
        const uint64_t end = w.reader.chunk_end;
        if (w.window.base + w.at < end) {
          if (w.at < w.window.used) {
            w.from = w.at;
            w.to = static_cast<size_t>(std::min(end, w.window.end()) - w.window.base);
            w.at = w.to;
            return Found::TAIL;
          }
          if (move_on(w, w.at) > 0) continue;
        }
        if (w.window.base + w.at == end) xmi_end_sequence(w.reader);
        w.phase = Phase::CONTAINER;
        return Found::SEQUENCE_END;
      }
      case Phase::DONE:
        return Found::END;
    }
  }
}
