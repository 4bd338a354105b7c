// Which bytes of SOUND.TRE no conversion of SOUND.OLD writes, whatever
// table it used: the rule by which the backup guard tells a conversion of
// SOUND.OLD from anything else.
#ifndef HALVMT32_FOREIGN_BYTES_H_
#define HALVMT32_FOREIGN_BYTES_H_

#include <cstddef>
#include <cstdint>

#include "midi_bytes.h"
#include "mt32_sound.h"

// 1 where SOUND.TRE's `new_byte` differs from SOUND.OLD's `old_byte` in a
// way that no conversion writes, whatever table it used; `back2` and
// `back1` are the two bytes before in SOUND.OLD. A conversion writes the
// channel of a status byte (by value, a byte of 0x80 to 0xEF wherever it
// stands; structured, a real event's), and the data bytes that it
// rewrites, known from the status byte before them in SOUND.OLD: a
// program, a rhythm key (MIDI 10), a pan value, a pitch bend. A byte that
// the rule lets by without being an event's is one that a conversion
// leaves as it is, so it lets by only what cannot lose the music. Written
// without a branch, on bytes, so that the compiler runs it on sixteen at
// once.
inline uint8_t foreign_byte(uint8_t back2, uint8_t back1, uint8_t old_byte, uint8_t new_byte) {
  const uint8_t class1 = back1 & 0xF0, class2 = back2 & 0xF0;
  const bool channel = (old_byte >= 0x80) & (old_byte < SYSTEM) & (new_byte >= 0x80) & ((old_byte ^ new_byte) < 0x10);
  const bool rhythm_key =
      ((class1 == NOTE_OFF) | (class1 == 0x90) | (class1 == 0xA0)) & ((back1 & 0x0F) == RHYTHM_CHANNEL);
  const bool after_status = (class1 == PROGRAM_CHANGE) | (class1 == PITCH_BEND) | rhythm_key;
  const bool after_two = ((class2 == PITCH_BEND) & (back1 < 0x80)) | ((class2 == 0xB0) & (back1 == PAN_CONTROLLER));
  const bool data = (old_byte < 0x80) & (new_byte < 0x80) & (after_status | after_two);
  return (old_byte != new_byte) & !(channel | data);
}

// The first offset of the `length` bytes at `old_bytes` (of SOUND.OLD) and
// `new_bytes` (of SOUND.TRE) where a byte differs that no conversion
// writes, or `length`; `differs` is set where any byte differs. The bytes
// may start anywhere in the files: old_bytes[-2] and old_bytes[-1] are the
// two bytes of SOUND.OLD before them (zeros at the start).
size_t first_foreign(const uint8_t* old_bytes, const uint8_t* new_bytes, size_t length, bool& differs);

#endif  // HALVMT32_FOREIGN_BYTES_H_
