/*
 * Copies one meta event from source to sink, beginning with the 0xFF its caller has already read,
 * and builds the log line on the way. The name lookup and the text test shape only that line, not
 * the bytes copied. End of Track also frees the slots and ends the sequence as soon as its type is
 * read.
 */
#include "meta_events.h"

#include "conversion_state.h"
#include "event_log.h"
#include "midi_bytes.h"

namespace {

struct MetaName {
  uint8_t type;
  const char* name;
};

const MetaName META_NAMES[] = {
    {0x00, "Sequence Number"}, {0x01, "Text"},
    {0x02, "Copyright"},       {0x03, "Track Name"},
    {0x04, "Instrument Name"}, {0x05, "Lyrics"},
    {0x06, "Text Marker"},     {0x07, "Cue point"},
    {0x20, "Channel Prefix"},  {0x2F, "End of Track"},
    {0x51, "Tempo Change"},    {0x54, "SMPTE offset"},
    {0x58, "Time Signature Change"}, {0x59, "Key Signature Change"},
    {0x7F, "Sequencer Specific"},
};

}  // namespace

const char* meta_event_name(uint8_t type) {
  for (const MetaName& entry : META_NAMES) {
    if (entry.type == type) return entry.name;
  }
  return "Unknown";
}

// Cue point (0x07) has a name but falls outside, so its data is copied and not shown.
bool is_text_meta(uint8_t type) { return type >= 0x01 && type <= 0x06; }

bool handle_meta_event(ByteSource& source, ByteSink& sink) {
  write_byte(sink, META_EVENT);
  int type = read_byte(source);
  if (type == END_OF_SOURCE) return false;
  ++conversion_stats.bytes_processed;
  LogLine line;
  // Has to come before reset_slots: for End of Track it lists the slots as the sequence left them.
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
  line.add(static_cast<unsigned long>(length));
  line.add(" -");
  write_byte(sink, static_cast<uint8_t>(length));

  // The text follows the dash on the same line; a source that ends inside
  // the event leaves the line without its line end.
  bool text = is_text_meta(static_cast<uint8_t>(type));
  // With a length of 5 and 3 bytes left, those three still reach the sink before the false; a
  // length of 0 skips the loop.
  for (int i = 0; i < length; ++i) {
    int byte = read_byte(source);
    if (byte == END_OF_SOURCE) {
      line.print();
      return false;
    }
    ++conversion_stats.bytes_processed;
    if (text && is_shown_character(byte)) line.add_char(static_cast<char>(byte));
    write_byte(sink, static_cast<uint8_t>(byte));
  }
  line.add_char('\n');
  line.print();
  return true;
}
