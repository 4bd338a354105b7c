/*
 * Runs one conversion into memory and gathers its output, log, counters and errors into a value
 * that can be compared with another run's. The records are copied out of shared global state, so
 * they have to be taken before another conversion changes it.
 */
#include "outcome.h"

#include <cstring>

#include "console.h"

Outcome run_converter(Converter convert, ByteSource& source) {
  Outcome outcome;
  console_capture(&outcome.log);
  ByteSink sink = sink_to_memory(&outcome.output);
  convert(source, sink);
  // Flushed before the records are taken, so that the output is complete and an error in this last
  // write is seen.
  flush_sink(sink);
  console_capture(nullptr);
  take_records(outcome, source, sink);
  return outcome;
}

void take_records(Outcome& outcome, const ByteSource& source, const ByteSink& sink) {
  outcome.stats = conversion_stats;
  outcome.slots = channel_slots;
  outcome.scan = scan_state;
  outcome.read_error = source.read_error;
  outcome.write_error = sink.write_error;
}

std::string outcome_difference(const Outcome& a, const Outcome& b) {
  std::string differs;
  auto note = [&differs](bool same, const char* what) {
    if (!same) differs += differs.empty() ? what : std::string(", ") + what;
  };
  if (a.output != b.output) {
    // Ends at the first differing byte, or at the shorter length where one output is a prefix of
    // the other.
    size_t at = 0;
    while (at < a.output.size() && at < b.output.size() && a.output[at] == b.output[at]) ++at;
    differs = "the bytes from offset " + std::to_string(at);
  }
  note(a.log == b.log, "the log");
  note(std::memcmp(&a.stats, &b.stats, sizeof a.stats) == 0, "the counters");
  note(std::memcmp(a.slots.slot, b.slots.slot, sizeof a.slots.slot) == 0 && a.slots.lcu == b.slots.lcu, "the slots");
  note(a.scan.in_sequence == b.scan.in_sequence && a.scan.match_count == b.scan.match_count, "the scan state");
  note(a.read_error == b.read_error, "the read error");
  note(a.write_error == b.write_error, "the write error");
  return differs;
}
