// Meta events inside a sequence: copied whole, logged, texts shown.
#ifndef HALVMT32_META_EVENTS_H_
#define HALVMT32_META_EVENTS_H_

#include <cstddef>
#include <cstdint>

#include "byte_stream.h"

// Copies the event after the 0xFF just read: type, one-byte length, data.
// End of Track lists the slots, frees them and ends the sequence. Returns
// false when the source ended inside the event.
bool handle_meta_event(ByteSource& source, ByteSink& sink);

// The common case of the above: an event other than End of Track whose
// bytes after the 0xFF (`available` of them at `event`) hold it whole, and
// whose 0xFF and bytes fit into `out_room`. Writes and logs it; returns the
// bytes taken from `event`, or 0 where handle_meta_event must do it.
size_t copy_whole_meta_event(const uint8_t* event, size_t available, uint8_t* out, size_t out_room);

#endif  // HALVMT32_META_EVENTS_H_
