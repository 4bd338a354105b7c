// Finds XMI structure wherever it stands in a byte stream and tells, byte by
// byte, what each container byte is. At an EVNT chunk it hands over to the
// reader of events (xmi_events.h) and takes up again after the chunk. It
// never writes and knows nothing of channels, tables or the log; the
// structured converter and the check share it.
#ifndef HALVMT32_XMI_READER_H_
#define HALVMT32_XMI_READER_H_

#include <cstddef>
#include <cstdint>

enum class XmiRole : uint8_t {
  OUTSIDE,       // no XMI chunk around it
  CHUNK_HEADER,  // the id, length or type of a chunk
  CHUNK_DATA,    // data of a chunk that holds no events (INFO, TIMB, RBRN, ...), a pad byte
  UNPARSED,      // the rest of a container whose chunk header does not parse
};

// What a byte completes; several can come with one byte, and the caller
// takes them in this order.
enum XmiNotice : uint8_t {
  NOTICE_HEADER = 1 << 0,          // a top-level FORM or CAT header ends here (see file_number)
  NOTICE_SEQUENCE_START = 1 << 1,  // an EVNT chunk's header ends here: its events follow
  NOTICE_NOT_PARSED = 1 << 2,      // see not_parsed_*: the rest of a container is copied as it is
  NOTICE_CUT = 1 << 3,             // see cut_*: the input ends inside this chunk (an EVNT's events are read to it)
};

constexpr int MAX_OPEN_CHUNKS = 4;  // FORM XDIR or CAT, FORM XMID, and a child

struct XmiReader {
  enum class Mode : uint8_t {
    SEARCH,        // for a FORM or CAT header, the window holds the last bytes
    CHILD_HEADER,  // the id and length of the next chunk inside a container
    FORM_TYPE,     // the type of a FORM inside a CAT
    SKIP,          // chunk data (or slack, or the unparsed rest) up to skip_end
    EVENTS,        // inside an EVNT chunk: its events are read elsewhere
  };
  struct Container {
    uint64_t end;
    uint64_t declared_end;  // as its length gives it, also past the end of the input
    uint32_t type;  // XDIR, XMID (CAT) or XMID (FORM)
    uint32_t id;    // FORM or CAT
    bool odd;       // its length is odd: a pad byte follows it
  };

  uint64_t offset = 0;  // of the next byte
  uint64_t total = 0;   // the length of the whole input

  Mode mode = Mode::SEARCH;
  uint8_t window[12] = {};  // SEARCH: the last bytes, newest last
  int window_used = 0;
  Container open[MAX_OPEN_CHUNKS] = {};
  int depth = 0;

  // The chunk whose header or data is being read.
  uint8_t header[8] = {};
  int header_used = 0;
  uint32_t chunk_id = 0;
  uint64_t chunk_start = 0;  // offset of its header
  uint64_t chunk_end = 0;    // of its data, before any pad byte
  uint64_t skip_end = 0;
  XmiRole skip_role = XmiRole::CHUNK_DATA;
  bool skip_ends_child = false;  // a pad byte may follow the skipped bytes

  uint64_t sequence_start = 0;  // offset of the EVNT header
  int sequence_number = 0;      // 1 for the first EVNT met

  // The XMI files of the archive, counted from 1 as their headers come (an
  // XDIR and the CAT after it are one), and the sequence within the file.
  int file_number = 0;
  int file_sequence = 0;
  uint64_t xdir_end = 0;  // of the XDIR just met, for the CAT it announces
  // With NOTICE_HEADER of a top-level CAT or FORM of type XMID: the music
  // of the file, from its header to its end.
  uint64_t music_start = 0, music_end = 0;

  // Set with NOTICE_NOT_PARSED.
  uint64_t not_parsed_offset = 0;
  const char* not_parsed_reason = "";
  uint32_t not_parsed_chunk = 0;  // the id of the chunk whose rest is copied

  // Set with NOTICE_CUT: the chunk that the end of the input cuts, and the
  // offset of its header. The input was cut off where the structure says
  // that more must come: inside a chunk's header or data, right after a
  // container's header that wants data, or where an XDIR's CAT should follow.
  bool cut = false;
  uint32_t cut_chunk = 0;
  uint64_t cut_offset = 0;
};

// A reader for an input of `total` bytes.
void xmi_start(XmiReader& reader, uint64_t total);

struct XmiStep {
  XmiRole role;
  uint8_t notices;
};

// The next byte of the input, outside the events of an EVNT chunk.
XmiStep xmi_step(XmiReader& reader, uint8_t byte);

// Passes over the bytes at the start of `data` that bring no notice (chunk
// data, and bytes that cannot end a FORM or CAT header), all of the role
// that the next byte would have, exactly as xmi_step would. Returns how
// many it passed; the caller steps the next one itself.
size_t xmi_pass(XmiReader& reader, const uint8_t* data, size_t length);

// True from NOTICE_SEQUENCE_START until xmi_end_sequence: the bytes up to
// chunk_end are the EVNT chunk's data.
inline bool xmi_in_sequence(const XmiReader& reader) { return reader.mode == XmiReader::Mode::EVENTS; }

// With NOTICE_HEADER: the header is a file's music (music_start, music_end).
inline bool xmi_music_begins(const XmiReader& reader) {
  return reader.music_end != 0 && reader.music_start == reader.chunk_start;
}

// The caller has passed the EVNT chunk's data, to chunk_end.
void xmi_end_sequence(XmiReader& reader);

// At the end of the input: the reader is done (an EVNT chunk may be cut off
// there; its events say so). NOTICE_CUT where the input ends inside a
// header or right after one that wants more (said once: a cut noticed
// earlier is noticed again only for a chunk inside it).
uint8_t xmi_finish(XmiReader& reader);


// "FORM", "CAT ", "EVNT" as text.
void chunk_name(uint32_t id, char (&name)[5]);

#endif  // HALVMT32_XMI_READER_H_
