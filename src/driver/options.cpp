#include "options.h"

#include "console.h"

Options parse_options(const std::vector<std::string>& arguments) {
  Options options;
  bool ended = false;
  for (const std::string& argument : arguments) {
    if (!ended && argument.rfind("--", 0) == 0) {
      if (argument == "--") {
        ended = true;
      } else if (argument == "--parse-xmi") {
        options.parse_xmi = true;
      } else if (argument == "--no-pan-mirror") {
        options.mirror_pan = false;
      } else if (argument == "--check") {
        options.check = true;
      } else if (argument == "--help") {
        options.help = true;
      } else if (argument == "--version") {
        options.version = true;
      } else if (options.unknown.empty()) {
        options.unknown = argument;
      }
    } else if (!options.has_game_dir) {
      options.has_game_dir = true;
      options.game_dir = argument;
    }
  }
  return options;
}

void print_help() {
  console_print(
      "Usage: halvmt32 [--parse-xmi | --check] GAME-DIRECTORY\n"
      "\n"
      "Converts the music of Halvorix, GAME-DIRECTORY/SOUND.TRE, from General MIDI\n"
      "to the Roland MT-32. The first run copies SOUND.TRE to SOUND.OLD; every run\n"
      "converts from SOUND.OLD into a new SOUND.TRE. The patch table PATCHHLV.TXT\n"
      "is read from the current directory. The program asks before it changes\n"
      "anything: answer Y to go ahead.\n"
      "\n"
      "Options:\n"
      "  --parse-xmi  read the XMI structure and rewrite only real events, and\n"
      "               make them sound on a stock MT-32 as on General MIDI: drum\n"
      "               keys through DRUMHLV.TXT (a built-in table without one),\n"
      "               pitch bends to the MT-32's range, pans mirrored, the parts\n"
      "               for the channels that play. Without it, every byte after\n"
      "               an \"INFO\" tag is taken as an event by its value alone, as\n"
      "               version 1.0 did, which damages most real music.\n"
      "  --no-pan-mirror  with --parse-xmi: leave pans as they are, for a\n"
      "               synthesizer or emulator set to reverse its stereo itself\n"
      "               (Munt, mt32-pi and DOSBox have such a setting).\n"
      "  --check      report what the conversion did to each tune, and whether\n"
      "               to restore the backup; reads the files and changes nothing.\n"
      "  --help       show this text (on Windows also /?).\n"
      "  --version    show the version.\n"
      "  --           end of the options: what follows is the game directory.\n"
      "\n"
      "Exit status:\n"
      "  2    the conversion completed\n"
      "  0    --check found nothing wrong; --help, --version\n"
      "  1    the answer was not Y; the conversion failed (SOUND.TRE is left as it\n"
      "       was); --check found something wrong; standard output failed\n"
      "  3    --check found no XMI music in SOUND.TRE\n"
      "  250  SOUND.OLD is not the original of SOUND.TRE (another length, a byte\n"
      "       that no conversion writes, or the same file under two names);\n"
      "       nothing was changed\n"
      "  251  SOUND.OLD could not be opened, or PATCHHLV.TXT is too short or holds\n"
      "       an entry outside 1 to 128\n"
      "  252  PATCHHLV.TXT could not be opened\n"
      "  253  SOUND.TRE may not be written\n"
      "  254  there is no SOUND.TRE that can be read in GAME-DIRECTORY\n"
      "  255  no game directory, or an unknown option\n");
}

void print_version() { console_print("halvmt32 %s\n", HALVMT32_VERSION); }

void print_unknown_option(const std::string& option) {
  console_print(
      "halvmt32: unknown option \"%s\"\n"
      "Usage: halvmt32 [--parse-xmi | --check] GAME-DIRECTORY\n"
      "Type halvmt32 --help for more.\n",
      option.c_str());
}
