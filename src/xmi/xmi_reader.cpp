#include "xmi_reader.h"

#include <algorithm>
#include <cstring>

namespace {

using Mode = XmiReader::Mode;

constexpr uint32_t id_of(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint8_t>(text[3]);
}

constexpr uint32_t FORM = id_of("FORM");
constexpr uint32_t CAT = id_of("CAT ");
constexpr uint32_t XDIR = id_of("XDIR");
constexpr uint32_t XMID = id_of("XMID");
constexpr uint32_t EVNT = id_of("EVNT");

constexpr int HEADER_LENGTH = 8;  // id and big-endian length

uint32_t be32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

bool is_id(const uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) {
    if (bytes[i] < 0x20 || bytes[i] > 0x7E) return false;
  }
  return true;
}

XmiReader::Container& innermost(XmiReader& r) { return r.open[r.depth - 1]; }

void skip_to(XmiReader& r, uint64_t end, XmiRole role, bool ends_child) {
  r.mode = Mode::SKIP;
  r.skip_end = end;
  r.skip_role = role;
  r.skip_ends_child = ends_child;
}

// What comes after a container's child, or after the container itself:
// a closed container of odd length leaves a pad byte in the one around it.
void next_in_container(XmiReader& r) {
  while (r.depth > 0 && r.offset >= innermost(r).end) {
    bool odd = innermost(r).odd;
    --r.depth;
    if (odd && r.depth > 0 && r.offset < innermost(r).end) {
      skip_to(r, r.offset + 1, XmiRole::CHUNK_DATA, false);
      return;
    }
  }
  if (r.depth == 0) {
    r.mode = Mode::SEARCH;
    r.window_used = 0;
    return;
  }
  r.mode = Mode::CHILD_HEADER;
  r.header_used = 0;
}

// After a child's data: its pad byte, where the container has room for it.
void end_of_child(XmiReader& r) {
  bool odd = (r.chunk_end - r.chunk_start) % 2 != 0;
  if (odd && r.depth > 0 && r.offset < innermost(r).end) {
    skip_to(r, r.offset + 1, XmiRole::CHUNK_DATA, false);
    return;
  }
  next_in_container(r);
}

void note_not_parsed(XmiReader& r, uint64_t where, const char* reason, uint32_t chunk) {
  r.not_parsed_offset = where;
  r.not_parsed_reason = reason;
  r.not_parsed_chunk = chunk;
}

// The input ends inside the chunk whose header starts at `start`.
uint8_t note_cut(XmiReader& r, uint32_t chunk, uint64_t start) {
  if (r.cut && start <= r.cut_offset) return 0;  // the innermost chunk that the end cuts is said
  r.cut = true;
  r.cut_chunk = chunk;
  r.cut_offset = start;
  return NOTICE_CUT;
}

// A chunk header that does not parse: the rest of its container is copied
// as it is, never guessed at.
uint8_t bad_header(XmiReader& r, const char* reason) {
  XmiReader::Container& parent = innermost(r);
  note_not_parsed(r, r.chunk_start, reason, parent.id);
  if (r.offset < parent.end) {
    skip_to(r, parent.end, XmiRole::UNPARSED, false);
  } else {
    next_in_container(r);
  }
  return NOTICE_NOT_PARSED;
}

bool open_container(XmiReader& r, uint32_t id, uint32_t type, uint64_t end, uint64_t declared_end, bool odd) {
  if (end <= r.offset) return false;
  r.open[r.depth++] = XmiReader::Container{end, declared_end, type, id, odd};
  r.mode = Mode::CHILD_HEADER;
  r.header_used = 0;
  return true;
}

void push_window(XmiReader& r, uint8_t byte) {
  if (r.window_used == 12) {
    for (int i = 0; i < 11; ++i) r.window[i] = r.window[i + 1];
    r.window[11] = byte;
  } else {
    r.window[r.window_used++] = byte;
  }
}

// XMI structure is found wherever it stands: a FORM of type XDIR or XMID,
// or a CAT of type XMID, with room for its type.
uint8_t search(XmiReader& r) {
  if (r.window_used < 12) return 0;
  uint32_t id = be32(r.window), length = be32(r.window + 4), type = be32(r.window + 8);
  bool xmi = (id == FORM && (type == XDIR || type == XMID)) || (id == CAT && type == XMID);
  if (!xmi || length < 4) return 0;
  r.chunk_start = r.offset - 12;
  // A container's length may run past the end of the file (real files do
  // this); the chunks inside are each held to their own lengths.
  const uint64_t declared_end = r.chunk_start + HEADER_LENGTH + length;
  const uint64_t end = declared_end < r.total ? declared_end : r.total;
  if (!open_container(r, id, type, end, declared_end, false)) {
    // The input ends with the header: a container that wants data is cut.
    r.window_used = 0;
    return static_cast<uint8_t>(NOTICE_HEADER | (declared_end > r.total ? note_cut(r, id, r.chunk_start) : 0));
  }
  // A file of the archive: an XDIR, or music that no XDIR just before it
  // announced (the XDIR's pad byte may stand between them).
  const bool announced = type == XMID && r.xdir_end != 0 && r.chunk_start >= r.xdir_end &&
                         r.chunk_start <= r.xdir_end + 1;
  if (!announced) {
    ++r.file_number;
    r.file_sequence = 0;
  }
  r.xdir_end = type == XDIR ? end : 0;
  if (type == XMID) {
    r.music_start = r.chunk_start;
    r.music_end = end;
  }
  return NOTICE_HEADER;
}

uint8_t start_sequence(XmiReader& r) {
  r.mode = Mode::EVENTS;
  r.sequence_start = r.chunk_start;
  ++r.sequence_number;
  ++r.file_sequence;
  return NOTICE_SEQUENCE_START;
}

uint8_t child_header(XmiReader& r, uint8_t byte) {
  XmiReader::Container& parent = innermost(r);
  if (r.header_used == 0) {
    r.chunk_start = r.offset - 1;
    // Fewer bytes than a header before the container's end: slack, but
    // for a header that the end of the input cuts.
    if (r.chunk_start + HEADER_LENGTH > parent.end) {
      const bool cut = r.chunk_start + HEADER_LENGTH > r.total && parent.declared_end >= r.chunk_start + HEADER_LENGTH;
      skip_to(r, parent.end, XmiRole::CHUNK_DATA, false);
      if (r.offset >= parent.end) next_in_container(r);
      return cut ? note_cut(r, 0, r.chunk_start) : 0;
    }
  }
  r.header[r.header_used++] = byte;
  if (r.header_used < HEADER_LENGTH) return 0;
  r.chunk_id = be32(r.header);
  if (!is_id(r.header)) return bad_header(r, "a chunk id that is no id");
  r.chunk_end = r.offset + be32(r.header + 4);
  const bool events = r.chunk_id == EVNT && parent.id == FORM && parent.type == XMID;
  if (r.chunk_end > r.total) {
    // The file was cut off. A tune's events are read as far as they go;
    // anything else is left as it is.
    const uint8_t cut = note_cut(r, r.chunk_id, r.chunk_start);
    if (events) return static_cast<uint8_t>(cut | start_sequence(r));
    if (r.chunk_id == FORM && parent.id == CAT && r.total - r.offset >= 4) {
      r.mode = Mode::FORM_TYPE;
      r.header_used = 0;
      return cut;
    }
    return static_cast<uint8_t>(cut | bad_header(r, "a chunk length that runs past the end of the file"));
  }
  // A chunk may run past the length that its container gives (real files
  // do): it is read by its own length, and the containers end after it.
  for (int i = 0; i < r.depth; ++i) {
    if (r.open[i].end < r.chunk_end) r.open[i].end = r.chunk_end;
  }
  if (events) return start_sequence(r);
  if (r.chunk_id == FORM && parent.id == CAT && r.chunk_end - r.offset >= 4) {
    r.mode = Mode::FORM_TYPE;
    r.header_used = 0;
    return 0;
  }
  if (r.offset < r.chunk_end) {
    skip_to(r, r.chunk_end, XmiRole::CHUNK_DATA, true);
  } else {
    end_of_child(r);
  }
  return 0;
}

void form_type(XmiReader& r, uint8_t byte) {
  r.header[r.header_used++] = byte;
  if (r.header_used < 4) return;
  bool odd = (r.chunk_end - r.chunk_start) % 2 != 0;
  const uint64_t end = r.chunk_end < r.total ? r.chunk_end : r.total;  // a FORM that the file's end cuts
  if (be32(r.header) == XMID && r.depth < MAX_OPEN_CHUNKS && open_container(r, FORM, XMID, end, r.chunk_end, odd)) {
    return;
  }
  if (r.offset < r.chunk_end) {
    skip_to(r, r.chunk_end, XmiRole::CHUNK_DATA, true);
  } else {
    end_of_child(r);
  }
}

}  // namespace

void xmi_start(XmiReader& reader, uint64_t total) {
  reader = XmiReader{};
  reader.total = total;
}

XmiStep xmi_step(XmiReader& r, uint8_t byte) {
  ++r.offset;
  switch (r.mode) {
    case Mode::SEARCH:
      push_window(r, byte);
      return {XmiRole::OUTSIDE, search(r)};
    case Mode::CHILD_HEADER: {
      uint8_t notices = child_header(r, byte);
      return {notices & NOTICE_NOT_PARSED ? XmiRole::UNPARSED : XmiRole::CHUNK_HEADER, notices};
    }
    case Mode::FORM_TYPE:
      form_type(r, byte);
      return {XmiRole::CHUNK_HEADER, 0};
    case Mode::SKIP: {
      XmiRole role = r.skip_role;
      if (r.offset >= r.skip_end) {
        if (r.skip_ends_child) {
          end_of_child(r);
        } else {
          next_in_container(r);
        }
      }
      return {role, 0};
    }
    case Mode::EVENTS:
      break;
  }
  return {XmiRole::OUTSIDE, 0};
}

namespace {

void slide_window(XmiReader& r, const uint8_t* data, size_t passed) {
  if (passed >= 12) {
    for (int i = 0; i < 12; ++i) r.window[i] = data[passed - 12 + static_cast<size_t>(i)];
    r.window_used = 12;
    return;
  }
  for (size_t i = 0; i < passed; ++i) push_window(r, data[i]);
}

}  // namespace

size_t xmi_pass(XmiReader& r, const uint8_t* data, size_t length) {
  size_t done = 0;
  switch (r.mode) {
    case Mode::SEARCH: {
      // A header ends three bytes after the X of its type: the bytes before
      // an X (and three past the window's tail) cannot end one.
      if (r.window_used > 0 && r.window_used < 12) return 0;
      const void* x = std::memchr(data, 'X', length);
      done = x != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(x) - data) : length;
      // The window's last bytes may hold the start of a type.
      if (r.window_used == 12) {
        for (int tail = 9; tail < 12; ++tail) {
          if (r.window[tail] == 'X') done = 0;
        }
      }
      slide_window(r, data, done);
      break;
    }
    case Mode::SKIP:
      // The last byte is left to xmi_step, which moves on from it.
      if (r.skip_end - r.offset > 1) done = static_cast<size_t>(std::min<uint64_t>(length, r.skip_end - r.offset - 1));
      break;
    case Mode::CHILD_HEADER:
    case Mode::FORM_TYPE:
    case Mode::EVENTS:
      break;
  }
  r.offset += done;
  return done;
}

void xmi_end_sequence(XmiReader& r) {
  r.offset = r.chunk_end;
  end_of_child(r);
}

namespace {

constexpr uint8_t FORM_TEXT[] = {'F', 'O', 'R', 'M'}, CAT_TEXT[] = {'C', 'A', 'T', ' '};

// Whether `bytes` (fewer than a whole header) begin a top-level header: a
// whole id, then a length, then as much of a type as there is.
bool begins_header(const uint8_t* bytes, int count) {
  if (count < 4 || count >= 12) return false;
  const bool form = std::memcmp(bytes, FORM_TEXT, 4) == 0, cat = std::memcmp(bytes, CAT_TEXT, 4) == 0;
  if (!form && !cat) return false;
  if (count >= 8 && be32(bytes + 4) < 4) return false;  // no room for a type
  const char* types[] = {"XMID", "XDIR"};
  for (int t = 0; t < (form ? 2 : 1); ++t) {
    if (count <= 8 || std::memcmp(bytes + 8, types[t], static_cast<size_t>(count - 8)) == 0) return true;
  }
  return false;
}

}  // namespace

uint8_t xmi_finish(XmiReader& r) {
  uint8_t notices = 0;
  if (r.mode == Mode::SEARCH) {
    // The last bytes: a header begun, or an XDIR whose CAT never came.
    for (int from = 0; from < r.window_used && notices == 0; ++from) {
      if (begins_header(r.window + from, r.window_used - from)) {
        notices = note_cut(r, be32(r.window + from), r.offset - static_cast<uint64_t>(r.window_used - from));
      }
    }
    if (notices == 0 && r.xdir_end != 0 && r.offset <= r.xdir_end + 1) notices = note_cut(r, CAT, r.offset);
  } else if (r.mode == Mode::CHILD_HEADER && r.header_used > 0) {
    notices = note_cut(r, 0, r.chunk_start);
  } else if (r.mode == Mode::FORM_TYPE) {
    notices = note_cut(r, FORM, r.chunk_start);
  }
  r.mode = Mode::SEARCH;
  r.window_used = 0;
  return notices;
}

void chunk_name(uint32_t id, char (&name)[5]) {
  for (int i = 0; i < 4; ++i) name[i] = static_cast<char>(id >> (24 - 8 * i));
  name[4] = '\0';
}
