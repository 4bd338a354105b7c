/*
 * Reads the command line into an Options, judges whether the options fit together, and holds the
 * texts printed about them. parse_options prints nothing and does not stop at a mistake: it notes
 * the first unknown word and the first option without its file, and leaves the complaint to the
 * caller. pointless_option then looks at the finished Options and gives the reason against a run,
 * or an empty string.
 */
#include "options.h"

#include "command_line.h"
#include "console.h"
#include "message.h"

namespace {

// "--table FILE" or "--table=FILE"; true where `argument` is the option.
// A dash word after the option is no file but another option (a name that
// starts with a dash is given as --table=NAME), and an empty name is none.
bool file_option(const std::vector<std::string>& arguments, size_t& i, const char* name, std::string& file,
                 Options& options) {
  const std::string& argument = arguments[i];
  const std::string prefix = std::string(name) + "=";
  bool given = false;
  // rfind from position 0 matches at the start only. What follows the equals sign is taken as it
  // stands, dash or not: --table=-odd.txt gives -odd.txt.
  if (argument.rfind(prefix, 0) == 0) {
    file = argument.substr(prefix.size());
    given = !file.empty();
  } else if (argument != name) {
    // Neither file nor i has been touched, so the caller can try the next option name on the same
    // word.
    return false;
  } else if (i + 1 < arguments.size() && !(arguments[i + 1].size() > 1 && arguments[i + 1][0] == '-')) {
    // The index moves on to the file name, so that parse_options does not take it for the game
    // directory: in --table T.TXT GAME the loop goes on at GAME. A lone dash passes as a name.
    file = arguments[++i];
    given = !file.empty();
  }
  // In --table --yes the option has no file: its name is noted, i stays, and --yes is parsed in
  // its own right. The answer is still true, for the word was recognized and must not be called
  // unknown.
  if (!given && options.missing.empty()) options.missing = name;
  return true;
}

}  // namespace

// One pass from left to right, so options may stand before or after the directory. A lone dash is
// too short to be an option and counts as an ordinary argument.
Options parse_options(const std::vector<std::string>& arguments) {
  Options options;
  bool ended = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Tested before the dash words because the host's own form of help, such as /?, need not start
    // with a dash and would otherwise be taken for the game directory.
    if (!ended && (argument == "-h" || argument == "-?" || is_host_help(argument))) {
      options.help = true;
    } else if (!ended && argument.size() > 1 && argument[0] == '-') {
      // Every other dash word is an option or a mistake: a folder of such
      // a name goes after "--".
      if (argument == "--") {
        // Only the first one is swallowed: once ended is set, a second -- is an ordinary argument.
        ended = true;
      } else if (argument == "--parse-xmi") {
        options.parse_xmi = true;
      } else if (argument == "--no-pan-mirror") {
        options.mirror_pan = false;
      } else if (argument == "--check") {
        options.check = true;
      } else if (argument == "--restore") {
        options.restore = true;
      } else if (argument == "--dropped") {
        options.dropped = true;
      } else if (argument == "--yes" || argument == "-y") {
        options.yes = true;
      } else if (argument == "--help") {
        options.help = true;
      } else if (argument == "--version") {
        options.version = true;
      } else if (file_option(arguments, i, "--export-mid", options.export_dir, options)) {
        options.export_mid = true;
      } else if (file_option(arguments, i, "--table", options.patch_table, options) ||
                 file_option(arguments, i, "--drum-table", options.drum_table, options)) {
      } else if (options.unknown.empty()) {
        options.unknown = argument;
      }
    } else if (!options.has_game_dir) {
      // A flag of its own, because an empty argument is also a directory given and leaves game_dir
      // empty.
      options.has_game_dir = true;
      options.game_dir = argument;
    } else {
      options.extra.push_back(argument);
    }
  }
  return options;
}

// The first reason found is the one given. The export block and the block for --check or --restore
// return for their own runs, so the last two tests need not ask about them.
std::string pointless_option(const Options& options) {
  // --restore is not in this list: a dropped run may be a restoring one.
  if (options.dropped && (options.check || options.export_mid || options.parse_xmi || options.yes)) {
    return "--dropped is CONVERT.BAT's and RESTORE.BAT's: it converts with --parse-xmi, or restores, and asks";
  }
  const char* way = options.check ? "--check" : options.restore ? "--restore" : nullptr;
  // The flags are added as 0 or 1, so two of them together make 2 and are refused.
  if (options.check + options.restore + options.export_mid > 1) {
    return "--check, --restore and --export-mid are runs of their own: give one of them";
  }
  // --parse-xmi, --no-pan-mirror and the tables pass here, and the return below keeps
  // --no-pan-mirror from the later test that would demand --parse-xmi.
  if (options.export_mid) {
    if (options.yes) return "--export-mid asks nothing, so --yes does nothing with it";
    return "";
  }
  if (way != nullptr) {
    const std::string converts_nothing = std::string(way) + " converts nothing, so ";
    if (options.parse_xmi) return converts_nothing + "--parse-xmi does nothing with it";
    if (!options.mirror_pan) return converts_nothing + "--no-pan-mirror does nothing with it";
    if (options.yes) return std::string(way) + " asks nothing, so --yes does nothing with it";
    // Only --restore refuses tables; --check takes them, and run_check is handed both.
    if (options.restore && (!options.patch_table.empty() || !options.drum_table.empty())) {
      return converts_nothing + "a table does nothing with it";
    }
    return "";
  }
  // Without --parse-xmi the conversion goes by value, where neither the pan setting nor the drum
  // table comes in. --table draws no complaint, with --parse-xmi or without it.
  if (!options.mirror_pan && !options.parse_xmi) {
    return "--no-pan-mirror works with --parse-xmi: without it, pans are left as they are";
  }
  if (!options.drum_table.empty() && !options.parse_xmi) {
    return "--drum-table works with --parse-xmi: without it, rhythm keys are left as they are";
  }
  return "";
}

// The whole text is the format string of console_print, so a percent sign in it would have to be
// doubled. The statuses and refusals it lists must stay in step with the code.
void print_help() {
  console_print(
      "Usage: halvmt32 [--parse-xmi] [--yes] GAME-DIRECTORY\n"
      "       halvmt32 --check GAME-DIRECTORY\n"
      "       halvmt32 --restore GAME-DIRECTORY\n"
      "       halvmt32 --export-mid FOLDER GAME-DIRECTORY\n"
      "\n"
      "Converts the music of Halvorix, GAME-DIRECTORY/SOUND.TRE, from General MIDI\n"
      "to the Roland MT-32. The first run copies SOUND.TRE to SOUND.OLD; every run\n"
      "converts from SOUND.OLD into a new SOUND.TRE. The program asks before it\n"
      "changes anything: answer Y to go ahead.\n"
      "\n"
      "The patch table PATCHHLV.TXT (and, for --parse-xmi, the drum table\n"
      "DRUMHLV.TXT) is looked for in the current folder, then beside the program,\n"
      "then in the folder the tables are installed in (share/halvmt32).\n"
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
      "  --yes, -y    answer the question Y, for scripts; without it, the end of\n"
      "               the input is taken for N.\n"
      "  --check      report what the conversion did to each tune, and whether\n"
      "               to restore the backup; reads the files and changes nothing.\n"
      "  --restore    put the backup SOUND.OLD back as SOUND.TRE: the original\n"
      "               music again, where SOUND.TRE is a conversion of it or\n"
      "               holds no music (empty, zeros, cut short).\n"
      "  --export-mid FOLDER  write each tune as two standard MIDI files in FOLDER,\n"
      "               as General MIDI has it and as the MT-32 plays it after\n"
      "               --parse-xmi (with the same tables and options), to hear\n"
      "               before the game; the game's files are only read.\n"
      "  --table FILE       the patch table to use, named outright.\n"
      "  --drum-table FILE  the drum table to use, named outright.\n"
      "  --help       show this text (also -h, -?, and on Windows /? and /h).\n"
      "  --version    show the version.\n"
      "  --           end of the options: what follows is the game directory.\n"
      "\n"
      "Exit status:\n"
      "  2    the conversion completed\n"
      "  0    --check found nothing wrong; --restore put SOUND.OLD back, or found\n"
      "       the original there already; --export-mid wrote every file; --help,\n"
      "       --version\n"
      "  1    the answer was not Y; the conversion or --restore failed (SOUND.TRE\n"
      "       is left as it was); --check found something wrong (a cut-off\n"
      "       SOUND.TRE too); --export-mid could not write a file; standard\n"
      "       output failed\n"
      "  3    no XMI music in SOUND.TRE (--check; --parse-xmi and --export-mid\n"
      "       change nothing)\n"
      "  4    SOUND.OLD or SOUND.TRE could not be read: whether SOUND.OLD is the\n"
      "       original, or what a conversion did, cannot be told; nothing was changed\n"
      "  250  SOUND.OLD is not the original of SOUND.TRE (another length, a byte\n"
      "       that no conversion writes, or the same file under two names), or\n"
      "       --restore found it empty or without XMI music, or SOUND.TRE\n"
      "       holding other music; nothing was changed\n"
      "  251  SOUND.OLD could not be opened (for --restore: there is none), or a\n"
      "       table is too short or holds an entry out of its range\n"
      "  252  PATCHHLV.TXT could not be found or opened, or a table named by\n"
      "       --table or --drum-table\n"
      "  253  SOUND.TRE may not be written; the folder of --export-mid cannot be\n"
      "       made\n"
      "  254  there is no SOUND.TRE that can be read in GAME-DIRECTORY\n"
      "  255  no game directory, an unknown option, or an option that does\n"
      "       nothing in the run given\n");
}

void print_version() { console_print("halvmt32 %s\n", HALVMT32_VERSION); }

void print_unknown_option(const std::string& option) {
  say(Way::CONVERSION, "unknown option \"%s\"\n", option.c_str());
  say_more("Usage: halvmt32 [--parse-xmi] [--yes] GAME-DIRECTORY\nType halvmt32 --help for more.\n");
}

void print_missing_file(const std::string& option) {
  const char* what = option == "--export-mid" ? "folder" : "file";
  say(Way::CONVERSION, "%s names no %s (one whose name starts with a dash is given as %s=NAME).\n", option.c_str(),
      what, option.c_str());
  say_more("Type halvmt32 --help for more.\n");
}

// Needs at least one entry, as extra[0] is read untested; main calls it only for a list that is
// not empty. Two or more entries add the words for what follows.
void warn_of_extra_arguments(const std::vector<std::string>& extra) {
  say(Way::CONVERSION, "warning: only the first game directory is used; \"%s\"%s is ignored.\n", extra[0].c_str(),
      extra.size() > 1 ? " and what follows" : "");
}

void point_at_the_options() {
  say(Way::CONVERSION, "to convert so that real music comes out right, type\n");
  say_more("  halvmt32 --parse-xmi GAME-DIRECTORY\nand halvmt32 --help for everything else.\n");
}
