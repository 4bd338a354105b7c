// The one walk of the music that every way shares. It reads the original
// once, in blocks, in constant memory, and hands the way what it finds in
// the order the bytes come: container bytes (where the way wants them),
// each sequence's events with its plan, and at the end what the input
// holds. It never prints. A conversion rewrites the window in place, and
// the walk writes the bytes out as it moves on. A second input at the same
// offsets (SOUND.TRE for --check, a conversion made in memory for the
// warning) comes in a second window that the way fills as the walk reads.
#ifndef HALVMT32_MUSIC_WALK_H_
#define HALVMT32_MUSIC_WALK_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_stream.h"
#include "music_count.h"
#include "sequence_plan.h"
#include "xmi_events.h"
#include "xmi_reader.h"

// The second input: `fill` puts its `count` bytes from the input's offset
// `offset` at `into`, where `original` holds the original's same bytes.
// The way keeps its own errors in `context`.
struct Beside {
  void (*fill)(void* context, uint8_t* into, const uint8_t* original, uint64_t offset, size_t count) = nullptr;
  void* context = nullptr;
};

enum class Found : uint8_t {
  PASSED,        // container bytes from `from` to `to`, all of `role`, that brought no notice
  STEPPED,       // the container byte at `from`: its role and what it completes, in `step`
  EVENTS,        // events of a sequence from `from`, `taken` bytes (see `first`, `records`)
  TAIL,          // bytes of an EVNT chunk after its events, from `from` to `to`
  SEQUENCE_END,  // the EVNT chunk is done (read to its end, or the input ended first)
  END,           // the input is done (or could not be read on: the source's read_error)
};

struct MusicWalk {
  ByteSource* source = nullptr;
  ByteSink* sink = nullptr;     // a conversion's: the window's bytes go there once passed
  bool every_byte = false;      // PASSED and STEPPED for every container byte, not only notices
  // A held sequence's events are read only where the way asks
  // (read_held_events); else TAIL hands its bytes on as they stand.
  bool lazy = false;
  const Beside* beside = nullptr;
  Window window;                // the original's bytes from window.base on
  Window second;                // with `beside`: the second input's, at the same offsets
  // With `beside`: bit k of differs[k / 64] where the two windows differ
  // at byte k, marked as the bytes come in.
  std::vector<uint64_t> differs;
  size_t at = 0;    // the next byte in the window
  size_t hold = 0;  // the longest sequence, or XMI file, held in the window whole
  XmiReader reader;
  MusicCount count;
  bool file_mt32 = false;  // the XMI file being read addresses an MT-32 already

  // The item found last.
  size_t from = 0, to = 0;  // in the windows
  XmiRole role = XmiRole::OUTSIDE;
  XmiStep step = {};
  // EVENTS: the sequence's scan so far and its records (positions from
  // `from`); `first`: the sequence begins here, and scan.count (or, for a
  // sequence too long to hold, `plan`) is what its plan is made of.
  EventScan scan;
  SequenceCount plan;
  bool first = false;
  bool unread = false;  // lazy: a sequence held whole whose events are not read (yet)
  size_t taken = 0;
  std::vector<uint32_t> records;
  size_t events = 0;

  enum class Phase : uint8_t { CONTAINER, LOOK, SEQUENCE, PIECES, TAIL, DONE } phase = Phase::CONTAINER;
};

// A walk over `source`; `sink` for a conversion, `beside` for a second
// input. Blocks of the source's block size; a sequence or an XMI file of
// up to four of them is held whole.
void start_walk(MusicWalk& walk, ByteSource& source, ByteSink* sink = nullptr, const Beside* beside = nullptr,
                bool every_byte = false);

// The next thing found; the walk's fields say what it is.
Found walk_on(MusicWalk& walk);

// At EVENTS of a lazy walk, where `unread`: reads the held sequence's
// events and its plan, as a walk that is not lazy hands them.
void read_held_events(MusicWalk& walk);

// The byte of the original at the window's index `k` and the second
// input's; whether they differ.
inline bool differs_at(const MusicWalk& walk, size_t k) { return (walk.differs[k / 64] >> (k % 64) & 1) != 0; }

#endif  // HALVMT32_MUSIC_WALK_H_
