/*
 * Joins the sample files into one archive in memory, with filler before each, and notes where each
 * file starts so that tests can find it again.
 */
#include "real_samples.h"

const std::string SAMPLES = std::string(HALVMT32_SOURCE_DIR) + "/../shared/xmi-samples/";

namespace {

// The explicit length keeps the zero byte inside the literal, which would otherwise end the
// string.
const std::string FILLER = std::string("\x90\xC3\xFF\x2F\x00INF\xF0", 10);  // must stay as it is

}  // namespace

bool samples_present() { return file_exists(SAMPLES + "DEMO.XMI"); }

Packed pack_samples() {
  Packed packed;
  auto add = [&packed](const std::string& name) {
    packed.archive.insert(packed.archive.end(), FILLER.begin(), FILLER.end());
    // Taken after the filler, so the first file starts at 10, not 0.
    size_t at = packed.archive.size();
    Bytes file = read_file(SAMPLES + name);
    packed.archive.insert(packed.archive.end(), file.begin(), file.end());
    return at;
  };
  packed.demo = add("DEMO.XMI");
  packed.speaker = add("SPKRDEMO.XMI");
  packed.header = add("header.xmi");
  packed.no_xdir = add("header_no_xdir.xmi");
  packed.end = packed.archive.size();
  return packed;
}
