/*
 * Prints how a conversion ended. Both endings start with print_counts, which reads the shared
 * conversion_stats and channel_slots, so they are to be called once the conversion has stopped
 * changing them. Success goes on through console_print; a failure goes on through say_more, with
 * the reason, advice and the way back to the original.
 */
#include "report.h"

#include <cstring>

#include "console.h"
#include "conversion_state.h"
#include "files.h"
#include "game_files.h"
#include "message.h"

namespace {

void print_counts() {
  const ConversionStats& stats = conversion_stats;
  // Channels are shown from 1 to 16 but stored from 0: channel 10's count is channel_events[9].
  for (int k = 1; k <= 16; ++k) {
    console_print("Events Channel #%d: %d\n", k, stats.channel_events[k - 1]);
  }
  console_print("Nonavail uses: %u Total # of MIDI events: %u, lcu=%d\n",
                static_cast<unsigned>(stats.nonavail_uses), static_cast<unsigned>(stats.total_events),
                channel_slots.lcu);
}

}  // namespace

void print_report(const std::string& dest_path) {
  print_counts();
  // No line break after the byte count: "Remember:" follows on the same line.
  console_print("Completed! File %s now is a \"MT-32\" file!\nBytes processed: %llu.", dest_path.c_str(),
                static_cast<unsigned long long>(conversion_stats.bytes_processed));
  console_print(
      "Remember: This program has not been fully tested.\n"
      "By preliminary tests it should work as normal.\n"
      "The music should translate OK, while some channels will be silent.\n"
      "If anything occurs (Lockup, fatal error) while using the altered file.\n");
  console_print(
      "You can restore the original by typing\n"
      "\"COPY SOUND.OLD SOUND.TRE\".\n"
      "This will restore it back to the original form.\n");
}

void print_failed_report(const char* failed_action, const std::string& path, int error, const std::string& game_dir,
                         bool dropped) {
  print_counts();
  say_more("\nError: could not %s \"%s\": %s.\n", failed_action, path.c_str(), error_text(error));
  // The advice goes in as an argument, so that a percent sign in it is not read as a format.
  say_more("%s", access_advice(error).c_str());
  say_more(
      "The conversion is NOT complete, and SOUND.TRE is as it was. The original music is safe in SOUND.OLD: run "
      "HALVMT32 again once this is mended, or put the original back %s\n",
      restore_advice(game_dir, dropped).c_str());
}
