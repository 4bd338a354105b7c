// Instrument names by 0-based program number; "?" outside 0 to 127.
#ifndef HALVMT32_INSTRUMENT_NAMES_H_
#define HALVMT32_INSTRUMENT_NAMES_H_

const char* gm_program_name(int program);
const char* mt32_preset_name(int program);

#endif  // HALVMT32_INSTRUMENT_NAMES_H_
