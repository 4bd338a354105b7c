// Which chunk a changed container byte belongs to, and which part of it.
// A byte outside any chunk may turn out to be part of the header of a FORM
// or CAT that the reader of structure sees only at its end, and a chunk's
// id may be named only once its last bytes are read.
#include <cstring>

#include "check_walk.h"

namespace {

void name_from_recent(const CheckWalk& walk, uint64_t start, char (&name)[5]) {
  for (int i = 0; i < 4; ++i) name[i] = static_cast<char>(walk.recent[(start + static_cast<uint64_t>(i)) % 16]);
  name[4] = '\0';
}

const char* header_part(uint64_t offset, uint64_t start) {
  uint64_t at = offset - start;
  return at < 4 ? "id" : at < 8 ? "length" : "type";
}

// A changed byte outside any chunk that is no chunk header after all.
void count_outside(CheckWalk& walk, uint64_t offset) {
  if (walk.outside_changed++ == 0) walk.first_outside = offset;
}

void remember_outside(CheckWalk& walk, uint64_t offset) {
  if (walk.outside_count == 12) {
    count_outside(walk, walk.outside[0]);
    std::memmove(walk.outside, walk.outside + 1, 11 * sizeof walk.outside[0]);
    --walk.outside_count;
  }
  walk.outside[walk.outside_count++] = offset;
}

void container_changed(CheckWalk& walk, XmiRole role, uint64_t offset) {
  const XmiReader& r = walk.music.reader;
  ContainerChange change = {};
  change.offset = offset;
  if (role == XmiRole::CHUNK_DATA) {
    chunk_name(r.chunk_id, change.chunk);
    change.part = "data";
  } else {
    // The id's last bytes may not be read yet: named once they are.
    std::memcpy(change.chunk, "?", 2);
    change.part = header_part(offset, r.chunk_start);
  }
  add_container_change(current(walk), change);
  if (role != XmiRole::CHUNK_DATA && offset >= r.chunk_start + 4) {
    SequenceCheck& sequence = current(walk);
    int last = sequence.container_count - 1;
    if (last < MAX_SHOWN_CONTAINERS) name_from_recent(walk, r.chunk_start, sequence.containers[last].chunk);
  }
}

}  // namespace

void claim_outside(CheckWalk& walk) {
  const XmiReader& r = walk.music.reader;
  for (int i = 0; i < walk.outside_count; ++i) {
    uint64_t offset = walk.outside[i];
    if (offset < r.chunk_start) {
      count_outside(walk, offset);
      continue;
    }
    ContainerChange change = {};
    for (int k = 0; k < 4; ++k) change.chunk[k] = static_cast<char>(r.window[k]);
    change.part = header_part(offset, r.chunk_start);
    change.offset = offset;
    add_container_change(current(walk), change);
  }
  walk.outside_count = 0;
}

void name_pending_ids(CheckWalk& walk, uint64_t offset) {
  SequenceCheck& sequence = current(walk);
  const XmiReader& r = walk.music.reader;
  for (int i = 0; i < sequence.container_count && i < MAX_SHOWN_CONTAINERS; ++i) {
    ContainerChange& change = sequence.containers[i];
    if (change.chunk[0] == '?' && offset >= r.chunk_start + 3 && change.offset >= r.chunk_start) {
      name_from_recent(walk, r.chunk_start, change.chunk);
    }
  }
}

void container_byte_changed(CheckWalk& walk, XmiRole role, uint64_t offset) {
  switch (role) {
    case XmiRole::OUTSIDE:
      remember_outside(walk, offset);
      break;
    case XmiRole::CHUNK_HEADER:
    case XmiRole::CHUNK_DATA:
      container_changed(walk, role, offset);
      break;
    case XmiRole::UNPARSED:
      ++current(walk).unparsed_changed;
      break;
  }
}

void count_leftovers(CheckWalk& walk) {
  for (int i = 0; i < walk.outside_count; ++i) count_outside(walk, walk.outside[i]);
  walk.outside_count = 0;
}
