// Real XMI music from ../shared/xmi-samples, packed into one archive
// between bytes that look like events and are none. Tests skip where the
// folder is absent.
#ifndef HALVMT32_REAL_SAMPLES_H_
#define HALVMT32_REAL_SAMPLES_H_

#include <string>

#include "test_support.h"

extern const std::string SAMPLES;  // the folder, with a separator at its end

struct Packed {
  Bytes archive;
  size_t demo = 0, speaker = 0, header = 0, no_xdir = 0, end = 0;  // where each file starts
};

bool samples_present();
Packed pack_samples();

#endif  // HALVMT32_REAL_SAMPLES_H_
