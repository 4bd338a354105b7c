// Meta events inside a sequence: copied whole, logged, texts shown.
#ifndef HALVMT32_META_EVENTS_H_
#define HALVMT32_META_EVENTS_H_

#include <cstddef>
#include <cstdint>

#include "value_run.h"

// The event after an 0xFF: type, one-byte length, data, taken from `at`
// of the `end` bytes at `in`, as far as they go (run.wait says how far).
// End of Track lists the slots, frees them and ends the sequence. Returns
// where it stopped.
size_t handle_meta_event(ValueRun& run, const uint8_t* in, size_t at, size_t end);

// The common case of the above, for the fast way: an event other than End
// of Track whose bytes after the 0xFF (`available` of them at `event`)
// hold it whole. Logs it (where `logging`); returns the bytes it takes
// after the 0xFF, or 0 where handle_meta_event must take it.
size_t take_whole_meta_event(const uint8_t* event, size_t available, bool logging);

#endif  // HALVMT32_META_EVENTS_H_
