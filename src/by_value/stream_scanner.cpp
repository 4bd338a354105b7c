#include "stream_scanner.h"

#include "channel_allocator.h"
#include "conversion_state.h"
#include "event_log.h"
#include "meta_events.h"
#include "midi_bytes.h"
#include "plain_run.h"
#include "program_change.h"

namespace {

// Outside sequences only the tag is looked for. A mismatch starts the match
// afresh from the next byte, so "IINFO" is missed.
void match_tag(uint8_t byte, ByteSink& sink) {
  ScanState& scan = scan_state;
  if (byte == static_cast<uint8_t>(TAG[scan.match_count])) {
    if (++scan.match_count == TAG_LENGTH) {
      scan.in_sequence = true;
      scan.match_count = 0;
      log_sequence_start();
    }
  } else {
    scan.match_count = 0;
  }
  write_byte(sink, byte);
}

// The archive is never parsed: inside a sequence a byte of 0x80 or more is a
// status byte wherever it stands, also inside a duration or a chunk header.
// Returns false when the source ended inside an event.
bool rewrite_sequence_byte(uint8_t byte, ByteSource& source, ByteSink& sink) {
  switch (status_class(byte)) {
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xD0:
    case 0xE0:
      write_byte(sink, static_cast<uint8_t>(status_class(byte) + map_channel(status_channel(byte))));
      return true;
    case PROGRAM_CHANGE:
      return translate_program_change(byte, source, sink);
    case SYSTEM:
      if (byte == META_EVENT) return handle_meta_event(source, sink);
      if (byte == EXCLUSIVE_START || byte == EXCLUSIVE_END) {
        log_exclusive_event();
      }
      write_byte(sink, byte);
      return true;
    default:
      write_byte(sink, byte);
      return true;
  }
}

}  // namespace

void convert_stream(ByteSource& source, ByteSink& sink) {
  for (;;) {
    if (source.position == source.length && !refill_source(source)) return;
    if (sink.used == sink.block.size()) drain_sink(sink);
    convert_plain_run(source, sink);
    if (source.position == source.length || sink.used == sink.block.size()) continue;
    int next = read_byte(source);
    if (next == END_OF_SOURCE) return;
    ++conversion_stats.bytes_processed;
    uint8_t byte = static_cast<uint8_t>(next);
    if (!scan_state.in_sequence) {
      match_tag(byte, sink);
    } else if (!rewrite_sequence_byte(byte, source, sink)) {
      return;
    }
  }
}
