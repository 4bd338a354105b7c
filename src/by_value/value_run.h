// The by-value conversion from one block of the source to the next: the
// answers of the fast way, and an event whose bytes a block's end cut,
// waiting for the rest. Every byte's new value is known as it is taken,
// so a block comes out whole as soon as it went in.
#ifndef HALVMT32_VALUE_RUN_H_
#define HALVMT32_VALUE_RUN_H_

#include <cstddef>
#include <cstdint>

#include "event_log.h"
#include "plain_run.h"

struct ValueRun {
  Answers answers = {};
  enum class Wait : uint8_t {
    NOTHING,
    PROGRAM,      // the program byte of a program change
    META_TYPE,    // a meta event's type,
    META_LENGTH,  // its length,
    META_DATA,    // and `meta_left` bytes of its data
  } wait = Wait::NOTHING;
  size_t meta_left = 0;
  bool meta_text = false;  // the data is text the log shows
  LogLine line;            // the meta event's line, until its data has come
};

void start_value_run(ValueRun& run, bool logging);

#endif  // HALVMT32_VALUE_RUN_H_
