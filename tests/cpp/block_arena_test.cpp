// The caches' bump storage: every piece 8-byte aligned, pieces never overlap
// or move as blocks are added, a request larger than a block gets a block of
// its own, and bytes() counts whole blocks held.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "search/block_arena.h"

using dulmet::BlockArena;

namespace {

constexpr std::size_t kBlock = BlockArena::kBlockBytes;

struct ArenaCase {
  const char* name;
  std::vector<std::size_t> requests;
  std::size_t bytes;  // held once every request is served
};

TEST(BlockArena, PiecesAlignedApartAndCounted) {
  const ArenaCase cases[] = {
      {"one byte takes a block", {1}, kBlock},
      {"odd sizes share a block", {3, 5, 13, 8}, kBlock},
      {"rounded pieces fill a block exactly", {kBlock - 15, 8}, kBlock},
      {"a piece past the end opens a block", {kBlock - 7, 1}, 2 * kBlock},
      {"exactly one block", {kBlock}, kBlock},
      {"larger than a block, rounded", {kBlock + 1}, kBlock + 8},
      {"a large piece between small ones", {8, 2 * kBlock + 3, 8}, kBlock + (2 * kBlock + 8) + kBlock},
  };
  for (const ArenaCase& c : cases) {
    SCOPED_TRACE(c.name);
    BlockArena arena;
    std::vector<unsigned char*> pieces;
    for (std::size_t i = 0; i < c.requests.size(); ++i) {
      auto* p = static_cast<unsigned char*>(arena.take(c.requests[i]));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
      std::memset(p, static_cast<int>(i + 1), c.requests[i]);
      pieces.push_back(p);
    }
    // A later piece that overlapped an earlier one, or a block that moved,
    // would have overwritten its fill.
    for (std::size_t i = 0; i < pieces.size(); ++i)
      for (std::size_t b = 0; b < c.requests[i]; ++b)
        ASSERT_EQ(pieces[i][b], static_cast<unsigned char>(i + 1)) << "piece " << i << " byte " << b;
    EXPECT_EQ(arena.bytes(), c.bytes);
  }
}

}  // namespace
