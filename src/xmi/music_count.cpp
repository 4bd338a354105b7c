/*
 * Sorts the counts into one of four holdings, then words each one but whole music as a line for
 * the user.
 */
#include "music_count.h"

Holding holding_of(const MusicCount& count) {
  // Comes before the WHOLE test, as a cut input may have tunes too; a cut with neither tune nor
  // header ends as NO_XMI.
  if (count.cut && (count.tunes > 0 || count.xmi_headers > 0)) return Holding::CUT;
  if (count.tunes > 0) return Holding::WHOLE;
  return count.xmi_headers > 0 ? Holding::NO_SEQUENCE : Holding::NO_XMI;
}

std::string music_verdict(const MusicCount& count, const std::string& shown) {
  const std::string file = "\"" + shown + "\"";
  switch (holding_of(count)) {
    case Holding::NO_XMI:
      return file + " holds no XMI music: it is empty or holds no XMI data";
    case Holding::NO_SEQUENCE:
      return file + " holds XMI data, but no sequence of it can be read";
    case Holding::CUT: {
      // Trailing spaces go, so "CAT " reads "its CAT chunk"; an id left empty reads "a chunk
      // header".
      std::string chunk = count.cut_chunk;
      while (!chunk.empty() && chunk.back() == ' ') chunk.pop_back();
      const std::string where = chunk.empty() ? "a chunk header" : "its " + chunk + " chunk";
      return file + " is cut off at byte " + std::to_string(count.length) + ", in " + where + " at offset " +
             std::to_string(count.cut_offset) + ": music is missing (a copy or a download that stopped short)";
    }
    case Holding::WHOLE:
      break;
  }
  return "";
}
