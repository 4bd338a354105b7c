/*
 * Turns the counts of a finished conversion into its closing sentences. The first case that fits
 * words the result: no tunes, converted by structure, by value with the damage known, or by value
 * without. Where the original lies and how to undo the run follow in every case.
 */
#include "verdict.h"

#include <string>

#include "game_files.h"
#include "message.h"

std::string tunes_word(int count) { return std::to_string(count) + (count == 1 ? " tune" : " tunes"); }

void say_verdict(const GameFiles& files, const Converted& c) {
  const MusicCount& count = c.count;
  const Holding holding = holding_of(count);
  if (holding == Holding::CUT && count.tunes > 0) {
    say(Way::CONVERSION, "%s.\n", music_verdict(count, files.backup_path).c_str());
  }
  std::string what;
  if (count.tunes == 0) {
    what = music_verdict(count, files.backup_path) + "; its bytes were converted by value all the same";
  } else if (c.structured) {
    // With 5 tunes, 2 of them for an MT-32 already, this says 3 tunes converted and 2 tunes left
    // as they were.
    const int left = count.mt32_tunes, converted = count.tunes - left;
    what = tunes_word(converted) + " converted for the MT-32, none damaged";
    if (left > 0) what += ", " + tunes_word(left) + " left as they were (written for an MT-32 already)";
    if (count.cut_tune) what += "; the last of them cut short by the end of the file";
  } else if (c.known) {
    const std::string damaged = c.damaged == 0 ? "none" : std::to_string(c.damaged);
    what = tunes_word(count.tunes) + " converted by value, as version 1.0 did: " + damaged + " of them damaged";
    if (c.left_as_gm > 0) what += ", " + std::to_string(c.left_as_gm) + " left as General MIDI";
  } else {
    what = tunes_word(count.tunes) + " converted by value, as version 1.0 did";
  }
  say(Way::CONVERSION, "%s. The original is \"%s\"%s.\n", what.c_str(), files.backup_path.c_str(),
      c.backed_up ? "" : ", made by this run");
  say_more("You can undo the conversion %s\n", restore_advice(files.dir, c.dropped).c_str());
  // A by-value run is pointed to --parse-xmi even where it damaged nothing.
  if (!c.structured) {
    say_more("You can convert so that the music comes out right by typing\n  %s\n", parse_xmi_command(files.dir).c_str());
  }
}
