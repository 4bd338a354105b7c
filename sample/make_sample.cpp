// Writes the sample game archive: three short XMI tunes of our own, packed
// into a small container the way the game packs its music.
//   make_sample OUTPUT_FILE
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }
void append(Bytes& to, const std::string& text) { to.insert(to.end(), text.begin(), text.end()); }

void append_be32(Bytes& to, size_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) to.push_back(static_cast<uint8_t>(value >> shift));
}

void append_le32(Bytes& to, size_t value) {
  for (int shift = 0; shift <= 24; shift += 8) to.push_back(static_cast<uint8_t>(value >> shift));
}

Bytes chunk(const std::string& name, const Bytes& body) {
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
  void delay(int ticks) {
    for (; ticks > 127; ticks -= 127) events.push_back(127);
    if (ticks > 0) events.push_back(static_cast<uint8_t>(ticks));
  }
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
    if (duration > 127) events.push_back(static_cast<uint8_t>(0x80 | (duration >> 7)));
    events.push_back(static_cast<uint8_t>(duration & 0x7F));
  }
  void meta(int type, const Bytes& data) {
    events.insert(events.end(), {0xFF, static_cast<uint8_t>(type), static_cast<uint8_t>(data.size())});
    append(events, data);
  }
  void text(const std::string& words) { meta(0x01, Bytes(words.begin(), words.end())); }
  void tempo(int microseconds_per_beat) {
    meta(0x51, {static_cast<uint8_t>(microseconds_per_beat >> 16), static_cast<uint8_t>(microseconds_per_beat >> 8),
                static_cast<uint8_t>(microseconds_per_beat)});
  }
  void end() { meta(0x2F, {}); }
};

Bytes xmi_file(const Tune& tune, const std::vector<int>& timbres) {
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
  append(file, chunk("CAT ", cat));
  return file;
}

Bytes theme() {
  Tune t;
  t.text("Halvorix Theme");
  t.tempo(500000);
  t.program(0, 1);    // piano on MIDI 1
  t.program(1, 49);   // strings
  t.program(2, 34);   // finger bass
  t.controller(1, 7, 90);
  const int melody[] = {60, 64, 67, 72, 71, 67, 64, 62};
  for (int key : melody) {
    t.note(0, key, 96, 60);
    t.note(9, 36, 110, 10);  // kick on the rhythm channel
    t.delay(60);
  }
  t.note(1, 48, 80, 480);  // a long chord note: a two-byte duration
  t.note(2, 36, 100, 240);
  t.delay(240);
  t.note(9, 42, 90, 10);
  t.delay(240);
  t.end();
  return xmi_file(t, {1, 49, 34});
}

Bytes forest() {
  Tune t;
  t.text("Forest");
  t.tempo(600000);
  t.program(3, 74);  // flute
  t.program(4, 47);  // harp
  const int melody[] = {69, 72, 74, 76, 74, 72};
  for (int key : melody) {
    t.note(3, key, 90, 90);
    t.note(4, key - 12, 70, 45);
    t.delay(90);
  }
  t.meta(0x03, {'F', 'l', 'u', 't', 'e'});  // track name
  t.note(3, 69, 90, 360);
  t.delay(360);
  t.end();
  return xmi_file(t, {74, 47});
}

Bytes battle() {
  Tune t;
  t.text("Battle");
  t.tempo(400000);
  t.program(5, 62);   // brass section
  t.program(6, 48);   // timpani
  t.program(12, 56);  // orchestra hit on MIDI 13
  for (int bar = 0; bar < 4; ++bar) {
    t.note(5, 55 + bar, 110, 30);
    t.note(6, 43, 120, 20);
    t.note(9, 38, 120, 10);
    t.delay(30);
    t.note(12, 67, 100, 15);
    t.delay(30);
  }
  t.end();
  return xmi_file(t, {62, 48, 56});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUTPUT_FILE\n");
    return 2;
  }
  const Bytes files[] = {theme(), forest(), battle()};
  // Container: a magic, the number of entries, and an offset and a length
  // for each; none of it holds the tag.
  Bytes archive;
  append(archive, "TRE\x1A");
  append_le32(archive, 3);
  size_t offset = archive.size() + 3 * 8;
  for (const Bytes& file : files) {
    append_le32(archive, offset);
    append_le32(archive, file.size());
    offset += file.size();
  }
  for (const Bytes& file : files) append(archive, file);

  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  bool written = std::fwrite(archive.data(), 1, archive.size(), out) == archive.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
