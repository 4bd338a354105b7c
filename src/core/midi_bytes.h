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

constexpr uint8_t status_class(uint8_t byte) { return byte & 0xF0; }
constexpr int status_channel(uint8_t byte) { return byte & 0x0F; }

// The data bytes that follow a channel event's status byte (a note's
// duration comes after them); 0 for a byte that starts no channel event.
// One table for every reader: a lookup costs less than a switch.
struct DataBytes {
  uint8_t of[256] = {};
  constexpr DataBytes() {
    for (int status = 0x80; status < 0xF0; ++status) {
      const int kind = status & 0xF0;
      of[status] = kind == PROGRAM_CHANGE || kind == 0xD0 ? 1 : 2;
    }
  }
};
inline constexpr DataBytes DATA_BYTES;

constexpr int data_bytes_of(uint8_t status) { return DATA_BYTES.of[status]; }

#endif  // HALVMT32_MIDI_BYTES_H_
