// Which bytes of SOUND.TRE no conversion of SOUND.OLD writes, whatever
// table it used: the rule by which the backup guard tells a conversion of
// SOUND.OLD from anything else.
#ifndef HALVMT32_FOREIGN_BYTES_H_
#define HALVMT32_FOREIGN_BYTES_H_

#include <cstddef>
#include <cstdint>

// The first offset of the `length` bytes at `old_bytes` (of SOUND.OLD) and
// `new_bytes` (of SOUND.TRE) where a byte differs that no conversion
// writes, or `length`; `differs` is set where any byte differs. The bytes
// may start anywhere in the files: old_bytes[-2] and old_bytes[-1] are the
// two bytes of SOUND.OLD before them (zeros at the start).
size_t first_foreign(const uint8_t* old_bytes, const uint8_t* new_bytes, size_t length, bool& differs);

// Whether the 32-byte way may be taken where the processor has AVX2 (the
// default); tests turn it off to hold the 16-byte way to the same rule.
void use_wide_vectors(bool wanted);

#endif  // HALVMT32_FOREIGN_BYTES_H_
