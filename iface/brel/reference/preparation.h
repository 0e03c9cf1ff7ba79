// What a resolution prepares from a detector and a list of defaults alone,
// before it reads any settings: the variables, their candidates as
// one-candidate predicates, the classes of candidates the rules cannot tell
// apart, and per contradiction the classes that break it. A detector keeps
// what it prepared in a bounded cache, so that a resolver handed the same
// defaults again (the module's session hands every resolver the same
// objects) only reads the settings and searches. Internal to the reference
// catalog.

#ifndef KELV_IFACE_BREL_REFERENCE_PREPARATION_H_
#define KELV_IFACE_BREL_REFERENCE_PREPARATION_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "iface/base/export.h"
#include "iface/base/mutex.h"
#include "iface/base/thread_annotations.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/content.h"
#include "iface/brel/reference/rules.h"

namespace kelv::iface::brel {

// One default as a variable: its candidates in the default's order, repeats
// dropped, each a frozen predicate holding just that candidate; and, when a
// rule tests the attribute in the default's kind, the classes of candidates
// with equal rows (the rules cannot tell their members apart), each with the
// contradictions a change to it makes fail. Immutable once built,
// thread-safe; neither copied nor moved, since its lists view its own store.
struct KELV_BREL_ENGINE_INTERNAL PreparedVariable {
  PreparedVariable() = default;
  PreparedVariable(const PreparedVariable&) = delete;
  PreparedVariable& operator=(const PreparedVariable&) = delete;
  ~PreparedVariable() = default;

  std::string name;
  bool symbolic = false;
  std::vector<std::shared_ptr<IPredicate>> candidates;
  // What names the default. Either the default itself, keyed by its address
  // and size (held, so that the address names no other object while the
  // cache keeps it), or what it allowed, as read (repeats kept).
  std::shared_ptr<IPredicate> identity;
  std::size_t readSize = 0;  // symbols or ranges, as read
  std::vector<std::string> symbols;
  std::vector<ReferenceNumericPredicate::Range> ranges;
  std::uint64_t hash = 0;  // of the key

  bool tested = false;  // the rest is empty unless a rule tests it
  std::size_t slot = 0;
  // Five lists in one allocation (`store`), since a small default's lists
  // hold a few numbers each.
  std::span<const std::uint32_t> classOf;      // per candidate
  std::span<const std::uint32_t> memberStart;  // per class, into members; +1
  std::span<const std::uint32_t> members;     // candidates, ascending per class
  std::span<const std::uint32_t> breakStart;  // per class, into breaks; +1
  std::span<const std::uint32_t> breaks;      // contradictions, ascending
  std::vector<std::uint32_t> store;           // what the five lists view

  std::size_t classCount() const { return memberStart.size() - 1; }
};

// The variables of one list of defaults, after a later default for the same
// attribute and kind replaced an earlier one, and the ones a rule tests
// ("active", in the order of the defaults) laid out for the search: flat
// numbers for their candidates and classes, and per contradiction the
// (active variable, class) pairs that break it. Immutable, thread-safe.
//
// Index letters here and in the search: a an active variable, m one of its
// candidates, g a candidate of all (firstCandidate[a] + m), cls one of its
// classes, k a class of all (firstClass[a] + cls), c a contradiction.
struct KELV_BREL_ENGINE_INTERNAL PreparedDefaults {
  struct Breaker {
    std::uint32_t active;
    std::uint32_t cls;  // the variable's own class number
  };

  std::vector<std::shared_ptr<const PreparedVariable>> keys;  // per default
  std::vector<std::shared_ptr<const PreparedVariable>> active;
  std::vector<std::uint32_t> firstCandidate;  // per active; +1 (the total)
  std::vector<std::uint32_t> firstClass;      // per active; +1 (the total)
  std::vector<std::uint32_t> owner;           // per candidate: its active
  std::vector<std::uint32_t> breakerStart;    // per contradiction; +1
  std::vector<Breaker> breakers;
  std::uint64_t hash = 0;  // of the keys

  std::size_t candidateCount() const { return firstCandidate.back(); }
  std::size_t classCount() const { return firstClass.back(); }
};

// A default as a resolution reads it, without copying what it allows: a
// reference predicate directly, any other kind through a frozen copy.
struct KELV_BREL_ENGINE_INTERNAL DefaultView {
  const std::shared_ptr<IPredicate>* source = nullptr;  // as added
  std::shared_ptr<IPredicate> frozen;  // a copy, for foreign predicates
  const ReferenceSymbolicPredicate* symbolic = nullptr;
  const ReferenceNumericPredicate* numeric = nullptr;
  bool byIdentity = false;  // a large reference predicate: keyed by address
  std::uint64_t hash = 0;

  std::size_t size() const {
    return symbolic != nullptr ? symbolic->symbols().size()
                               : numeric->ranges().size();
  }
};

// Reads `predicate` into `view`; false when it is of neither kind. A
// reference predicate only ever grows (addSymbol, addRange), so one that is
// large is named by its address and size; any other by what it allows.
// `predicate` must stay where it is, and unchanged, while `view` is used.
bool ViewDefault(const std::shared_ptr<IPredicate>& predicate,
                 DefaultView& view);

// The detector's prepared defaults: at most kMostLists lists of
// kMostListBytes in all (at least one) and kMostVariables variables of
// kMostCandidates candidates in all, the least
// recently used ones leaving first (a list with the variables it holds). A
// variable larger than that is prepared for each resolution and kept by no
// list. Thread-safe.
//
// Room for 512 lists: a session keeps a list per shape of deliver set (what
// is set and queried), and the sessions of one detector each name their
// large defaults by address, so that eight sessions of a varied stream
// need several hundred; the bytes bound what they hold when rules are many.
//
// The lists are spread by their hash over kShards shards, each with a lock
// of its own on a cache line of its own, so that the resolutions of several
// threads that find their list seldom meet on a lock; within a shard the
// least recently used list leaves first. The variables, needed only when a
// list is new, have one lock, taken before any shard's.
class KELV_BREL_ENGINE_INTERNAL PreparationCache {
 public:
  static constexpr std::size_t kShards = 16;
  static constexpr std::size_t kListsPerShard = 32;
  static constexpr std::size_t kMostLists = kShards * kListsPerShard;
  static constexpr std::size_t kMostListBytes = std::size_t{8} << 20;
  static constexpr std::size_t kMostVariables = 512;
  static constexpr std::size_t kMostCandidates = std::size_t{1} << 18;

  explicit PreparationCache(std::shared_ptr<const CompiledRules> rules);
  PreparationCache(const PreparationCache&) = delete;
  PreparationCache& operator=(const PreparationCache&) = delete;

  // The prepared form of `views` (in the order the defaults were added):
  // the cached one when the same defaults were prepared before, else a new
  // one, which the cache then keeps. Never empty.
  std::shared_ptr<const PreparedDefaults> prepare(
      const std::vector<DefaultView>& views) KELV_EXCLUDES(mutex_);

  const CompiledRules& rules() const { return *rules_; }

 private:
  template <typename T>
  struct Entry {
    std::shared_ptr<const T> value;
    std::uint64_t lastUse = 0;
    std::uint64_t hash = 0;  // the value's, read without following it
    std::size_t bytes = 0;   // a list's, as counted in listBytes_
  };

  struct alignas(64) Shard {
    base::Mutex mutex;
    std::uint64_t clock KELV_GUARDED_BY(mutex) = 0;
    std::vector<Entry<PreparedDefaults>> lists KELV_GUARDED_BY(mutex);
  };

  struct Scratch;  // the working lists of a prepare()

  // The variables of `views`, in order: the cached ones, and the rest built
  // (and listed in `scratch.built`).
  std::vector<std::shared_ptr<const PreparedVariable>> findVariables(
      const std::vector<DefaultView>& views, Scratch& scratch)
      KELV_EXCLUDES(mutex_);
  // Keeps the built variables; false when one was too large to keep, so
  // that no list holding it may be kept either. Moves what leaves into
  // `evicted`.
  bool keepVariables(
      std::vector<std::shared_ptr<const PreparedVariable>>& built,
      std::vector<std::shared_ptr<const void>>& evicted) KELV_REQUIRES(mutex_);
  // Keeps `list` in shard `shardIndex`, moving what leaves into `evicted`.
  void keepList(const std::shared_ptr<const PreparedDefaults>& list,
                std::size_t shardIndex,
                std::vector<std::shared_ptr<const void>>& evicted)
      KELV_REQUIRES(mutex_);
  // The lookups under a lock compare hashes only, so that the lock is held
  // for a scan of integers; the caller compares what they found with the
  // views after the lock (a hash shared by different defaults then counts
  // as a miss).
  std::shared_ptr<const PreparedVariable> findVariable(std::uint64_t hash)
      KELV_REQUIRES(mutex_);
  static std::shared_ptr<const PreparedDefaults> findList(Shard& shard,
                                                          std::uint64_t hash,
                                                          std::size_t size)
      KELV_EXCLUDES(shard.mutex);
  // Move what leaves into `evicted`, so that it is freed after the lock.
  void evictOldestVariable(std::vector<std::shared_ptr<const void>>& evicted)
      KELV_REQUIRES(mutex_);
  // Pre: `shard` holds a list.
  void evictOldestList(Shard& shard,
                       std::vector<std::shared_ptr<const void>>& evicted)
      KELV_REQUIRES(mutex_, shard.mutex);
  std::shared_ptr<const PreparedVariable> buildVariable(
      const DefaultView& view) const;
  std::shared_ptr<const PreparedDefaults> buildList(
      std::vector<std::shared_ptr<const PreparedVariable>> keys,
      std::uint64_t hash, std::vector<const PreparedVariable*>& variables,
      std::vector<std::uint32_t>& next) const;

  const std::shared_ptr<const CompiledRules> rules_;
  base::Mutex mutex_;
  std::uint64_t clock_ KELV_GUARDED_BY(mutex_) = 0;
  std::size_t candidates_ KELV_GUARDED_BY(mutex_) = 0;  // of variables_
  std::size_t listBytes_ KELV_GUARDED_BY(mutex_) = 0;   // of the shards' lists
  std::vector<Entry<PreparedVariable>> variables_ KELV_GUARDED_BY(mutex_);
  std::array<Shard, kShards> shards_;
};

}  // namespace kelv::iface::brel

#endif  // KELV_IFACE_BREL_REFERENCE_PREPARATION_H_
