// Small XMI files for tests, chunk by chunk.
#ifndef HALVMT32_XMI_BUILD_H_
#define HALVMT32_XMI_BUILD_H_

#include <string>

#include "test_support.h"
#include "xmi_writer.h"

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// A literal passed here ends at its first NUL; wrap it in binary() to keep the rest.
inline Bytes raw(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes evnt(const std::string& events) { return chunk("EVNT", raw(events)); }
inline Bytes form_xmid(const Bytes& chunks) { return chunk("FORM", raw("XMID") + chunks); }
inline Bytes cat_xmid(const Bytes& forms) { return chunk("CAT ", raw("XMID") + forms); }
inline Bytes xdir(int sequences) {
  // The count is two bytes, low one first: xdir(2) writes 02 00, and 255 is the most it can hold.
  return chunk("FORM", raw("XDIR") + chunk("INFO", {static_cast<uint8_t>(sequences), 0}));
}

#endif  // HALVMT32_XMI_BUILD_H_
