// The log's functions, empty: linked into scan_speed_silent in place of
// the real ones, so that the converters can be timed without the log.
#include "event_log.h"

void LogLine::add(const char*, size_t) {}
void LogLine::print() { used = 0; }
void log_sequence_start() {}
void log_if_unplayed(int) {}
void log_patch_change(int, int) {}
void log_exclusive_event() {}
void log_whole_meta_event(uint8_t, uint8_t, const uint8_t*) {}
void start_meta_line(LogLine&, uint8_t) {}
void add_meta_length(LogLine&, uint32_t) {}
