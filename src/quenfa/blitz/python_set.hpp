// Insert-only hash sets that iterate their keys in the slot order CPython's
// set would have under PYTHONHASHSEED=0: the same table sizes, probe sequence
// and resize points. The blitz engine sums and reports genes in this order, so
// the order is part of its results.
//
// Two rules are our own: a probe that passes a linear run of ten occupied
// slots continues from the run's last slot (CPython continues from its first),
// and keys are hashed as described in python_string_hash.hpp (strings, hashed
// once by the caller) or as themselves (integers; CPython reduces integers of
// 2**61 - 1 and more).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "quenfa/blitz/python_string_hash.hpp"
#include "quenfa/core/internal_fault.hpp"

namespace quenfa::blitz {

// A string with its hash, computed once, and a value carried along (the
// gene's signature position in pathway cleaning). The set views the string,
// which must outlive it; keys are equal when their strings are.
struct HashedString {
  std::uint64_t hash = 0;
  std::string_view text;
  std::size_t value = 0;
};

inline HashedString hashed_string(std::string_view text, std::size_t value = 0) {
  return {python_string_hash(text), text, value};
}

// Hash and key equality of each key kind.
struct StringSetKeys {
  using Key = HashedString;
  using KeyView = const HashedString&;
  static std::uint64_t hash(KeyView key) { return key.hash; }
  static bool matches(const Key& stored, KeyView key) {
    return stored.hash == key.hash && stored.text == key.text;
  }
};

struct IntSetKeys {
  using Key = std::uint64_t;
  using KeyView = std::uint64_t;
  static std::uint64_t hash(KeyView key) { return key; }
  static bool matches(Key stored, KeyView key) { return stored == key; }
};

// The table holds, per slot, the index of its key in a dense array of the
// keys (or kEmpty): a few bytes a slot, as CPython's sets are sparse tables
// of at least five slots per two keys.
template <class Keys>
class PythonSet {
 public:
  using Key = typename Keys::Key;
  using KeyView = typename Keys::KeyView;

  static constexpr std::size_t kMinSlots = 8;
  static constexpr std::size_t kLinearProbes = 9;
  static constexpr unsigned kPerturbShift = 5;

  // Walks the occupied slots in slot order.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Key;
    using difference_type = std::ptrdiff_t;
    using pointer = const Key*;
    using reference = const Key&;

    Iterator() = default;
    Iterator(const PythonSet* set, const std::uint32_t* at)
        : set_(set), at_(at), end_(set->slots_.data() + set->slots_.size()) {
      skip_empty();
    }
    reference operator*() const { return set_->keys_[*at_]; }
    Iterator& operator++() {
      ++at_;
      skip_empty();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    void skip_empty() {
      while (at_ != end_ && *at_ == kEmpty) ++at_;
    }
    const PythonSet* set_ = nullptr;
    const std::uint32_t* at_ = nullptr;
    const std::uint32_t* end_ = nullptr;
  };

  PythonSet() : slots_(kMinSlots, kEmpty) {}

  // Adds the key unless an equal key is present (then the new one is dropped).
  void insert(Key key) {
    std::uint32_t& slot = slots_[find_slot(Keys::hash(key), key)];
    if (slot != kEmpty) return;
    QUENFA_ENSURE(keys_.size() < kEmpty, "a Python-order set holds fewer than 2^32 - 1 keys");
    slot = static_cast<std::uint32_t>(keys_.size());
    keys_.push_back(std::move(key));
    if (used() * 5 >= mask() * 3) resize();
  }

  bool contains(KeyView key) const { return slots_[find_slot(Keys::hash(key), key)] != kEmpty; }

  // The stored key equal to `key`, or null.
  const Key* find(KeyView key) const {
    const std::uint32_t slot = slots_[find_slot(Keys::hash(key), key)];
    return slot == kEmpty ? nullptr : &keys_[slot];
  }

  // Number of keys. Nothing is ever deleted, so it also counts occupied slots
  // (CPython's `fill`).
  std::size_t used() const { return keys_.size(); }
  std::size_t slot_count() const { return slots_.size(); }

  // Back to a new set's eight empty slots; allocations are kept for reuse.
  void clear() {
    slots_.assign(kMinSlots, kEmpty);
    keys_.clear();
  }

  Iterator begin() const { return {this, slots_.data()}; }
  Iterator end() const { return {this, slots_.data() + slots_.size()}; }

 private:
  static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};

  std::size_t mask() const { return slots_.size() - 1; }

  // The slot that holds the key, or else the empty slot where the probe for
  // it stops. Slots i .. i + 9 are examined as one run when the table has
  // them (otherwise slot i alone); after a run of other keys the probe jumps
  // from the run's last slot, shifting more of the hash in each time.
  template <class Matches>
  static std::size_t probe(const std::vector<std::uint32_t>& slots, std::uint64_t hash,
                           Matches matches) {
    const std::size_t mask = slots.size() - 1;
    std::uint64_t perturb = hash;
    std::size_t i = hash & mask;
    for (;;) {
      const std::size_t last = i + kLinearProbes <= mask ? i + kLinearProbes : i;
      for (std::size_t j = i; j <= last; ++j) {
        if (slots[j] == kEmpty || matches(slots[j])) return j;
      }
      perturb >>= kPerturbShift;
      i = (last * 5 + perturb + 1) & mask;
    }
  }

  std::size_t find_slot(std::uint64_t hash, KeyView key) const {
    return probe(slots_, hash,
                 [&](std::uint32_t index) { return Keys::matches(keys_[index], key); });
  }

  // Grows to the smallest power of two above 4 x used (2 x used past 50000
  // keys) and reinserts the keys in their old slot order. The resize rule
  // keeps at least two fifths of the table empty, so every probe ends.
  void resize() {
    const std::size_t min_used = used() <= 50000 ? used() * 4 : used() * 2;
    std::size_t size = kMinSlots;
    while (size <= min_used) size <<= 1;
    scratch_.swap(slots_);
    slots_.assign(size, kEmpty);
    for (std::uint32_t index : scratch_) {
      if (index == kEmpty) continue;
      // The keys are distinct: the probe only looks for an empty slot.
      slots_[probe(slots_, Keys::hash(keys_[index]), [](std::uint32_t) { return false; })] = index;
    }
  }

  std::vector<std::uint32_t> slots_;    // index into keys_ per slot, or kEmpty
  std::vector<Key> keys_;               // in insertion order
  std::vector<std::uint32_t> scratch_;  // the old table while resizing; kept for its allocation
};

using PythonStringSet = PythonSet<StringSetKeys>;
using PythonIntSet = PythonSet<IntSetKeys>;

// The keys of `a` for which `holds` is true (CPython's a & b, with `holds`
// testing membership of b), gathered in `a`'s slot order into `kept`, which
// is cleared first (a new set that keeps its allocations).
template <class Keys, class Holds>
void intersection_new_set_order(const PythonSet<Keys>& a, Holds holds, PythonSet<Keys>& kept) {
  kept.clear();
  for (const auto& key : a) {
    if (holds(key)) kept.insert(key);
  }
}

}  // namespace quenfa::blitz
