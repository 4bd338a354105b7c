// What an input holds, counted once by the walk of the music, and the one
// verdict on it that every way gives in the same words.
#ifndef HALVMT32_MUSIC_COUNT_H_
#define HALVMT32_MUSIC_COUNT_H_

#include <cstdint>
#include <string>

struct MusicCount {
  int tunes = 0;        // EVNT chunks of FORM XMID, a tune cut by the file's end too
  int mt32_tunes = 0;   // of them, tunes of XMI files that address an MT-32 already
  // The first tune and the last by their XMI file (counted from 1) and
  // their place in it, and the most tunes that one XMI file holds.
  int first_file = 0, first_place = 0, last_file = 0, last_place = 0;
  int most_tunes = 0;
  int xmi_headers = 0;  // FORM XDIR, FORM XMID and CAT XMID headers met outside any chunk
  uint64_t length = 0;  // of the input
  // The first place where the input ends while its structure says that
  // more must come: the chunk it ends in ("" where its id was not read)
  // and the offset of that chunk's header.
  bool cut = false;
  bool cut_tune = false;  // the cut falls in a tune's events: the last tune is cut short
  char cut_chunk[5] = {};
  uint64_t cut_offset = 0;
};

enum class Holding {
  NO_XMI,       // empty, or no XMI data at all
  NO_SEQUENCE,  // XMI data, but no sequence of it can be read
  CUT,          // music, but the file ends inside it
  WHOLE,
};

Holding holding_of(const MusicCount& count);

// The verdict on `count` of the file that the user knows as `shown`, one
// line without its line end; "" for music that is whole.
std::string music_verdict(const MusicCount& count, const std::string& shown);

#endif  // HALVMT32_MUSIC_COUNT_H_
