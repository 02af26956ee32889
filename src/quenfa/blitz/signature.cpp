#include "quenfa/blitz/signature.hpp"

#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>

#include "quenfa/runtime/worker_pool.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "quenfa/blitz/compat/numpy_pairwise_sum.hpp"
#include "quenfa/core/internal_fault.hpp"

namespace quenfa::blitz {

BlitzSignature prepare_signature(const RankedList& ranked, bool center) {
  const std::size_t m = std::min(ranked.genes.size(), ranked.scores.size());
  // RankedList::create sorts by the same rule: larger score first, equal or
  // unordered (NaN) scores by position.
  const auto end = static_cast<std::ptrdiff_t>(m);
  const RankedList sorted =
      RankedList::create(std::vector<std::string>(ranked.genes.begin(), ranked.genes.begin() + end),
                         std::vector<double>(ranked.scores.begin(), ranked.scores.begin() + end));

  BlitzSignature out;
  std::vector<double> scores;
  std::unordered_set<std::string_view> seen;
  for (std::size_t i = 0; i < m; ++i) {
    // The first occurrence is the highest-ranked one.
    if (!seen.insert(sorted.genes[i]).second) continue;
    out.names.push_back(sorted.genes[i]);
    scores.push_back(sorted.scores[i]);
  }
  if (center && !scores.empty()) {
    const double mean = compat::numpy_pairwise_sum_f64(scores) / static_cast<double>(scores.size());
    for (double& v : scores) v -= mean;
  }
  out.abs_scores.reserve(scores.size());
  for (double v : scores) out.abs_scores.push_back(std::fabs(v));
  return out;
}

namespace {

constexpr std::size_t kNotInSignature = std::numeric_limits<std::size_t>::max();

// Signature positions by name: linear probing on the string hash over a table
// of positions, a few bytes a slot, so that the lookup of every pathway gene
// stays in cache (the Python-order set of the signature is many times larger).
class SignatureLookup {
 public:
  SignatureLookup(const std::vector<std::string>& names, const std::vector<std::uint64_t>& hashes)
      : names_(names), hashes_(hashes) {
    QUENFA_ENSURE(names.size() < kEmpty, "signature positions must fit 32 bits");
    std::size_t size = 16;
    while (size < 2 * names.size()) size <<= 1;
    slots_.assign(size, kEmpty);
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::size_t s = hashes[i] & (size - 1);
      while (slots_[s] != kEmpty) s = (s + 1) & (size - 1);
      slots_[s] = static_cast<std::uint32_t>(i);
    }
  }

  // The position of the gene, or kNotInSignature.
  std::size_t find(std::uint64_t hash, std::string_view name) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = hash & mask; slots_[s] != kEmpty; s = (s + 1) & mask) {
      const std::uint32_t i = slots_[s];
      if (hashes_[i] == hash && names_[i] == name) return i;
    }
    return kNotInSignature;
  }

 private:
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
  const std::vector<std::string>& names_;
  const std::vector<std::uint64_t>& hashes_;
  std::vector<std::uint32_t> slots_;
};

// The sets of one thread, reused from pathway to pathway for their
// allocations.
struct CleaningSets {
  PythonStringSet genes;  // each key carries its signature position
  PythonStringSet kept;
  PythonStringSet again;
};

// Every string is hashed once: the pathway's genes here, the signature's
// once per call; the sets below reuse the hashes.
CleanedPathway clean_pathway(const PythonStringSet& signature_set, const SignatureLookup& lookup,
                             const Pathway& pathway, CleaningSets& sets) {
  CleanedPathway out;
  out.name = pathway.name;
  PythonStringSet& genes = sets.genes;
  genes.clear();
  for (const std::string& gene : pathway.genes) {
    HashedString key = hashed_string(gene);
    key.value = lookup.find(key.hash, key.text);
    genes.insert(key);
  }
  // CPython's set intersection iterates the smaller set, the pathway's on a
  // tie.
  if (signature_set.used() >= genes.used()) {
    intersection_new_set_order(
        genes, [](const HashedString& gene) { return gene.value != kNotInSignature; }, sets.kept);
  } else {
    intersection_new_set_order(
        signature_set, [&](const HashedString& gene) { return genes.contains(gene); }, sets.kept);
  }

  PythonStringSet& again = sets.again;  // a new set of the kept genes, filled in kept order
  again.clear();
  out.genes.reserve(sets.kept.used());
  out.hits.reserve(sets.kept.used());
  for (const HashedString& gene : sets.kept) {
    out.genes.emplace_back(gene.text);
    out.hits.push_back(gene.value);
    again.insert(gene);
  }
  out.sorted_hits = out.hits;
  std::sort(out.sorted_hits.begin(), out.sorted_hits.end());
  for (const HashedString& gene : again) out.hit_set.insert(gene.value);
  return out;
}

}  // namespace

std::vector<CleanedPathway> clean_pathways(const BlitzSignature& signature,
                                           const PathwayDb& pathways) {
  PythonStringSet signature_set;  // its keys carry their positions
  std::vector<std::uint64_t> hashes;
  hashes.reserve(signature.names.size());
  for (std::size_t i = 0; i < signature.names.size(); ++i) {
    const HashedString key = hashed_string(signature.names[i], i);
    signature_set.insert(key);
    hashes.push_back(key.hash);
  }
  const SignatureLookup lookup(signature.names, hashes);
  // Pathways are independent: cleaned on the worker pool, each into its slot.
  std::vector<CleanedPathway> out(pathways.size());
  oneapi::tbb::enumerable_thread_specific<CleaningSets> sets;
  runtime::run_in_worker_pool([&] {
    oneapi::tbb::parallel_for(std::size_t{0}, pathways.size(), [&](std::size_t i) {
      out[i] = clean_pathway(signature_set, lookup, pathways[i], sets.local());
    });
  });
  return out;
}

}  // namespace quenfa::blitz
