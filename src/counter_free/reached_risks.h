// The risks the pieces of one split loop (a root's tasks, or a node's
// predictor ranges) have reached, one slot per piece in enumeration order.
// A piece's splits must cost strictly less than any risk an earlier piece
// reached, and no more than one a later piece reached (ties go to the
// earlier split). A piece that reaches the loop's proven lower bound ends
// every later piece: none can beat it.
#pragma once
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>


namespace dulmet {
namespace counter_free {

class ReachedRisks {
 public:
  static constexpr double kNone = std::numeric_limits<double>::infinity();

  // `seed`: a risk some tree under split `seed_at` reaches (-1: none).
  ReachedRisks(int pieces, std::ptrdiff_t seed_at, double seed, double floor)
      : reached_(pieces), ended_(pieces), seed_at_(seed_at), seed_(seed), floor_(floor) {
    for (auto& r : reached_) r.store(kNone, std::memory_order_relaxed);
    for (auto& e : ended_) e.store(false, std::memory_order_relaxed);
  }
  int pieces() const { return static_cast<int>(reached_.size()); }

  // What a split of `piece` (its first split `first`) must cost less than
  // to matter.
  double limit(int piece, std::ptrdiff_t first) const {
    double earlier = first > seed_at_ ? seed_ : kNone;
    double later = first > seed_at_ ? kNone : seed_;
    for (int t = 0; t < piece; ++t) earlier = std::min(earlier, load(t));
    for (int t = piece + 1; t < pieces(); ++t) later = std::min(later, load(t));
    return std::min(earlier, std::nextafter(later, kNone));
  }
  // Only the piece's own worker writes its slot, and risks only fall.
  void reach(int piece, double value) {
    if (value < load(piece)) reached_[piece].store(value, std::memory_order_relaxed);
    if (!(value > floor_)) end_after(piece);
  }
  // Set once a piece's outcome no longer matters; its worker stops soon after.
  const std::atomic<bool>* ended(int piece) const { return &ended_[piece]; }
  bool is_ended(int piece) const { return ended_[piece].load(std::memory_order_relaxed); }
  void end_all() { end_from(0); }
  // Pieces `piece` on no longer matter.
  void end_from(int piece) {
    for (int t = piece; t < pieces(); ++t) ended_[t].store(true, std::memory_order_relaxed);
  }

 private:
  void end_after(int piece) { end_from(piece + 1); }
  double load(int t) const { return reached_[t].load(std::memory_order_relaxed); }

  std::vector<std::atomic<double>> reached_;
  std::vector<std::atomic<bool>> ended_;
  std::ptrdiff_t seed_at_;
  double seed_;
  double floor_;
};

}  // namespace counter_free
}  // namespace dulmet
