// Bump storage for the object-set caches: blocks that never move, so a
// pointer handed out stays valid for the arena's life. Requests are rounded
// up to 8 bytes; one larger than a block gets a block of its own size.
#pragma once
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace dulmet {

class BlockArena {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

  // `bytes` rounded up to a multiple of 8, or nullptr when no block can be
  // had; the caller decides what running out means.
  void* take(std::size_t bytes) {
    bytes = (bytes + 7) & ~std::size_t{7};
    if (bytes > left_) {
      const std::size_t size = bytes > kBlockBytes ? bytes : kBlockBytes;
      unsigned char* block = new (std::nothrow) unsigned char[size];
      if (!block) return nullptr;
      blocks_.emplace_back(block);
      next_ = block;
      left_ = size;
      bytes_ += size;
    }
    void* p = next_;
    next_ += bytes;
    left_ -= bytes;
    return p;
  }

  // Bytes of all blocks held, used or not.
  std::size_t bytes() const { return bytes_; }

 private:
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  unsigned char* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace dulmet
