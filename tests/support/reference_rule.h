// The byte-by-byte statement of the rule by which the backup guard tells a
// conversion of SOUND.OLD from anything else, apart from the product's.
#ifndef HALVMT32_REFERENCE_RULE_H_
#define HALVMT32_REFERENCE_RULE_H_

#include <cstddef>
#include <cstdint>

// Whether byte i of SOUND.TRE (`new_bytes`) is one that a conversion of
// SOUND.OLD (`old_bytes`) may have written where it differs: a status
// byte's channel, and the data after the status bytes of a program, a
// bend, a rhythm key (MIDI 10) or a pan.
bool written_by_a_conversion(const uint8_t* old_bytes, const uint8_t* new_bytes, size_t i);

// The first byte of the `length` at which the files differ in a byte that
// no conversion writes, or `length`.
size_t reference_first_foreign(const uint8_t* old_bytes, const uint8_t* new_bytes, size_t length);

#endif  // HALVMT32_REFERENCE_RULE_H_
