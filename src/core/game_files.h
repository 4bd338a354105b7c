// The game's files as the messages name them.
#ifndef HALVMT32_GAME_FILES_H_
#define HALVMT32_GAME_FILES_H_

#include <cstdint>
#include <string>

constexpr char ARCHIVE[] = "SOUND.TRE";
constexpr char BACKUP[] = "SOUND.OLD";

// There is no SOUND.TRE at `path` that can be read: the 1993 text (which
// says "No such file exists" of anything that would not open), then on
// standard error what it is where the name is there. `line_end`: the text
// ends its line (--check), else it runs on as version 1.0's does.
void report_no_archive(const std::string& path, int error, bool line_end);

// "halvmt32 OPTION DIR", to paste into the host's shell; the second is the
// command that converts the game the way that comes out right.
std::string halvmt32_command(const char* option, const std::string& game_dir);
std::string parse_xmi_command(const std::string& game_dir);

// How the player puts the original of `game_dir` back: "by typing" and the
// command on a line of its own, or after a drop on CONVERT.BAT, the drop.
std::string restore_advice(const std::string& game_dir, bool dropped);

// The host's own command that copies `from` over `to` (cp, or COPY on
// Windows), to paste as it stands.
std::string copy_command(const std::string& from, const std::string& to);

// The name --export-mid gives the files of a tune, before "-gm.mid" and
// "-mt32.mid": its XMI file's number in the archive, then its place in that
// file, each padded to the width of the largest of the archive (the file's
// to two digits at the least), so that a plain listing keeps their order.
struct ExportWidths {
  int files = 0, tunes = 0;  // the largest numbers
};
std::string export_name(int file_number, int file_sequence, const ExportWidths& widths);

// A tune's length, m:ss at the driver's 120 ticks a second.
std::string tune_length(uint64_t ticks);

#endif  // HALVMT32_GAME_FILES_H_
