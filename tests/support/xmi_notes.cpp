#include "xmi_notes.h"

#include <algorithm>

#include "xmi_reader.h"

namespace {

template <typename OnEvent>
void for_each_event(const Bytes& archive, OnEvent on_event) {
  XmiReader reader;
  xmi_start(reader, archive.size());
  uint64_t ticks = 0;
  for (uint8_t byte : archive) {
    XmiStep step = xmi_step(reader, byte);
    if (step.notices & NOTICE_SEQUENCE_START) ticks = 0;
    if (step.role == XmiRole::INTERVAL) ticks += byte;
    if (step.notices & NOTICE_EVENT) on_event(reader, ticks);
  }
}

}  // namespace

std::vector<DecodedNote> decode_notes(const Bytes& archive) {
  std::vector<DecodedNote> notes;
  for_each_event(archive, [&notes](const XmiReader& r, uint64_t ticks) {
    if ((r.status & 0xF0) != 0x90) return;
    notes.push_back({r.sequence_number, ticks, r.status & 0x0F, r.data[0], r.data[1], r.duration});
  });
  return notes;
}

std::vector<DecodedEvent> decode_events(const Bytes& archive) {
  std::vector<DecodedEvent> events;
  for_each_event(archive, [&events](const XmiReader& r, uint64_t ticks) {
    events.push_back({r.sequence_number, ticks, r.status, {r.data[0], r.data[1]}});
  });
  return events;
}

std::vector<std::vector<int>> channel_order(const Bytes& archive) {
  std::vector<std::vector<int>> order;
  for_each_event(archive, [&order](const XmiReader& r, uint64_t) {
    if (order.size() < static_cast<size_t>(r.sequence_number)) order.resize(static_cast<size_t>(r.sequence_number));
    std::vector<int>& channels = order[static_cast<size_t>(r.sequence_number) - 1];
    int ch = r.status & 0x0F;
    if (std::find(channels.begin(), channels.end(), ch) == channels.end()) channels.push_back(ch);
  });
  return order;
}
