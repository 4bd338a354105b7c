// --parse-xmi: copies the archive and rewrites only what the XMI structure
// shows to be events: the channel of each status byte, the program of each
// program change.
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
// pitch bends, pans). Where the source reads ahead, the parsing runs ahead
// of the rewrite on a thread of its own.
void convert_structured(ByteSource& source, ByteSink& sink, const SoundSettings& sound = {});

// Tests: false makes the converter step every byte through the reader,
// without its fast way over whole events, as the reference to compare.
void use_fast_reader(bool wanted);
// Tests: the longest sequence that the one-thread way holds in its block
// to count its plan (longer ones are read once more for it); returns the
// length it held before.
size_t hold_sequences_up_to(size_t bytes);

#endif  // HALVMT32_STRUCTURED_CONVERT_H_
