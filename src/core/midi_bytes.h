// Byte values that the rewriter recognises, named once.
#ifndef HALVMT32_MIDI_BYTES_H_
#define HALVMT32_MIDI_BYTES_H_

#include <cstdint>

constexpr char TAG[] = "INFO";  // marks the start of XMI data
constexpr int TAG_LENGTH = 4;

constexpr uint8_t NOTE_OFF = 0x80;
constexpr uint8_t PROGRAM_CHANGE = 0xC0;
constexpr uint8_t PITCH_BEND = 0xE0;
constexpr uint8_t SYSTEM = 0xF0;
constexpr uint8_t EXCLUSIVE_START = 0xF0;
constexpr uint8_t EXCLUSIVE_END = 0xF7;
constexpr uint8_t META_EVENT = 0xFF;
constexpr uint8_t END_OF_TRACK = 0x2F;
constexpr uint8_t FIRST_NON_PROGRAM = 0x80;

inline uint8_t status_class(uint8_t byte) { return byte & 0xF0; }
inline int status_channel(uint8_t byte) { return byte & 0x0F; }

#endif  // HALVMT32_MIDI_BYTES_H_
