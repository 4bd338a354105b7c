// Meta events inside a sequence: copied whole, logged, texts shown.
#ifndef HALVMT32_META_EVENTS_H_
#define HALVMT32_META_EVENTS_H_

#include <cstddef>
#include <cstdint>

#include "byte_stream.h"

// Copies the event after the 0xFF just read: type, one-byte length, data.
// End of Track lists the slots, frees them and ends the sequence. Returns
// false when the source ended inside the event.
bool handle_meta_event(ByteSource& source, ByteSink& sink);

// The common case of the above: an event other than End of Track whose
// bytes after the 0xFF (`available` of them at `event`) hold it whole, and
// whose 0xFF and bytes fit into `out_room`. Writes and logs it; returns the
// bytes taken from `event`, or 0 where handle_meta_event must do it.
size_t copy_whole_meta_event(const uint8_t* event, size_t available, uint8_t* out, size_t out_room);

struct MetaName {
  uint8_t type;
  const char* name;
};

inline constexpr MetaName META_NAMES[] = {
    {0x00, "Sequence Number"},
    {0x01, "Text"},
    {0x02, "Copyright"},
    {0x03, "Track Name"},
    {0x04, "Instrument Name"},
    {0x05, "Lyrics"},
    {0x06, "Text Marker"},
    {0x07, "Cue point"},
    {0x20, "Channel Prefix"},
    {0x2F, "End of Track"},
    {0x51, "Tempo Change"},
    {0x54, "SMPTE offset"},
    {0x58, "Time Signature Change"},
    {0x59, "Key Signature Change"},
    {0x7F, "Sequencer Specific"},
};

// The event's name for the log ("Unknown" for a type not in the list).
constexpr const char* meta_event_name(uint8_t type) {
  for (const MetaName& entry : META_NAMES) {
    if (entry.type == type) return entry.name;
  }
  return "Unknown";
}

// True for the types whose data is text to show: 1 to 6.
inline bool is_text_meta(uint8_t type) { return type >= 0x01 && type <= 0x06; }

#endif  // HALVMT32_META_EVENTS_H_
