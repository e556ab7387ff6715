/*
 * Serves scratch by bumping an offset through a list of chunks, adding a chunk only when none from
 * the current one onward has room. Chunks are kept on release, so later frames reuse them.
 */
#include "search/scratch.h"

#include <algorithm>
#include <new>

#include "search/failure.h"

namespace dulmet {

void* Arena::take_bytes(std::size_t bytes, std::size_t align) {
  // An empty request still takes space, so it gets a pointer of its own.
  if (bytes == 0) bytes = align;
  while (current_ < chunks_.size()) {
    Chunk& c = chunks_[current_];
    // Rounds up to the alignment: 13 used bytes with alignment 8 start at 16.
    std::size_t start = (used_ + align - 1) / align * align;
    if (start + bytes <= c.size) {
      used_ = start + bytes;
      return c.data.get() + start;
    }
    // Later chunks are free once an earlier frame released them; move on.
    ++current_;
    used_ = 0;
  }
  std::size_t last = chunks_.empty() ? 0 : chunks_.back().size;
  // At least doubling the last chunk keeps the number of allocations small.
  std::size_t size = std::max<std::size_t>({bytes + align, 2 * last, std::size_t{1} << 16});
  unsigned char* data = new (std::nothrow) unsigned char[size];
  if (!data) throw AllocationError(size, "search scratch");
  chunks_.push_back({std::unique_ptr<unsigned char[]>(data), size});
  current_ = chunks_.size() - 1;
  used_ = bytes;
  return chunks_.back().data.get();
}

}  // namespace dulmet
