// What the log and the readers know of meta events by their type byte.
#ifndef HALVMT32_META_NAMES_H_
#define HALVMT32_META_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <string>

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

// The bytes of a text event's data that the log shows.
inline bool is_shown_character(int byte) { return byte >= 0x20 && byte <= 0x7F; }

// A tune's name, as a player knows it: its first Text or Track Name event.
inline bool names_a_tune(uint8_t type) { return type == 0x01 || type == 0x03; }

// The name that such an event's `length` bytes at `text` give: the
// characters a console shows, without blanks around them, 40 at the most.
inline std::string tune_name_of(const uint8_t* text, size_t length) {
  std::string name;
  for (size_t i = 0; i < length && name.size() < 40; ++i) {
    if (text[i] >= 0x20 && text[i] < 0x7F) name.push_back(static_cast<char>(text[i]));
  }
  const size_t first = name.find_first_not_of(' '), last = name.find_last_not_of(' ');
  return first == std::string::npos ? "" : name.substr(first, last - first + 1);
}

#endif  // HALVMT32_META_NAMES_H_
