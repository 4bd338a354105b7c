// Meta events inside a sequence: copied whole, logged, texts shown.
#ifndef HALVMT32_META_EVENTS_H_
#define HALVMT32_META_EVENTS_H_

#include <cstddef>
#include <cstdint>

#include "value_pass.h"

// The event after the 0xFF just read: type, one-byte length, data. End of
// Track lists the slots, frees them and ends the sequence. Returns false
// when the source ended inside the event.
bool handle_meta_event(ValuePass& pass);

// The common case of the above, for the fast way: an event other than End
// of Track whose bytes after the 0xFF (`available` of them at `event`)
// hold it whole. Logs it; returns the bytes it takes after the 0xFF, or 0
// where handle_meta_event must take it.
size_t take_whole_meta_event(const uint8_t* event, size_t available);

#endif  // HALVMT32_META_EVENTS_H_
