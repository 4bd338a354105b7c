/*
 * Turns the command line into one run and the run's outcome into an exit status. parse_options
 * fills an Options, run turns down a bad command line before it starts any work and then hands
 * over to one of the runs, and main adds what can only be known at the end: whether the output was
 * written. The console is started before anything is printed and flushed after the run, so that a
 * lost log can still change the status.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "check_report.h"
#include "command_line.h"
#include "console.h"
#include "message.h"
#include "exit_status.h"
#include "drop.h"
#include "export_mid.h"
#include "options.h"
#include "restore.h"
#include "run_flow.h"

namespace {

// The order of the tests decides which complaint is heard: with --help and a misspelt option
// together, the misspelling is reported and no help is shown.
int run(const Options& options) {
  if (!options.unknown.empty()) {
    print_unknown_option(options.unknown);
    return USAGE_STATUS;
  }
  if (!options.missing.empty()) {
    print_missing_file(options.missing);
    return USAGE_STATUS;
  }
  if (options.help) {
    print_help();
    return 0;
  }
  if (options.version) {
    print_version();
    return 0;
  }
  const std::string pointless = pointless_option(options);
  if (!pointless.empty()) {
    say(Way::CONVERSION, "%s.\n", pointless.c_str());
    say_more("Type halvmt32 --help for more.\n");
    return USAGE_STATUS;
  }
  // Taken before the warning below, so several dropped names draw no complaint here; run_drop gets
  // them all in the Options.
  if (options.dropped) return run_drop(options);
  if (!options.extra.empty()) warn_of_extra_arguments(options.extra);
  // Null means that no directory was given; an empty argument still gives a pointer, to an empty
  // string.
  const char* game_dir = options.has_game_dir ? options.game_dir.c_str() : nullptr;
  if (options.check) return run_check(game_dir, options.patch_table, options.drum_table);
  if (options.restore) return run_restore(game_dir);
  if (options.export_mid) {
    ExportSettings exported;
    exported.dir = options.export_dir;
    exported.mirror_pan = options.mirror_pan;
    exported.patch_table = options.patch_table;
    exported.drum_table = options.drum_table;
    return run_export(game_dir, exported);
  }
  RunSettings settings;
  settings.yes = options.yes;
  settings.conversion = options.parse_xmi ? Conversion::STRUCTURED : Conversion::BY_VALUE;
  settings.mirror_pan = options.mirror_pan;
  settings.patch_table = options.patch_table;
  settings.drum_table = options.drum_table;
  return run_halvmt32(game_dir, settings);
}

}  // namespace

int main(int argc, char** argv) {
  console_start();
  const Options options = parse_options(program_arguments(argc, argv));
  int status = run(options);
  // A log that could not be written is a failure, as it is for cat; the
  // game's files are whole either way, and the player is told what was
  // done all the same.
  if (!console_flush()) {
    std::string done;
    if (options.restore) {
      done = status == CLEAN_STATUS ? "SOUND.TRE holds the original music all the same" : "SOUND.TRE was not changed";
    } else if (options.export_mid) {
      done = status == CLEAN_STATUS    ? "the tunes were exported all the same, in \"" + options.export_dir + "\""
             : status == FAILED_STATUS ? "not every tune's files could be written"
                                       : "nothing was written";
    } else if (options.check || options.help || options.version) {
      done = "nothing was changed";
    } else {
      done = status == COMPLETED_STATUS ? "SOUND.TRE was converted all the same (its original is SOUND.OLD)"
                                        : "SOUND.TRE was not changed";
    }
    say(Way::CONVERSION, "could not write to standard output: %s; %s.\n", std::strerror(console_error()), done.c_str());
    // Only a success is turned into a failure: a status that already names a reason, such as
    // USAGE_STATUS, is kept.
    if (status == CLEAN_STATUS || status == COMPLETED_STATUS) status = FAILED_STATUS;
  }
  wait_before_closing();
  // The statuses are DOS's, one byte: -1 is 255 on every host, which is what
  // a batch file's ERRORLEVEL test sees.
  return status & 0xFF;
}
