// --parse-xmi: copies the archive and rewrites only what the XMI structure
// shows to be events: the channel of each status byte, the program of each
// program change, and the data that the MT-32's sound rules rewrite. The
// rewrite of a tune is its own, so that --export-mid makes it in memory.
#ifndef HALVMT32_STRUCTURED_CONVERT_H_
#define HALVMT32_STRUCTURED_CONVERT_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_stream.h"
#include "event_log.h"
#include "mt32_sound.h"
#include "music_count.h"
#include "sequence_plan.h"
#include "xmi_events.h"

// What the user may set of the sound rules.
struct SoundSettings {
  bool mirror_pan = true;  // false: the synthesizer reverses its stereo itself
};

// Bends rescaled for one pair of ranges (the tune's, the MT-32 part's), by
// their 14-bit value: what rescale_bend makes of each, made the first time
// a tune bends on that pair. A bend then costs a lookup instead of a
// division and its branches: --parse-xmi in memory on packed real music
// took 0.93 times as long (medians of 25 in turns).
struct BendTable {
  uint8_t tune_range, mt32_range;
  std::vector<uint16_t> bent;
};
constexpr size_t MOST_BEND_TABLES = 4;  // 32 KiB each; other pairs are rescaled bend by bend

// The rewrite of one tune at a time.
struct Rewrite {
  TuneSound tune;
  bool mirror_pan = true;
  bool logging = true;  // the log of a conversion; --export-mid's rewrite logs nothing
  int8_t output_of[16] = {};
  uint8_t status_of[256] = {};  // the status byte each one goes out as
  uint8_t action_of[256] = {};
  uint32_t by_status[256] = {};  // the tune's events, for the counters of the report
  std::vector<BendTable> bend_tables;
  const BendTable* bends_of[16] = {};  // each part's table for its ranges now; null: to be looked up
  // A meta or exclusive event whose data runs on past the piece read.
  LogLine line;
  bool long_meta = false;  // its line is printed once its data has come
  bool long_text = false;  // its data is text the log shows
};

void start_rewrite(Rewrite& rewrite, const SoundSettings& sound, bool logging);

// A tune begins: its parts from `count`, or in a file written for an
// MT-32 (`file_mt32`), every byte as it is (said at the file's first tune).
void begin_tune(Rewrite& rewrite, const SequenceCount& count, bool file_mt32, bool first_of_file);

// The events of a piece of the tune, in place: `length` bytes at `data`,
// of which the reader of events took `taken` with `scan` and recorded
// `count` events in `records`.
void rewrite_events(Rewrite& rewrite, uint8_t* data, size_t length, const EventScan& scan, size_t taken,
                    const uint32_t* records, size_t count);

// The tune's events ended as `scan` says.
void end_tune(Rewrite& rewrite, const EventScan& scan);

// One walk to the end of the source; every byte read is written once, in
// the same place: the channels and programs of the events, and the data
// that the MT-32's sound rules rewrite (rhythm keys through drum_table,
// pitch bends, pans). A read that fails ends the conversion with
// source.read_error set. Returns what the source holds.
MusicCount convert_structured(ByteSource& source, ByteSink& sink, const SoundSettings& sound = {});

#endif  // HALVMT32_STRUCTURED_CONVERT_H_
