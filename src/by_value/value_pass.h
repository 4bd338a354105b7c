// The by-value pass over the archive: a window of it rewritten in place
// and written out once the pass has gone by.
#ifndef HALVMT32_VALUE_PASS_H_
#define HALVMT32_VALUE_PASS_H_

#include <cstddef>
#include <cstdint>

#include "byte_stream.h"

struct ValuePass {
  Window window;
  ByteSource& source;
  ByteSink& sink;
  size_t at = 0;  // the next byte in the window
};

// The place of the next byte, counted as processed; the window moves on
// where it is used up, so earlier places are gone then. Null at the end
// of the source.
inline uint8_t* next_byte(ValuePass& pass) {
  if (pass.at == pass.window.used) {
    advance_window(pass.window, pass.at, pass.source, &pass.sink);
    pass.at = 0;
    if (pass.window.used == 0) return nullptr;
  }
  return pass.window.data() + pass.at++;
}

#endif  // HALVMT32_VALUE_PASS_H_
