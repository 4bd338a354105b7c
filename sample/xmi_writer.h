// Writes XMI sequences and their container chunks, for the sample archive
// and the benchmark's archives.
#ifndef HALVMT32_XMI_WRITER_H_
#define HALVMT32_XMI_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }
inline void append(Bytes& to, const std::string& text) { to.insert(to.end(), text.begin(), text.end()); }

// The casts keep only the low 32 bits, highest byte first, the order IFF lengths use.
inline void append_be32(Bytes& to, size_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) to.push_back(static_cast<uint8_t>(value >> shift));
}

inline void append_le32(Bytes& to, size_t value) {
  for (int shift = 0; shift <= 24; shift += 8) to.push_back(static_cast<uint8_t>(value >> shift));
}

// The length is that of the body alone: 5 bytes of body give a length of 5, then 6 bytes with the
// padding. The name must be four characters, as nothing here pads it.
inline Bytes chunk(const std::string& name, const Bytes& body) {
  Bytes out;
  append(out, name);
  append_be32(out, body.size());
  append(out, body);
  if (body.size() % 2 != 0) out.push_back(0);  // IFF chunks are padded to even length
  return out;
}

// XMI events: a delay is one or more bytes below 0x80; a note carries its
// duration as a variable-length quantity instead of a note off.
struct Tune {
  Bytes events;
  // The bytes of a delay add up, unlike a variable-length quantity: 300 ticks become 127, 127, 46.
  // Zero or fewer write nothing.
  void delay(int ticks) {
    for (; ticks > 127; ticks -= 127) events.push_back(127);
    if (ticks > 0) events.push_back(static_cast<uint8_t>(ticks));
  }
  // Programs count from 1 here and from 0 in the event, so 1 to 128 fit a data byte.
  void program(int channel, int gm_program) {
    events.push_back(static_cast<uint8_t>(0xC0 + channel));
    events.push_back(static_cast<uint8_t>(gm_program - 1));
  }
  void controller(int channel, int number, int value) {
    events.insert(events.end(), {static_cast<uint8_t>(0xB0 + channel), static_cast<uint8_t>(number),
                                 static_cast<uint8_t>(value)});
  }
  void note(int channel, int key, int velocity, int duration) {
    events.insert(events.end(),
                  {static_cast<uint8_t>(0x90 + channel), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)});
    // Seven bits a byte, high part first: 480 becomes 0x83 0x60. Two bytes hold at most 16383.
    if (duration > 127) events.push_back(static_cast<uint8_t>(0x80 | (duration >> 7)));
    events.push_back(static_cast<uint8_t>(duration & 0x7F));
  }
  // The length is a single byte, so data must stay within 127 bytes; a longer event needs its
  // quantity built by the caller.
  void meta(int type, const Bytes& data) {
    events.insert(events.end(), {0xFF, static_cast<uint8_t>(type), static_cast<uint8_t>(data.size())});
    append(events, data);
  }
  void text(const std::string& words) { meta(0x01, Bytes(words.begin(), words.end())); }
  // Three bytes, highest first: 500000 is 07 A1 20.
  void tempo(int microseconds_per_beat) {
    meta(0x51, {static_cast<uint8_t>(microseconds_per_beat >> 16), static_cast<uint8_t>(microseconds_per_beat >> 8),
                static_cast<uint8_t>(microseconds_per_beat)});
  }
  void end() { meta(0x2F, {}); }
};

// Built from the inside out, since each chunk's length needs its finished body. Timbres count from
// 1, as in program().
inline Bytes xmi_file(const Tune& tune, const std::vector<int>& timbres) {
  Bytes count = {1, 0};
  Bytes timb = {static_cast<uint8_t>(timbres.size()), 0};
  for (int program : timbres) timb.insert(timb.end(), {static_cast<uint8_t>(program - 1), 0});
  Bytes xmid;
  append(xmid, "XMID");
  append(xmid, chunk("TIMB", timb));
  append(xmid, chunk("EVNT", tune.events));
  Bytes cat;
  append(cat, "XMID");
  append(cat, chunk("FORM", xmid));
  Bytes xdir;
  append(xdir, "XDIR");
  append(xdir, chunk("INFO", count));
  Bytes file = chunk("FORM", xdir);
  // The space fills the name to four characters.
  append(file, chunk("CAT ", cat));
  return file;
}

#endif  // HALVMT32_XMI_WRITER_H_
