#include "iface/brel/reference/preparation.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory_resource>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "iface/brel/reference/scratch_lease.h"

namespace kelv::iface::brel {
namespace {

using Word = CompiledRules::Word;
using Range = ReferenceNumericPredicate::Range;

// A reference predicate allowing more than this is named by its address
// and size; a smaller one by what it allows, since the module builds some
// defaults afresh for every request (the media size) and reading a few
// values costs less than preparing them again.
constexpr std::size_t kMostContentKeyed = 16;

std::uint64_t Mix(std::uint64_t h, std::uint64_t value) {
  h ^= value + 0x9E3779B97F4A7C15U + (h << 6) + (h >> 2);
  h *= 0xBF58476D1CE4E5B9U;
  return h ^ (h >> 31);
}

std::uint64_t HashText(const std::string& text) {
  return std::hash<std::string_view>{}(text);
}

std::uint64_t HashRange(const Range& range) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(range.lower))
          << 32) |
         static_cast<std::uint32_t>(range.upper);
}

bool SameRanges(const std::vector<Range>& x, const std::vector<Range>& y) {
  return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                    [](const Range& a, const Range& b) {
                      return a.lower == b.lower && a.upper == b.upper;
                    });
}

// Whether `variable` was prepared from a default equal to `view`.
bool Matches(const PreparedVariable& variable, const DefaultView& view) {
  if (variable.hash != view.hash) {
    return false;
  }
  const bool symbolic = view.symbolic != nullptr;
  if (variable.symbolic != symbolic) {
    return false;
  }
  if (view.byIdentity) {
    return variable.identity.get() == view.source->get() &&
           variable.readSize == view.size();
  }
  if (variable.identity != nullptr) {
    return false;
  }
  if (symbolic) {
    return variable.name == view.symbolic->getAttributeName() &&
           variable.symbols == view.symbolic->symbols();
  }
  return variable.name == view.numeric->getAttributeName() &&
         SameRanges(variable.ranges, view.numeric->ranges());
}

// Whether `list` was prepared from defaults equal to `views`, in order.
bool ListMatches(const PreparedDefaults& list,
                 const std::vector<DefaultView>& views) {
  if (list.keys.size() != views.size()) {
    return false;
  }
  for (std::size_t i = 0; i < views.size(); ++i) {
    if (!Matches(*list.keys[i], views[i])) {
      return false;
    }
  }
  return true;
}

// What `list` takes beyond its object and its variables.
std::size_t ListBytes(const PreparedDefaults& list) {
  return (list.keys.size() + list.active.size()) *
             sizeof(std::shared_ptr<const PreparedVariable>) +
         (list.firstCandidate.size() + list.firstClass.size() +
          list.owner.size() + list.breakerStart.size()) *
             sizeof(std::uint32_t) +
         list.breakers.size() * sizeof(PreparedDefaults::Breaker);
}

// The row of every candidate class of a variable of `slot`, keyed by what
// decides the row: a symbol's class (the unknown symbol's when no predicate
// allows it), a number's interval, or the intervals a range spans.
class RowKeys {
 public:
  // Beyond a few candidates, those of symbols no predicate allows share
  // one key (with few, expanding each is cheaper than finding which).
  RowKeys(const CompiledRules& rules, std::size_t slot, bool symbolic,
          std::size_t candidates)
      : rules_(rules), slot_(slot) {
    if (symbolic && candidates > kFewCandidates) {
      allowed_ = rules.allowedSymbolClasses(slot);
      unknown_ = rules.symbolClass(slot, nullptr);
    }
  }

  // Candidates usually come in the attribute's order, or its reverse (as
  // the module lists every tray): each tries first the class next to the
  // last one's, on the side the last step went.
  std::uint64_t symbolKey(const std::string& symbol) {
    const std::int32_t cls = rules_.symbolClass(slot_, symbol, last_ + step_);
    step_ = cls == last_ - 1 ? -1 : 1;
    last_ = cls;
    if (allowed_.empty()) {
      return static_cast<std::uint64_t>(cls);
    }
    const auto index = static_cast<std::size_t>(cls);
    return static_cast<std::uint64_t>(
        index < allowed_.size() && allowed_[index] ? cls : unknown_);
  }
  std::uint64_t rangeKey(const Range& range) const {
    if (range.lower == range.upper) {
      return static_cast<std::uint64_t>(rules_.numberClass(slot_, range.lower));
    }
    if (range.lower > range.upper) {
      return kEmptyRange;
    }
    const auto first =
        static_cast<std::uint64_t>(rules_.numberClass(slot_, range.lower));
    const auto last =
        static_cast<std::uint64_t>(rules_.numberClass(slot_, range.upper));
    return kSpan | (first << 31) | last;
  }
  // `row` := the row of the candidate `range` stands for (numeric slots).
  void rangeRow(const Range& range, Word* row) const {
    if (range.lower == range.upper) {
      rules_.expandRow(slot_, rules_.numberClass(slot_, range.lower), row);
    } else {
      rules_.rangeRow(slot_, range.lower, range.upper, row);
    }
  }
  void symbolRow(std::uint64_t key, Word* row) const {
    rules_.expandRow(slot_, static_cast<std::int32_t>(key), row);
  }

 private:
  static constexpr std::size_t kFewCandidates = 16;
  static constexpr std::uint64_t kSpan = std::uint64_t{1} << 63;
  static constexpr std::uint64_t kEmptyRange = std::uint64_t{1} << 62;

  const CompiledRules& rules_;
  const std::size_t slot_;
  std::vector<bool> allowed_;
  std::int32_t unknown_ = 0;
  std::int32_t last_ = 0;  // the class of the last symbol
  std::int32_t step_ = 1;  // from the one before it to the last: 1 or -1
};

std::uint64_t HashRow(const Word* row, std::size_t words) {
  std::uint64_t h = words;
  for (std::size_t w = 0; w < words; ++w) {
    h = Mix(h, row[w]);
  }
  return h;
}

// A counting sort of items by key: `starts` := per key below `keys`, where
// its items begin in `items`, and one entry more, their total; `items` :=
// the items by key, each key's in the order they came. `each(emit)` calls
// emit(key, item) for every item, the same ones each time: once to count
// them, once to place them. `next` is scratch. Each list gets its exact size
// at once, so that it allocates once.
template <typename Item, typename Each>
void GroupByKey(std::size_t keys, const Each& each,
                std::vector<std::uint32_t>& starts, std::vector<Item>& items,
                std::vector<std::uint32_t>& next) {
  starts.assign(keys + 1, 0);
  each([&](std::uint32_t key, const Item& /*item*/) { ++starts[key + 1]; });
  for (std::size_t key = 0; key < keys; ++key) {
    starts[key + 1] += starts[key];
  }
  items.resize(starts.back());
  next.assign(starts.begin(), starts.end() - 1);
  each([&](std::uint32_t key, const Item& item) { items[next[key]++] = item; });
}

// Numbers distinct keys in the order they come: by a linear search while
// there are few (most defaults hold one to three values), by open
// addressing once there are more, so that a default of any size is read in
// linear time. Its lists are the caller's (a thread's scratch), cleared
// here, so that a warm thread numbers keys without allocating.
template <typename Key>
class KeyNumbers {
 public:
  // `inserts` bounds the calls to insert().
  KeyNumbers(std::size_t inserts, std::vector<Key>& keys,
             std::vector<std::uint32_t>& slots)
      : linear_(inserts <= kLinear), keys_(keys), slots_(slots) {
    keys_.clear();
    keys_.reserve(inserts);
    slots_.clear();
    if (!linear_) {
      std::size_t size = 16;
      while (size < 2 * inserts) {
        size *= 2;  // at most half full
      }
      slots_.assign(size, 0);
    }
  }
  KeyNumbers(const KeyNumbers&) = delete;
  KeyNumbers& operator=(const KeyNumbers&) = delete;
  ~KeyNumbers() = default;

  // The number of `key`, and whether it is new.
  std::pair<std::uint32_t, bool> insert(const Key& key) {
    if (linear_) {
      const auto found = std::find(keys_.begin(), keys_.end(), key);
      if (found != keys_.end()) {
        return {static_cast<std::uint32_t>(found - keys_.begin()), false};
      }
      keys_.push_back(key);
      return {static_cast<std::uint32_t>(keys_.size() - 1), true};
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Mix(0, std::hash<Key>{}(key)) & mask;;
         i = (i + 1) & mask) {
      if (slots_[i] == 0) {
        keys_.push_back(key);
        slots_[i] = static_cast<std::uint32_t>(keys_.size());
        return {slots_[i] - 1, true};
      }
      if (keys_[slots_[i] - 1] == key) {
        return {slots_[i] - 1, false};
      }
    }
  }
  std::size_t size() const { return keys_.size(); }

 private:
  static constexpr std::size_t kLinear = 16;
  const bool linear_;
  std::vector<Key>& keys_;
  std::vector<std::uint32_t>& slots_;  // key number + 1; 0 free
};

// The working lists of buildVariable(), leased per thread and cleared after
// each variable, so that preparing a default allocates only what its
// variable keeps: its object, its candidates and one store of numbers.
struct VariableScratch {
  std::vector<std::string_view> texts;       // KeyNumbers' keys
  std::vector<std::uint64_t> numbers;        // KeyNumbers' keys
  std::vector<std::uint32_t> slots;          // KeyNumbers' table
  std::vector<const std::string*> symbols;   // per candidate (symbolic)
  std::vector<Range> ranges;                 // per candidate (numeric)
  std::vector<std::uint32_t> groupOf;        // per candidate
  std::vector<Word> rows;                    // per group
  std::vector<std::uint32_t> classOfGroup;   // per group
  std::vector<std::uint32_t> classOfDigest;  // the first class with it
  std::vector<std::uint32_t> firstGroup;     // per class: its row's group
  std::vector<std::uint32_t> classOf;        // the variable's lists, built
  std::vector<std::uint32_t> memberStart;    // here and then stored in one
  std::vector<std::uint32_t> members;
  std::vector<std::uint32_t> breakStart;
  std::vector<std::uint32_t> breaks;
  std::vector<std::uint32_t> next;

  // Keeps what a default of a few thousand candidates needs, and lets go of
  // more, so that a thread that once prepared every tray of a large
  // catalog does not hold its lists for good.
  void clear() {
    Reset(texts);
    Reset(numbers);
    Reset(slots);
    Reset(symbols);
    Reset(ranges);
    Reset(groupOf);
    Reset(rows);
    Reset(classOfGroup);
    Reset(classOfDigest);
    Reset(firstGroup);
    Reset(classOf);
    Reset(memberStart);
    Reset(members);
    Reset(breakStart);
    Reset(breaks);
    Reset(next);
  }

 private:
  static constexpr std::size_t kKeptEntries = std::size_t{1} << 14;
  template <typename T>
  static void Reset(std::vector<T>& list) {
    if (list.capacity() > kKeptEntries) {
      std::vector<T>().swap(list);
    } else {
      list.clear();
    }
  }
};

// The lists of a variable no rule tests: no class, nothing broken.
constexpr std::array<std::uint32_t, 1> kNoClasses{0};

// `v`'s five lists := the scratch's, copied into one store.
void StoreClasses(const VariableScratch& scratch, PreparedVariable& v) {
  const std::array<const std::vector<std::uint32_t>*, 5> parts{
      &scratch.classOf, &scratch.memberStart, &scratch.members,
      &scratch.breakStart, &scratch.breaks};
  std::size_t total = 0;
  for (const auto* part : parts) {
    total += part->size();
  }
  v.store.reserve(total);
  std::array<std::span<const std::uint32_t>, 5> views;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t at = v.store.size();
    v.store.insert(v.store.end(), parts[i]->begin(), parts[i]->end());
    views[i] =
        std::span<const std::uint32_t>(v.store.data() + at, parts[i]->size());
  }
  v.classOf = views[0];
  v.memberStart = views[1];
  v.members = views[2];
  v.breakStart = views[3];
  v.breaks = views[4];
}

// Memory for the candidates of a large default: one block (or a few) for
// all, so that a search walking them reads memory in order, and preparing
// them costs a handful of allocations. Each candidate's allocator holds the
// arena, which is freed with the last candidate.
using Arena = std::pmr::monotonic_buffer_resource;

template <typename T>
class ArenaAllocator {
 public:
  using value_type = T;
  explicit ArenaAllocator(std::shared_ptr<Arena> arena)
      : arena_(std::move(arena)) {}
  template <typename U>
  ArenaAllocator(const ArenaAllocator<U>& other)  // NOLINT: as allocators do
      : arena_(other.arena()) {}
  // Pre: one thread at a time allocates (the one preparing).
  T* allocate(std::size_t n) {
    return static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* /*p*/, std::size_t /*n*/) noexcept {}  // with the arena
  const std::shared_ptr<Arena>& arena() const { return arena_; }
  template <typename U>
  bool operator==(const ArenaAllocator<U>& other) const {
    return arena_ == other.arena();
  }

 private:
  std::shared_ptr<Arena> arena_;
};

// Defaults with more candidates than this take theirs from an arena, in
// blocks sized for that many candidates of about kCandidateBytes each.
constexpr std::size_t kMostCandidatesAlone = 64;
constexpr std::size_t kCandidateBytes = 160;

// Makes a T from `args`, from `arena` when there is one.
template <typename T, typename... Args>
std::shared_ptr<T> MakeCandidate(const std::shared_ptr<Arena>& arena,
                                 Args&&... args) {
  if (arena == nullptr) {
    return std::make_shared<T>(std::forward<Args>(args)...);
  }
  return std::allocate_shared<T>(ArenaAllocator<T>(arena),
                                 std::forward<Args>(args)...);
}

// A candidate as the resolve set sees it: a frozen predicate of its
// attribute that holds just that symbol (or range), in one allocation.
class SymbolCandidate final
    : public ISymbolicPredicate,
      public std::enable_shared_from_this<SymbolCandidate> {
 public:
  SymbolCandidate(std::string attribute, std::string symbol)
      : attribute_(std::move(attribute)), symbol_(std::move(symbol)) {}
  const std::string& getAttributeName() const override { return attribute_; }
  bool isSymbolic() const override { return true; }
  bool isNumeric() const override { return false; }
  std::shared_ptr<ISymbolicPredicate> asSymbolic() override {
    return shared_from_this();
  }
  std::shared_ptr<INumericPredicate> asNumeric() override { return nullptr; }
  void addSymbol(const std::string& /*symbol*/) override {}  // frozen
  std::int32_t getSymbolCount() const override { return 1; }
  bool getFirst(const std::string*& cursor) const override {
    cursor = &symbol_;
    return true;
  }
  bool getNext(const std::string*& /*cursor*/) const override { return false; }
  const std::string& symbol() const { return symbol_; }

 private:
  const std::string attribute_;
  const std::string symbol_;
};

class RangeCandidate final
    : public INumericPredicate,
      public std::enable_shared_from_this<RangeCandidate> {
 public:
  RangeCandidate(std::string attribute, Range range)
      : attribute_(std::move(attribute)), range_(range) {}
  const std::string& getAttributeName() const override { return attribute_; }
  bool isSymbolic() const override { return false; }
  bool isNumeric() const override { return true; }
  std::shared_ptr<ISymbolicPredicate> asSymbolic() override { return nullptr; }
  std::shared_ptr<INumericPredicate> asNumeric() override {
    return shared_from_this();
  }
  void addRange(std::int32_t /*lower*/, std::int32_t /*upper*/) override {}
  std::int32_t getRangeCount() const override { return 1; }
  void getRange(std::int32_t index, std::int32_t& lower,
                std::int32_t& upper) const override {
    if (index != 0) {
      return;
    }
    lower = range_.lower;
    upper = range_.upper;
  }
  bool contains(std::int32_t value) const override {
    return range_.lower <= value && value <= range_.upper;
  }

 private:
  const std::string attribute_;
  const Range range_;
};

}  // namespace

bool ViewDefault(const std::shared_ptr<IPredicate>& predicate,
                 DefaultView& view) {
  view = DefaultView{};
  view.source = &predicate;
  IPredicate& p = *predicate;
  if (p.isSymbolic()) {
    view.symbolic = dynamic_cast<const ReferenceSymbolicPredicate*>(&p);
    if (view.symbolic == nullptr) {
      auto frozen = FreezeSymbolic(p);
      view.symbolic = frozen.get();
      view.frozen = std::move(frozen);
    }
  }
  if (view.symbolic == nullptr && p.isNumeric()) {
    view.numeric = dynamic_cast<const ReferenceNumericPredicate*>(&p);
    if (view.numeric == nullptr) {
      auto frozen = FreezeNumeric(p);
      view.numeric = frozen.get();
      view.frozen = std::move(frozen);
    }
  }
  if (view.symbolic == nullptr && view.numeric == nullptr) {
    return false;
  }
  view.byIdentity = view.frozen == nullptr && view.size() > kMostContentKeyed;
  std::uint64_t h = view.symbolic != nullptr ? 1 : 2;
  if (view.byIdentity) {
    h = Mix(h, reinterpret_cast<std::uintptr_t>(view.source->get()));
    view.hash = Mix(h, view.size());
    return true;
  }
  if (view.symbolic != nullptr) {
    h = Mix(h, HashText(view.symbolic->getAttributeName()));
    for (const std::string& symbol : view.symbolic->symbols()) {
      h = Mix(h, HashText(symbol));
    }
  } else {
    h = Mix(h, HashText(view.numeric->getAttributeName()));
    for (const Range& range : view.numeric->ranges()) {
      h = Mix(h, HashRange(range));
    }
  }
  view.hash = h;
  return true;
}

// Room for every entry up front, so that keeping one never allocates (and
// so never throws) once the lock is held.
PreparationCache::PreparationCache(std::shared_ptr<const CompiledRules> rules)
    : rules_(std::move(rules)) {
  variables_.reserve(kMostVariables);
  for (Shard& shard : shards_) {
    base::MutexLock lock(shard.mutex);
    shard.lists.reserve(kListsPerShard);
  }
}

// The working lists of prepare() and buildList(), leased per thread: cleared
// after each use, so that their capacity is reused and a warm miss
// allocates only what the list it builds keeps.
struct PreparationCache::Scratch {
  std::vector<std::shared_ptr<const PreparedVariable>> found;  // or null
  std::vector<std::shared_ptr<const PreparedVariable>> built;
  std::vector<std::shared_ptr<const void>> evicted;
  std::vector<const PreparedVariable*> variables;  // after replacement
  std::vector<std::uint32_t> next;

  void clear() {
    found.clear();
    built.clear();
    evicted.clear();  // what left the cache is freed here, after the lock
    variables.clear();
    next.clear();
  }
};

// Looks the list up; on a miss, looks every default up, builds what is
// missing outside the lock (two threads may both build the same entry; the
// later insert keeps one), and keeps the result.
std::shared_ptr<const PreparedDefaults> PreparationCache::prepare(
    const std::vector<DefaultView>& views) {
  std::uint64_t hash = views.size();
  for (const DefaultView& view : views) {
    hash = Mix(hash, view.hash);
  }
  const std::size_t shardIndex = hash % kShards;
  std::shared_ptr<const PreparedDefaults> found =
      findList(shards_[shardIndex], hash, views.size());
  if (found != nullptr && ListMatches(*found, views)) {
    return found;
  }

  ScratchLease<Scratch> lease;
  Scratch& scratch = lease.get();
  std::shared_ptr<const PreparedDefaults> list = buildList(
      findVariables(views, scratch), hash, scratch.variables, scratch.next);
  // Room for the most that can leave, so that nothing allocates under the
  // lock.
  scratch.evicted.reserve(kMostVariables + kMostLists + 1);
  base::MutexLock lock(mutex_);
  if (keepVariables(scratch.built, scratch.evicted)) {
    keepList(list, shardIndex, scratch.evicted);
  }
  return list;
}

std::vector<std::shared_ptr<const PreparedVariable>>
PreparationCache::findVariables(const std::vector<DefaultView>& views,
                                Scratch& scratch) {
  scratch.found.reserve(views.size());  // nothing allocates under the lock
  {
    base::MutexLock lock(mutex_);
    for (const DefaultView& view : views) {
      scratch.found.push_back(findVariable(view.hash));
    }
  }
  for (std::size_t i = 0; i < views.size(); ++i) {
    if (scratch.found[i] != nullptr && !Matches(*scratch.found[i], views[i])) {
      scratch.found[i] = nullptr;  // another default of the same hash
    }
  }
  std::vector<std::shared_ptr<const PreparedVariable>> keys(
      std::make_move_iterator(scratch.found.begin()),
      std::make_move_iterator(scratch.found.end()));
  for (std::size_t i = 0; i < views.size(); ++i) {
    if (keys[i] == nullptr) {
      keys[i] = buildVariable(views[i]);
      scratch.built.push_back(keys[i]);
    }
  }
  return keys;
}

// The least recently used variables leave for the built ones; one too large
// to keep is prepared again for each resolution.
bool PreparationCache::keepVariables(
    std::vector<std::shared_ptr<const PreparedVariable>>& built,
    std::vector<std::shared_ptr<const void>>& evicted) {
  bool all = true;
  for (auto& variable : built) {
    const std::size_t size = variable->candidates.size();
    if (size > kMostCandidates) {
      all = false;
      continue;
    }
    while (variables_.size() >= kMostVariables ||
           candidates_ + size > kMostCandidates) {
      evictOldestVariable(evicted);
    }
    const std::uint64_t variableHash = variable->hash;
    variables_.push_back({std::move(variable), ++clock_, variableHash});
    candidates_ += size;
  }
  return all;
}

// Under the variables' lock too, so that no variable leaves before the list
// holding it is listed. Beyond the bytes, the oldest list of each shard
// leaves in turn, this one's last.
void PreparationCache::keepList(
    const std::shared_ptr<const PreparedDefaults>& list, std::size_t shardIndex,
    std::vector<std::shared_ptr<const void>>& evicted) {
  const std::size_t bytes = ListBytes(*list);
  for (std::size_t turn = 1;
       listBytes_ + bytes > kMostListBytes && turn <= kMostLists + kShards;
       ++turn) {
    Shard& other = shards_[(shardIndex + turn) % kShards];
    base::MutexLock otherLock(other.mutex);
    if (!other.lists.empty()) {
      evictOldestList(other, evicted);
    }
  }
  Shard& shard = shards_[shardIndex];
  base::MutexLock shardLock(shard.mutex);
  if (shard.lists.size() >= kListsPerShard) {
    evictOldestList(shard, evicted);
  }
  shard.lists.push_back({list, ++shard.clock, list->hash, bytes});
  listBytes_ += bytes;
}

void PreparationCache::evictOldestList(
    Shard& shard, std::vector<std::shared_ptr<const void>>& evicted) {
  const auto oldest = std::min_element(
      shard.lists.begin(), shard.lists.end(),
      [](const auto& x, const auto& y) { return x.lastUse < y.lastUse; });
  listBytes_ -= oldest->bytes;
  evicted.push_back(std::move(oldest->value));
  *oldest = std::move(shard.lists.back());
  shard.lists.pop_back();
}

// Drops the least recently used variable and every list that holds it, so
// that what the cache keeps alive stays within its bounds.
void PreparationCache::evictOldestVariable(
    std::vector<std::shared_ptr<const void>>& evicted) {
  const auto oldest = std::min_element(
      variables_.begin(), variables_.end(),
      [](const auto& x, const auto& y) { return x.lastUse < y.lastUse; });
  const PreparedVariable* gone = oldest->value.get();
  candidates_ -= gone->candidates.size();
  std::size_t bytes = 0;  // of the lists that leave
  for (Shard& shard : shards_) {
    base::MutexLock lock(shard.mutex);
    std::erase_if(shard.lists, [&](Entry<PreparedDefaults>& list) {
      const bool holds =
          std::any_of(list.value->keys.begin(), list.value->keys.end(),
                      [gone](const auto& key) { return key.get() == gone; });
      if (holds) {
        bytes += list.bytes;
        evicted.push_back(std::move(list.value));
      }
      return holds;
    });
  }
  listBytes_ -= bytes;
  evicted.push_back(std::move(oldest->value));
  *oldest = std::move(variables_.back());
  variables_.pop_back();
}

std::shared_ptr<const PreparedVariable> PreparationCache::findVariable(
    std::uint64_t hash) {
  for (auto& entry : variables_) {
    if (entry.hash == hash) {
      entry.lastUse = ++clock_;
      return entry.value;
    }
  }
  return nullptr;
}

std::shared_ptr<const PreparedDefaults> PreparationCache::findList(
    Shard& shard, std::uint64_t hash, std::size_t size) {
  base::MutexLock lock(shard.mutex);
  for (auto& entry : shard.lists) {
    if (entry.hash == hash && entry.value->keys.size() == size) {
      entry.lastUse = ++shard.clock;
      return entry.value;
    }
  }
  return nullptr;
}

namespace {

// Sets `v`'s name and candidates from `view`: one frozen predicate per value,
// repeats dropped by hashing, from an arena when there are many; and lists
// what decides each candidate's row, in the candidates' order, in
// `scratch.symbols` or `scratch.ranges`.
void ReadCandidates(const DefaultView& view, PreparedVariable& v,
                    VariableScratch& scratch) {
  std::shared_ptr<Arena> arena;
  if (view.size() > kMostCandidatesAlone) {
    arena = std::make_shared<Arena>(view.size() * kCandidateBytes);
  }
  if (v.symbolic) {
    v.name = view.symbolic->getAttributeName();
    const std::vector<std::string>& symbols = view.symbolic->symbols();
    if (!view.byIdentity) {
      v.symbols = symbols;
    }
    KeyNumbers<std::string_view> seen(symbols.size(), scratch.texts,
                                      scratch.slots);
    v.candidates.reserve(symbols.size());
    for (const std::string& symbol : symbols) {
      if (!seen.insert(symbol).second) {
        continue;
      }
      auto candidate = MakeCandidate<SymbolCandidate>(arena, v.name, symbol);
      scratch.symbols.push_back(&candidate->symbol());
      v.candidates.push_back(std::move(candidate));
    }
  } else {
    v.name = view.numeric->getAttributeName();
    const std::vector<Range>& ranges = view.numeric->ranges();
    if (!view.byIdentity) {
      v.ranges = ranges;
    }
    KeyNumbers<std::uint64_t> seen(ranges.size(), scratch.numbers,
                                   scratch.slots);
    v.candidates.reserve(ranges.size());
    for (const Range& range : ranges) {
      if (!seen.insert(HashRange(range)).second) {
        continue;
      }
      scratch.ranges.push_back(range);
      v.candidates.push_back(
          MakeCandidate<RangeCandidate>(arena, v.name, range));
    }
  }
}

// The candidates of a tested variable grouped by what decides their row
// (RowKeys), with the row of each group expanded once: `scratch.groupOf`
// per candidate, `scratch.rows` per group (wordCount() words each). Returns
// the number of groups.
std::size_t GroupCandidates(const CompiledRules& rules,
                            const PreparedVariable& v,
                            VariableScratch& scratch) {
  const std::size_t words = rules.wordCount();
  const std::size_t candidates = v.candidates.size();
  RowKeys keys(rules, v.slot, v.symbolic, candidates);
  KeyNumbers<std::uint64_t> groupOfKey(candidates, scratch.numbers,
                                       scratch.slots);
  scratch.groupOf.resize(candidates);
  for (std::size_t m = 0; m < candidates; ++m) {
    const std::uint64_t key = v.symbolic ? keys.symbolKey(*scratch.symbols[m])
                                         : keys.rangeKey(scratch.ranges[m]);
    const auto [group, added] = groupOfKey.insert(key);
    scratch.groupOf[m] = group;
    if (!added) {
      continue;
    }
    scratch.rows.resize(scratch.rows.size() + words);
    Word* row = scratch.rows.data() + scratch.rows.size() - words;
    if (v.symbolic) {
      keys.symbolRow(key, row);
    } else {
      keys.rangeRow(scratch.ranges[m], row);
    }
  }
  return groupOfKey.size();
}

// The groups merged into classes of equal rows, numbered in the order of
// their first groups: `scratch.classOfGroup`, and per class the group of
// its row in `scratch.firstGroup`. Rows are compared only when their
// digests are equal; a digest shared by rows that differ starts a class of
// its own for each.
void MergeEqualRows(std::size_t groups, std::size_t words,
                    VariableScratch& scratch) {
  scratch.classOfGroup.resize(groups);
  KeyNumbers<std::uint64_t> digests(groups, scratch.numbers, scratch.slots);
  for (std::size_t group = 0; group < groups; ++group) {
    const Word* row = scratch.rows.data() + group * words;
    const auto [digest, added] = digests.insert(HashRow(row, words));
    if (!added) {
      const std::uint32_t cls = scratch.classOfDigest[digest];
      const Word* other = scratch.rows.data() + scratch.firstGroup[cls] * words;
      if (std::equal(row, row + words, other)) {
        scratch.classOfGroup[group] = cls;
        continue;
      }
    }
    const auto cls = static_cast<std::uint32_t>(scratch.firstGroup.size());
    if (added) {
      scratch.classOfDigest.push_back(cls);
    }
    scratch.firstGroup.push_back(static_cast<std::uint32_t>(group));
    scratch.classOfGroup[group] = cls;
  }
}

}  // namespace

// Reads the default once and, when a rule tests its attribute, sorts its
// candidates into classes of equal rows, with what each class breaks.
// Pre: `view` is of one kind and its default does not change meanwhile.
// Post: linear in the candidates, plus one row per group of candidates with
// the same key.
std::shared_ptr<const PreparedVariable> PreparationCache::buildVariable(
    const DefaultView& view) const {
  auto variable = std::make_shared<PreparedVariable>();
  PreparedVariable& v = *variable;
  v.symbolic = view.symbolic != nullptr;
  v.hash = view.hash;
  v.readSize = view.size();
  if (view.byIdentity) {
    v.identity = *view.source;
  }
  ScratchLease<VariableScratch> lease;
  VariableScratch& scratch = lease.get();
  ReadCandidates(view, v, scratch);
  const CompiledRules& rules = *rules_;
  if (v.candidates.empty() || !rules.findSlot(v.name, v.symbolic, v.slot)) {
    v.memberStart = kNoClasses;
    v.breakStart = kNoClasses;
    return variable;
  }
  v.tested = true;

  const std::size_t words = rules.wordCount();
  const std::size_t groups = GroupCandidates(rules, v, scratch);
  MergeEqualRows(groups, words, scratch);

  // Each candidate's class, and each class's members.
  scratch.classOf.resize(v.candidates.size());
  for (std::size_t m = 0; m < v.candidates.size(); ++m) {
    scratch.classOf[m] = scratch.classOfGroup[scratch.groupOf[m]];
  }
  GroupByKey(
      scratch.firstGroup.size(),
      [&](auto&& emit) {
        for (std::size_t m = 0; m < v.candidates.size(); ++m) {
          emit(scratch.classOf[m], static_cast<std::uint32_t>(m));
        }
      },
      scratch.memberStart, scratch.members, scratch.next);

  // What each class breaks: the contradictions that can hold at all and
  // whose predicate here fails for it.
  const Word* base = rules.base();
  scratch.breakStart.assign(1, 0);
  for (const std::uint32_t group : scratch.firstGroup) {
    const Word* row = scratch.rows.data() + group * words;
    CompiledRules::ForEachFailed(base, row, words, [&](std::size_t c) {
      scratch.breaks.push_back(static_cast<std::uint32_t>(c));
    });
    scratch.breakStart.push_back(
        static_cast<std::uint32_t>(scratch.breaks.size()));
  }
  StoreClasses(scratch, v);
  return variable;
}

// Applies the replacement of earlier defaults, keeps the tested variables
// and lists, per contradiction, the classes that break it. `variables` and
// `next` are scratch, cleared here; every list the result keeps gets its
// exact size first, so that it allocates once.
std::shared_ptr<const PreparedDefaults> PreparationCache::buildList(
    std::vector<std::shared_ptr<const PreparedVariable>> keys,
    std::uint64_t hash, std::vector<const PreparedVariable*>& variables,
    std::vector<std::uint32_t>& next) const {
  auto list = std::make_shared<PreparedDefaults>();
  PreparedDefaults& l = *list;
  l.hash = hash;
  variables.clear();
  for (const auto& key : keys) {
    auto same = std::find_if(variables.begin(), variables.end(),
                             [&](const PreparedVariable* existing) {
                               return existing->name == key->name &&
                                      existing->symbolic == key->symbolic;
                             });
    if (same != variables.end()) {
      *same = key.get();
    } else {
      variables.push_back(key.get());
    }
  }
  l.keys = std::move(keys);
  const auto active = static_cast<std::size_t>(
      std::count_if(variables.begin(), variables.end(),
                    [](const PreparedVariable* v) { return v->tested; }));
  l.active.reserve(active);
  l.firstCandidate.reserve(active + 1);
  l.firstClass.reserve(active + 1);
  l.firstCandidate.push_back(0);
  l.firstClass.push_back(0);
  for (const PreparedVariable* variable : variables) {
    if (!variable->tested) {
      continue;
    }
    l.firstCandidate.push_back(
        l.firstCandidate.back() +
        static_cast<std::uint32_t>(variable->candidates.size()));
    l.firstClass.push_back(l.firstClass.back() +
                           static_cast<std::uint32_t>(variable->classCount()));
    // The key that holds it: the last of the defaults for its attribute.
    const auto key =
        std::find_if(l.keys.rbegin(), l.keys.rend(),
                     [variable](const auto& k) { return k.get() == variable; });
    l.active.push_back(*key);
  }
  variables.clear();
  l.owner.resize(l.candidateCount());
  for (std::size_t a = 0; a < l.active.size(); ++a) {
    std::fill(l.owner.begin() + l.firstCandidate[a],
              l.owner.begin() + l.firstCandidate[a + 1],
              static_cast<std::uint32_t>(a));
  }
  GroupByKey(
      rules_->contradictionCount(),
      [&](auto&& emit) {
        for (std::size_t a = 0; a < l.active.size(); ++a) {
          const PreparedVariable& variable = *l.active[a];
          for (std::size_t cls = 0; cls < variable.classCount(); ++cls) {
            for (std::uint32_t b = variable.breakStart[cls];
                 b < variable.breakStart[cls + 1]; ++b) {
              emit(variable.breaks[b],
                   PreparedDefaults::Breaker{static_cast<std::uint32_t>(a),
                                             static_cast<std::uint32_t>(cls)});
            }
          }
        }
      },
      l.breakerStart, l.breakers, next);
  next.clear();
  return list;
}

}  // namespace kelv::iface::brel
