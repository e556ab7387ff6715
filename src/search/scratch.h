// Per-search scratch: one arena per search, one frame per recursion level.
// A frame hands out typed spans by bumping a pointer and gives everything
// back when it goes out of scope, so the recursion allocates nothing per
// candidate split and every way out (an interruption included) releases
// its scratch.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

namespace dulmet {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  struct Mark {
    std::size_t chunk;
    std::size_t used;
  };
  Mark mark() const { return {current_, used_}; }
  void release(Mark m) {
    current_ = m.chunk;
    used_ = m.used;
  }

  // Raw storage for `count` objects of `T`, aligned for `T`. Throws
  // std::bad_alloc when memory cannot be had.
  template <class T>
  T* take(std::size_t count) {
    return static_cast<T*>(take_bytes(count * sizeof(T), alignof(T) < 8 ? 8 : alignof(T)));
  }

 private:
  void* take_bytes(std::size_t bytes, std::size_t align);

  struct Chunk {
    std::unique_ptr<unsigned char[]> data;
    std::size_t size;
  };
  std::vector<Chunk> chunks_;
  std::size_t current_ = 0;  // index of the chunk in use
  std::size_t used_ = 0;     // bytes used in that chunk
};

// RAII frame: everything taken through it is released on destruction.
class Frame {
 public:
  explicit Frame(Arena& arena) : arena_(arena), mark_(arena.mark()) {}
  ~Frame() { arena_.release(mark_); }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  template <class T>
  T* take(std::size_t count) { return arena_.template take<T>(count); }
  Arena& arena() { return arena_; }

 private:
  Arena& arena_;
  Arena::Mark mark_;
};

}  // namespace dulmet
