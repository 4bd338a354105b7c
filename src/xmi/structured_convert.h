// --parse-xmi: copies the archive and rewrites only what the XMI structure
// shows to be events: the channel of each status byte, the program of each
// program change, and the data that the MT-32's sound rules rewrite.
#ifndef HALVMT32_STRUCTURED_CONVERT_H_
#define HALVMT32_STRUCTURED_CONVERT_H_

#include "byte_stream.h"

// What the user may set of the sound rules.
struct SoundSettings {
  bool mirror_pan = true;  // false: the synthesizer reverses its stereo itself
};

// One pass to the end of the source; every byte read is written once, in
// the same place: the channels and programs of the events, and the data
// that the MT-32's sound rules rewrite (rhythm keys through drum_table,
// pitch bends, pans). Each sequence is read whole before it is rewritten,
// for its plan; one longer than four of the source's blocks is read from
// the source once more for it instead. A read that fails ends the
// conversion with source.read_error set.
void convert_structured(ByteSource& source, ByteSink& sink, const SoundSettings& sound = {});

#endif  // HALVMT32_STRUCTURED_CONVERT_H_
