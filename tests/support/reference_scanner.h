// The plain scanner, one byte at a time, that the fast one must match.
#ifndef HALVMT32_REFERENCE_SCANNER_H_
#define HALVMT32_REFERENCE_SCANNER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "conversion_state.h"

void reference_convert_stream(ByteSource& source, ByteSink& sink);

// The allocator without its cache: the slot search on every call.
int reference_map_channel(int ch);

// Everything a scanner leaves behind: what the differential checks compare.
struct ScanOutcome {
  std::vector<uint8_t> output;
  std::string log;
  ConversionStats stats;
  ChannelSlots slots;
  ScanState scan;
};

using Scanner = void (*)(ByteSource&, ByteSink&);

// Runs `scanner` from `source` into memory, its log captured. The caller has
// reset the conversion state and loaded the table.
ScanOutcome run_scanner(Scanner scanner, ByteSource& source, size_t sink_block);

#endif  // HALVMT32_REFERENCE_SCANNER_H_
