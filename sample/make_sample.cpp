// Writes the sample game archive: three short XMI tunes of our own, packed
// into a small container the way the game packs its music.
//   make_sample OUTPUT_FILE
#include <cstdio>

#include "xmi_writer.h"

namespace {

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
  t.controller(5, 10, 32);  // the brass on the left
  t.note(9, 57, 120, 10);   // crash cymbal 2, which the MT-32 has not
  for (int bar = 0; bar < 4; ++bar) {
    t.note(5, 55 + bar, 110, 30);
    t.note(6, 43, 120, 20);
    t.note(9, 38, 120, 10);
    t.delay(30);
    t.note(12, 67, 100, 15);
    t.delay(30);
  }
  // The last note falls off: a bend down of a whole tone on General MIDI.
  t.note(5, 62, 110, 60);
  t.delay(30);
  t.events.insert(t.events.end(), {0xE5, 0x00, 0x00});
  t.delay(30);
  t.events.insert(t.events.end(), {0xE5, 0x00, 0x40});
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
