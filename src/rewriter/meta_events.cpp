#include "meta_events.h"

#include <charconv>
#include <cstring>

#include "console.h"
#include "conversion_state.h"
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

// A log line is put together here and printed in one piece: a console call
// per item would cost more than converting the music it describes.
struct LogLine {
  char text[256] = "";
  size_t used = 0;
  void add(const char* part) {
    size_t length = std::strlen(part);
    if (used + length >= sizeof text) length = sizeof text - 1 - used;
    std::memcpy(text + used, part, length);
    used += length;
    text[used] = '\0';
  }
  void add(int value) {
    char digits[16];
    std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    *end.ptr = '\0';
    add(digits);
  }
};

bool is_shown_character(int byte) { return byte >= 0x20 && byte <= 0x7F; }

}  // namespace

const char* meta_event_name(uint8_t type) {
  for (const MetaName& entry : META_NAMES) {
    if (entry.type == type) return entry.name;
  }
  return "Unknown";
}

bool is_text_meta(uint8_t type) { return type >= 0x01 && type <= 0x06; }

bool handle_meta_event(ByteSource& source, ByteSink& sink) {
  write_byte(sink, META_EVENT);
  int type = read_byte(source);
  if (type == END_OF_SOURCE) return false;
  ++conversion_stats.bytes_processed;
  LogLine line;
  line.add("Meta Event: ");
  line.add(meta_event_name(static_cast<uint8_t>(type)));
  line.add(", length ");
  if (type == END_OF_TRACK) {
    // The list runs straight into the length below: "...=C:170 -".
    for (int i = 0; i < SLOT_COUNT; ++i) {
      line.add(";C:");
      line.add(i + 1);
      line.add("=C:");
      line.add(channel_slots.slot[i] + 1);
    }
    reset_slots();
    scan_state.in_sequence = false;
  }
  write_byte(sink, static_cast<uint8_t>(type));

  // One byte at its plain value, not a variable-length quantity.
  int length = read_byte(source);
  if (length == END_OF_SOURCE) {
    console_print("%s", line.text);
    return false;
  }
  ++conversion_stats.bytes_processed;
  line.add(length);
  line.add(" -");
  console_print("%s", line.text);
  write_byte(sink, static_cast<uint8_t>(length));

  bool text = is_text_meta(static_cast<uint8_t>(type));
  for (int i = 0; i < length; ++i) {
    int byte = read_byte(source);
    if (byte == END_OF_SOURCE) return false;
    ++conversion_stats.bytes_processed;
    if (text && is_shown_character(byte)) console_put_char(static_cast<char>(byte));
    write_byte(sink, static_cast<uint8_t>(byte));
  }
  console_put_char('\n');
  return true;
}
