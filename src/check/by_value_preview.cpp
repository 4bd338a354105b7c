/*
 * Makes the by-value conversion in a temporary file beside the archive, then walks that file
 * against the original and keeps the totals. Output is muted from the first step that could print
 * until the state is reset. Where the temporary file cannot be begun or the converted file cannot
 * be reopened, `known` stays false and the counts stay zero.
 */
#include "by_value_preview.h"

#include "archive_walk.h"
#include "byte_stream.h"
#include "console.h"
#include "conversion_state.h"
#include "files.h"
#include "replacement.h"
#include "stream_scanner.h"

ByValuePreview preview_by_value(const std::string& original, const std::string& archive) {
  ByValuePreview preview;
  Replacement aside;
  if (begin_replacement(archive, &aside).failed()) return preview;  // the run will say why
  console_mute(true);
  int error = 0;
  std::FILE* source_file = open_for_reading(original, &error);
  preview.read_error = error;
  if (source_file != nullptr) {
    ByteSource source = source_from_file(source_file);
    ByteSink sink = sink_to_file(aside.file);
    convert_stream(source, sink);
    preview.read_error = source.read_error;
    // The flush comes first, because the converted file is reopened by name through a second
    // stream, which would miss bytes still held back by the sink.
    std::FILE* converted_file = flush_sink(sink) && source.read_error == 0 ? open_for_reading(aside.temp, &error)
                                                                           : nullptr;
    if (converted_file != nullptr && std::fseek(source_file, 0, SEEK_SET) == 0) {
      ByteSource before = source_from_file(source_file);
      ByteSource after = source_from_file(converted_file);
      const WalkResult walk = walk_archive(after, &before, false);
      preview.known = walk.whole;
      preview.read_error = before.read_error != 0 ? before.read_error : after.read_error;
      preview.tunes = walk.tally.found;
      preview.damaged = walk.tally.damaged;
      preview.left_as_gm = walk.tally.left_as_gm;
      preview.containers = walk.tally.other_problems;
    }
    if (converted_file != nullptr) close_file(converted_file);
    close_file(source_file);
  }
  abandon_replacement(aside);
  // The run itself starts afresh.
  reset_conversion_state();
  console_mute(false);
  return preview;
}
