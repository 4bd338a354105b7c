#include "meta_events.h"

#include <algorithm>
#include <cstring>

#include "conversion_state.h"
#include "event_log.h"
#include "meta_names.h"
#include "midi_bytes.h"

namespace {

// The common case, handled by handle_meta_event and by the fast path alike.
bool copy_whole_event(ByteSource& source, ByteSink& sink) {
  const size_t taken = copy_whole_meta_event(source.data + source.position, source.length - source.position,
                                             sink.block.data() + sink.used, sink.block.size() - sink.used);
  if (taken == 0) return false;
  sink.used += 1 + taken;
  source.position += taken;
  conversion_stats.bytes_processed += taken;
  return true;
}

}  // namespace

// Real music has a tempo event every few dozen bytes; copying and logging
// it in one piece took the default path on the packed samples from 10.9 to
// 9.1 instructions a byte.
size_t copy_whole_meta_event(const uint8_t* event, size_t available, uint8_t* out, size_t out_room) {
  if (available < 2) return 0;
  const uint8_t type = event[0], length = event[1];
  const size_t size = 2u + length;
  if (type == END_OF_TRACK || available < size || out_room < 1 + size) return 0;
  out[0] = META_EVENT;
  std::memcpy(out + 1, event, size);
  log_whole_meta_event(type, length, event + 2);
  return size;
}

bool handle_meta_event(ByteSource& source, ByteSink& sink) {
  if (copy_whole_event(source, sink)) return true;
  write_byte(sink, META_EVENT);
  int type = read_byte(source);
  if (type == END_OF_SOURCE) return false;
  ++conversion_stats.bytes_processed;
  LogLine line;
  start_meta_line(line, static_cast<uint8_t>(type));
  if (type == END_OF_TRACK) {
    reset_slots();
    scan_state.in_sequence = false;
  }
  write_byte(sink, static_cast<uint8_t>(type));

  // One byte at its plain value, not a variable-length quantity.
  int length = read_byte(source);
  if (length == END_OF_SOURCE) {
    line.print();
    return false;
  }
  ++conversion_stats.bytes_processed;
  add_meta_length(line, static_cast<uint32_t>(length));
  write_byte(sink, static_cast<uint8_t>(length));

  // The text follows the dash on the same line; a source that ends inside
  // the event leaves the line without its line end. The data goes across
  // as many bytes at once as both blocks hold.
  const bool text = is_text_meta(static_cast<uint8_t>(type));
  for (size_t left = static_cast<size_t>(length); left > 0;) {
    if (source.position == source.length && !refill_source(source)) {
      line.print();
      return false;
    }
    if (sink.used == sink.block.size()) drain_sink(sink);
    const size_t piece = std::min({left, source.length - source.position, sink.block.size() - sink.used});
    const uint8_t* data = source.data + source.position;
    std::memcpy(sink.block.data() + sink.used, data, piece);
    for (size_t i = 0; text && i < piece; ++i) {
      if (is_shown_character(data[i])) line.add_char(static_cast<char>(data[i]));
    }
    source.position += piece;
    sink.used += piece;
    conversion_stats.bytes_processed += piece;
    left -= piece;
  }
  line.add_char('\n');
  line.print();
  return true;
}
