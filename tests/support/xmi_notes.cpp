/*
 * Flattens the EVNT chunks of an archive into notes, events or channel lists. One shared walk
 * numbers the sequences from 1 and hands their channel events, in order, to a callback that keeps
 * what its caller wants.
 */
#include "xmi_notes.h"

#include <algorithm>

#include "reference_events.h"

namespace {

template <typename OnEvent>
void for_each_event(const Bytes& archive, OnEvent on_event) {
  int sequence = 0;
  for (const Chunk& chunk : evnt_chunks(archive)) {
    ++sequence;
    for (const ReferenceEvent& event : reference_events(archive, chunk.start, chunk.end).events) {
      // Meta and exclusive events stop here, so the low half of a status is always a channel in
      // the callbacks.
      if (event.status < 0xF0) on_event(sequence, event);
    }
  }
}

}  // namespace

std::vector<DecodedNote> decode_notes(const Bytes& archive) {
  std::vector<DecodedNote> notes;
  for_each_event(archive, [&notes](int sequence, const ReferenceEvent& e) {
    if ((e.status & 0xF0) != 0x90) return;
    notes.push_back({sequence, e.ticks, e.status & 0x0F, e.data[0], e.data[1], e.number});
  });
  return notes;
}

std::vector<DecodedEvent> decode_events(const Bytes& archive) {
  std::vector<DecodedEvent> events;
  for_each_event(archive, [&events](int sequence, const ReferenceEvent& e) {
    events.push_back({sequence, e.ticks, e.status, {e.data[0], e.data[1]}});
  });
  return events;
}

std::vector<std::vector<int>> channel_order(const Bytes& archive) {
  std::vector<std::vector<int>> order;
  for_each_event(archive, [&order](int sequence, const ReferenceEvent& e) {
    // If only sequence 3 has channel events, the list grows to three with the first two empty;
    // silent sequences at the end get no entry.
    if (order.size() < static_cast<size_t>(sequence)) order.resize(static_cast<size_t>(sequence));
    std::vector<int>& channels = order[static_cast<size_t>(sequence) - 1];
    const int ch = e.status & 0x0F;
    if (std::find(channels.begin(), channels.end(), ch) == channels.end()) channels.push_back(ch);
  });
  return order;
}
