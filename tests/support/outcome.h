// What a conversion leaves behind, and the one comparison of two of them
// that the differential tests and the fuzzers make.
#ifndef HALVMT32_OUTCOME_H_
#define HALVMT32_OUTCOME_H_

#include <string>

#include "byte_stream.h"
#include "conversion_state.h"
#include "structured_convert.h"
#include "test_support.h"

struct Outcome {
  Bytes output;
  std::string log;
  ConversionStats stats = {};
  ChannelSlots slots = {};
  ScanState scan = {};
  int read_error = 0;
  int write_error = 0;
};

using Converter = void (*)(ByteSource&, ByteSink&);

// --parse-xmi with the sound rules as a run without settings has them.
inline void convert_parsed(ByteSource& source, ByteSink& sink) { convert_structured(source, sink); }

// Runs `convert` from `source` into memory, its log captured. The caller has
// reset the conversion state and loaded the table.
Outcome run_converter(Converter convert, ByteSource& source);

// The records and errors after a conversion into `sink`, whose output the
// caller fills in where it went to a file.
void take_records(Outcome& outcome, const ByteSource& source, const ByteSink& sink);

// What differs between two outcomes, in words; empty where nothing does.
std::string outcome_difference(const Outcome& a, const Outcome& b);

#endif  // HALVMT32_OUTCOME_H_
