#include "iface/brel/reference/rules.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace kelv::iface::brel {
namespace {

using Range = ReferenceNumericPredicate::Range;

constexpr std::int32_t kUnknownSymbol = 2;  // symbolic slots only
constexpr std::int32_t kFirstSymbol = 3;
constexpr std::int32_t kFirstInterval = 2;  // numeric slots only
// The classes after absent and open: where a predicate's runs lie.
constexpr std::int32_t kFirstValue = 2;
// Rows a check rebuilds on its stack; a slot with wider rows takes a buffer.
constexpr std::size_t kStackRowWords = 64;

bool Intersects(const Range& range, std::int64_t lower, std::int64_t upper) {
  return std::max<std::int64_t>(range.lower, lower) <=
         std::min<std::int64_t>(range.upper, upper);
}

}  // namespace

// One predicate of a valid contradiction; the frozen predicate lives in the
// contradiction's list.
struct CompiledRules::Draft {
  std::size_t contradiction;
  const ReferenceSymbolicPredicate* symbolic;
  const ReferenceNumericPredicate* numeric;
};

// Compiles the rules: freezes every predicate, gives each (name, kind) it
// tests a slot, and turns each slot's predicates into class runs and rows.
// Pre: `attributes` frozen, one per name. Post: contradictions in their
// configuration order; slots in the order orderSlots() gives.
CompiledRules::CompiledRules(
    const std::vector<std::shared_ptr<ReferenceAttribute>>& attributes,
    std::vector<ContradictionSource> contradictions) {
  std::unordered_map<std::string, std::size_t> declared;  // name -> index
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    declared.emplace(attributes[i]->name(), i);
  }
  std::vector<std::vector<Draft>> drafts = collect(std::move(contradictions));
  orderSlots(declared, attributes.size(), drafts);
  for (std::size_t s = 0; s < slots_.size(); ++s) {
    Slot& slot = slots_[s];
    const auto it = declared.find(slot.name);
    const ReferenceAttribute* attribute =
        it == declared.end() ? nullptr : attributes[it->second].get();
    if (slot.symbolic) {
      CompileSymbolic(slot, attribute, drafts[s]);
    } else {
      CompileNumeric(slot, attribute, drafts[s]);
    }
    BuildRows(slot);
  }
  for (const Slot& slot : slots_) {
    probes_.push_back({&slot.name, &slot.symbols, slot.intervalStarts.data(),
                       slot.words.data(), slot.bits.data(),
                       static_cast<std::uint32_t>(slot.intervalStarts.size()),
                       static_cast<std::uint32_t>(slot.words.size()),
                       static_cast<std::uint32_t>(slot.words.front()),
                       slot.stride, slot.symbolic, slot.contiguous});
    if (slot.stride > 1) {
      mostGroups_ = std::max(mostGroups_, slot.words.size());
    }
  }
}

// Freezes the contradictions' predicates and sorts them onto slots; a
// contradiction with no predicate, an empty one or one of neither kind is
// kept (for its place) but can never hold. Returns the drafts per slot.
std::vector<std::vector<CompiledRules::Draft>> CompiledRules::collect(
    std::vector<ContradictionSource> contradictions) {
  wordCount_ = (contradictions.size() + kWordBits - 1) / kWordBits;
  base_.assign(wordCount_, 0);
  contradictions_.reserve(contradictions.size());
  std::vector<std::vector<Draft>> drafts;  // parallel to slots_
  for (std::size_t index = 0; index < contradictions.size(); ++index) {
    ContradictionSource& source = contradictions[index];
    Contradiction compiled{source.type,
                           std::move(source.label),
                           std::move(source.description),
                           {}};
    std::vector<std::shared_ptr<ReferenceSymbolicPredicate>> symbolic;
    std::vector<std::shared_ptr<ReferenceNumericPredicate>> numeric;
    bool valid = !source.predicates.empty();
    for (const auto& predicate : source.predicates) {
      if (!predicate) {
        valid = false;
        break;
      }
      symbolic.push_back(FreezeSymbolic(*predicate));
      numeric.push_back(symbolic.back() ? nullptr : FreezeNumeric(*predicate));
      if (!symbolic.back() && !numeric.back()) {
        valid = false;
        break;
      }
    }
    if (valid) {
      base_[index / kWordBits] |= Word{1} << (index % kWordBits);
      for (std::size_t i = 0; i < symbolic.size(); ++i) {
        const bool isSymbolic = symbolic[i] != nullptr;
        const std::string& name = isSymbolic ? symbolic[i]->getAttributeName()
                                             : numeric[i]->getAttributeName();
        auto& byName = isSymbolic ? symbolicSlots_ : numericSlots_;
        auto [found, added] = byName.emplace(name, slots_.size());
        if (added) {
          slots_.emplace_back();
          slots_.back().name = name;
          slots_.back().symbolic = isSymbolic;
          drafts.emplace_back();
        }
        drafts[found->second].push_back(
            {index, symbolic[i].get(), numeric[i].get()});
        if (isSymbolic) {
          compiled.predicates.push_back(std::move(symbolic[i]));
        } else {
          compiled.predicates.push_back(std::move(numeric[i]));
        }
      }
    }
    contradictions_.push_back(std::move(compiled));
  }
  return drafts;
}

// A check reads the slots tested by the most contradictions first, so that
// the contradictions that fail are ruled out early and the slots none of the
// others tests need not be read; among equals, in the declaration order of
// their attributes (the symbolic view first), then the undeclared ones as
// first tested.
void CompiledRules::orderSlots(
    const std::unordered_map<std::string, std::size_t>& declared,
    std::size_t declarations, std::vector<std::vector<Draft>>& drafts) {
  std::vector<std::size_t> order(slots_.size());
  std::vector<std::size_t> testing(slots_.size(), 0);  // contradictions
  std::vector<std::size_t> rank(slots_.size());
  for (std::size_t s = 0; s < slots_.size(); ++s) {
    const auto it = declared.find(slots_[s].name);
    order[s] = s;
    for (std::size_t d = 0; d < drafts[s].size(); ++d) {
      // Drafts come in contradiction order.
      if (d == 0 ||
          drafts[s][d].contradiction != drafts[s][d - 1].contradiction) {
        ++testing[s];
      }
    }
    rank[s] = it == declared.end()
                  ? 2 * declarations + s
                  : 2 * it->second + (slots_[s].symbolic ? 0 : 1);
  }
  std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    if (testing[x] != testing[y]) {
      return testing[x] > testing[y];
    }
    return rank[x] < rank[y];
  });
  std::vector<Slot> sorted;
  std::vector<std::vector<Draft>> sortedDrafts;
  for (const std::size_t s : order) {
    sorted.push_back(std::move(slots_[s]));
    sortedDrafts.push_back(std::move(drafts[s]));
    auto& byName = sorted.back().symbolic ? symbolicSlots_ : numericSlots_;
    byName[sorted.back().name] = sorted.size() - 1;
  }
  slots_ = std::move(sorted);
  drafts = std::move(sortedDrafts);
}

// Classes: absent, open, unknown, then one per symbol of the attribute and
// of the predicates. A predicate holds for an open value when it allows an
// enabled symbol of the attribute (any symbol when the attribute lacks a
// symbolic view).
void CompiledRules::CompileSymbolic(Slot& slot,
                                    const ReferenceAttribute* attribute,
                                    const std::vector<Draft>& drafts) {
  const bool known = attribute != nullptr && attribute->symbolic();
  std::unordered_map<std::string, std::int32_t> symbolClasses;
  std::vector<bool> enabled;  // by symbol id
  auto classOf = [&](const std::string& text) {
    auto [entry, added] = symbolClasses.emplace(
        text, kFirstSymbol + static_cast<std::int32_t>(enabled.size()));
    if (added) {
      enabled.push_back(false);
    }
    return entry->second;
  };
  if (known) {
    for (const auto& symbol : attribute->symbols()) {
      const std::int32_t cls = classOf(symbol.text);
      if (symbol.enabled) {
        enabled[cls - kFirstSymbol] = true;
      }
    }
  }
  std::vector<std::int32_t> classes;  // of one predicate
  for (const Draft& draft : drafts) {
    classes.clear();
    bool open = !known && !draft.symbolic->symbols().empty();
    for (const auto& text : draft.symbolic->symbols()) {
      const std::int32_t cls = classOf(text);
      classes.push_back(cls);
      open = open || enabled[cls - kFirstSymbol];
    }
    std::sort(classes.begin(), classes.end());
    const std::size_t first = slot.runs.size();
    for (const std::int32_t cls : classes) {
      if (slot.runs.size() > first && slot.runs.back().last + 1 >= cls) {
        slot.runs.back().last = cls;
      } else {
        slot.runs.push_back({cls, cls});
      }
    }
    slot.tests.push_back({draft.contradiction, open, first, slot.runs.size()});
  }
  slot.classCount = kFirstSymbol + static_cast<std::int32_t>(enabled.size());
  slot.symbols.build(symbolClasses);
}

// Classes: absent, open, then one per elementary interval between the
// predicates' range bounds. A predicate holds for an open value when one of
// its ranges meets the attribute's bounds (any range when the attribute lacks
// a numeric view).
void CompiledRules::CompileNumeric(Slot& slot,
                                   const ReferenceAttribute* attribute,
                                   const std::vector<Draft>& drafts) {
  const bool known = attribute != nullptr && attribute->numeric();
  auto& starts = slot.intervalStarts;
  for (const Draft& draft : drafts) {
    for (const Range& range : draft.numeric->ranges()) {
      if (range.lower > range.upper) {
        continue;  // allows nothing
      }
      starts.push_back(range.lower);
      starts.push_back(std::int64_t{range.upper} + 1);
    }
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  slot.classCount =
      kFirstInterval + static_cast<std::int32_t>(starts.size()) + 1;
  std::vector<Run> runs;  // of one predicate
  for (const Draft& draft : drafts) {
    runs.clear();
    bool open = false;
    for (const Range& range : draft.numeric->ranges()) {
      if (range.lower > range.upper) {
        continue;
      }
      open =
          open || !known ||
          Intersects(range, attribute->lowerBound(), attribute->upperBound());
      // Range bounds are interval starts, so a range covers whole intervals:
      // those from its lower bound's to its upper bound's.
      runs.push_back(
          {IntervalClass(starts.data(), starts.size(), range.lower),
           IntervalClass(starts.data(), starts.size(), range.upper)});
    }
    std::sort(runs.begin(), runs.end(),
              [](const Run& x, const Run& y) { return x.first < y.first; });
    const std::size_t first = slot.runs.size();
    for (const Run& run : runs) {
      if (slot.runs.size() > first && slot.runs.back().last + 1 >= run.first) {
        slot.runs.back().last = std::max(slot.runs.back().last, run.last);
      } else {
        slot.runs.push_back(run);
      }
    }
    slot.tests.push_back({draft.contradiction, open, first, slot.runs.size()});
  }
}

CompiledRules::~CompiledRules() = default;

// Builds one slot's rows, step by step; see BuildRows().
class CompiledRules::RowBuilder {
 public:
  explicit RowBuilder(Slot& slot) : slot_(slot) {}

  // The words of the testing contradictions, and how many classes share a
  // kept row.
  void placeWords();
  // Each test's group and bit, and the rows of the testers, of an absent
  // value and of an open one.
  void placeTests();
  // The classes where each test starts and stops holding, in order.
  void listEvents();
  // The first value class's row, from the runs that start there.
  void startRow();
  // The value classes in order, each kept row copied into place.
  void sweep();

 private:
  // A test's contradiction as a group (an index into the slot's words) and
  // a bit, and its index among the slot's testing contradictions.
  struct Place {
    std::size_t group;
    Word bit;
    std::size_t tested;
  };
  // Where a test starts or stops holding.
  struct Event {
    std::int32_t cls;
    std::uint32_t test;
  };

  Slot& slot_;
  std::size_t groups_ = 0;  // words per row
  std::vector<Place> places_;
  // Per testing contradiction, its tests here that fail for the class
  // being built; it holds on the slot when none does.
  std::vector<std::uint32_t> failing_;
  std::vector<Event> events_;
  std::vector<bool> holds_;  // per test, at the class being built
  std::vector<Word> row_;    // the class being built
};

// The words of a slot's testing contradictions and their rows: per class,
// for each of those words, the bits of the contradictions whose predicates
// here all hold (and of those that test it not at all). The value classes
// are swept in order: a predicate starts or stops holding only where one of
// its runs begins or ends, so each class's row is the one before it with the
// bits of those contradictions flipped, which are also its deltas.
// Pre: the slot's tests, runs and classCount are compiled. Post: `bits` holds
// the testers and the kept rows; with a stride above 1, `deltaStart` and
// `deltas` give every value class's differences from the class before it.
void CompiledRules::BuildRows(Slot& slot) {
  RowBuilder builder(slot);
  builder.placeWords();
  builder.placeTests();
  builder.listEvents();
  builder.startRow();
  builder.sweep();
}

// Words between those of testing contradictions join them when that at most
// doubles the words: a run of words ANDs as one vector loop, where scattered
// words take an index each. A slot whose rows would take more than
// kMostRowWords keeps every stride-th value class's row.
void CompiledRules::RowBuilder::placeWords() {
  // Tests come in contradiction order, so their words come sorted.
  for (const Test& test : slot_.tests) {
    const std::size_t word = test.contradiction / kWordBits;
    if (slot_.words.empty() || slot_.words.back() != word) {
      slot_.words.push_back(word);
    }
  }
  const std::size_t span = slot_.words.back() - slot_.words.front() + 1;
  slot_.contiguous = span <= 2 * slot_.words.size();
  if (slot_.contiguous) {
    const std::size_t first = slot_.words.front();
    slot_.words.resize(span);
    for (std::size_t g = 0; g < span; ++g) {
      slot_.words[g] = first + g;
    }
  }
  groups_ = slot_.words.size();
  const auto classes = static_cast<std::size_t>(slot_.classCount);
  if (classes * groups_ > kMostRowWords) {
    slot_.stride = static_cast<std::uint32_t>(
        (classes * groups_ + kMostRowWords - 1) / kMostRowWords);
  }
}

void CompiledRules::RowBuilder::placeTests() {
  places_.reserve(slot_.tests.size());
  std::size_t group = 0;
  std::size_t tested = 0;
  for (std::size_t t = 0; t < slot_.tests.size(); ++t) {
    const std::size_t c = slot_.tests[t].contradiction;
    while (slot_.words[group] != c / kWordBits) {
      ++group;
    }
    if (t > 0 && slot_.tests[t - 1].contradiction != c) {
      ++tested;
    }
    places_.push_back({group, Word{1} << (c % kWordBits), tested});
  }
  failing_.assign(slot_.tests.empty() ? 0 : tested + 1, 0);

  const std::size_t values =
      static_cast<std::size_t>(slot_.classCount) - kFirstValue;
  const std::size_t kept =
      kFirstValue + (values + slot_.stride - 1) / slot_.stride;
  slot_.bits.assign((1 + kept) * groups_, ~Word{0});
  Word* const testers = slot_.bits.data();
  Word* const absent = testers + groups_;  // no predicate holds
  Word* const open = absent + groups_;
  std::fill(testers, testers + groups_, 0);
  for (std::size_t t = 0; t < slot_.tests.size(); ++t) {
    const Place& place = places_[t];
    testers[place.group] |= place.bit;
    absent[place.group] &= ~place.bit;
    if (!slot_.tests[t].open) {
      open[place.group] &= ~place.bit;
    }
  }
}

void CompiledRules::RowBuilder::listEvents() {
  for (std::size_t t = 0; t < slot_.tests.size(); ++t) {
    const Test& test = slot_.tests[t];
    for (std::size_t r = test.firstRun; r < test.lastRun; ++r) {
      const auto index = static_cast<std::uint32_t>(t);
      if (slot_.runs[r].first > kFirstValue) {
        events_.push_back({slot_.runs[r].first, index});
      }
      if (slot_.runs[r].last + 1 < slot_.classCount) {
        events_.push_back({slot_.runs[r].last + 1, index});
      }
    }
  }
  std::sort(events_.begin(), events_.end(), [](const Event& x, const Event& y) {
    return x.cls < y.cls || (x.cls == y.cls && x.test < y.test);
  });
}

// A test holds at the first value class when a run starts at it; the row
// starts as an absent value's, with the bits of the contradictions whose
// tests all hold set again.
void CompiledRules::RowBuilder::startRow() {
  holds_.assign(slot_.tests.size(), false);
  for (std::size_t t = 0; t < slot_.tests.size(); ++t) {
    const Test& test = slot_.tests[t];
    holds_[t] = test.firstRun < test.lastRun &&
                slot_.runs[test.firstRun].first == kFirstValue;
    if (!holds_[t]) {
      ++failing_[places_[t].tested];
    }
  }
  const Word* const absent = slot_.bits.data() + groups_;
  row_.assign(absent, absent + groups_);
  for (std::size_t t = 0; t < slot_.tests.size(); ++t) {
    if (failing_[places_[t].tested] == 0) {
      row_[places_[t].group] |= places_[t].bit;
    }
  }
}

// At each class, the events there flip their tests; a contradiction whose
// holding changed flips its bit in the row, and with a stride above 1 the
// flips are the class's deltas.
void CompiledRules::RowBuilder::sweep() {
  const auto classes = static_cast<std::size_t>(slot_.classCount);
  const bool strided = slot_.stride > 1;
  Word* const open = slot_.bits.data() + 2 * groups_;
  if (strided) {
    slot_.deltaStart.assign(classes + 1, 0);
  }
  std::vector<Word> flips(groups_, 0);  // this class's, by group
  std::vector<std::uint32_t> flipped;   // groups with a flip
  std::size_t next = 0;                 // the next event
  for (std::size_t cls = kFirstValue; cls < classes; ++cls) {
    for (; next < events_.size() &&
           static_cast<std::size_t>(events_[next].cls) == cls;
         ++next) {
      const std::uint32_t t = events_[next].test;
      const Place& place = places_[t];
      const bool wasHeld = failing_[place.tested] == 0;
      holds_[t] = !holds_[t];
      if (holds_[t]) {
        --failing_[place.tested];
      } else {
        ++failing_[place.tested];
      }
      if (wasHeld != (failing_[place.tested] == 0)) {
        if (flips[place.group] == 0) {
          flipped.push_back(static_cast<std::uint32_t>(place.group));
        }
        flips[place.group] ^= place.bit;
      }
    }
    std::sort(flipped.begin(), flipped.end());
    if (strided) {
      slot_.deltaStart[cls] = static_cast<std::uint32_t>(slot_.deltas.size());
    }
    for (const std::uint32_t g : flipped) {
      if (flips[g] == 0) {
        continue;  // flipped back within the class
      }
      row_[g] ^= flips[g];
      if (strided) {
        slot_.deltas.push_back({g, flips[g]});
      }
      flips[g] = 0;
    }
    flipped.clear();
    const std::size_t value = cls - kFirstValue;
    if (value % slot_.stride == 0) {
      std::copy(row_.begin(), row_.end(),
                open + (1 + value / slot_.stride) * groups_);
    }
  }
  if (strided) {
    slot_.deltaStart[classes] = static_cast<std::uint32_t>(slot_.deltas.size());
  }
}

void CompiledRules::SymbolIndex::build(
    const std::unordered_map<std::string, std::int32_t>& classes) {
  std::size_t size = 8;
  while (size < 2 * classes.size()) {
    size *= 2;  // at most half full
  }
  entries_.assign(size, Entry{});
  mask_ = size - 1;
  first_ = classes.empty() ? 0 : std::numeric_limits<std::int32_t>::max();
  for (const auto& entry : classes) {
    first_ = std::min(first_, entry.second);
  }
  digests_.assign(classes.size(), Digest{});
  keys_.assign(classes.size(), std::string());
  for (const auto& [symbol, cls] : classes) {
    const Digest digest = base::DigestText(symbol);
    std::uint64_t i = base::HashText(symbol, digest, kSeed) & mask_;
    while (entries_[i].cls != -1) {
      i = (i + 1) & mask_;
    }
    entries_[i] = {digest, cls};
    const auto index = static_cast<std::size_t>(cls - first_);
    digests_[index] = digest;
    if (digest.size > Digest::kWholeBytes) {
      keys_[index] = symbol;
    }
  }
}

bool CompiledRules::SymbolIndex::IsClassOf(std::int32_t cls,
                                           const Digest& digest,
                                           const std::string& symbol) const {
  if (cls < first_ ||
      static_cast<std::size_t>(cls - first_) >= digests_.size()) {
    return false;
  }
  const auto index = static_cast<std::size_t>(cls - first_);
  return digests_[index] == digest &&
         (digest.size <= Digest::kWholeBytes || keys_[index] == symbol);
}

std::int32_t CompiledRules::SymbolIndex::find(const std::string& symbol,
                                              std::int32_t missing) const {
  const Digest digest = base::DigestText(symbol);
  for (std::uint64_t i = base::HashText(symbol, digest, kSeed) & mask_;
       entries_[i].cls != -1; i = (i + 1) & mask_) {
    if (entries_[i].digest == digest &&
        (digest.size <= Digest::kWholeBytes ||
         keys_[static_cast<std::size_t>(entries_[i].cls - first_)] == symbol)) {
      return entries_[i].cls;
    }
  }
  return missing;
}

std::int32_t CompiledRules::SymbolIndex::find(const std::string& symbol,
                                              std::int32_t missing,
                                              std::int32_t hint) const {
  if (IsClassOf(hint, base::DigestText(symbol), symbol)) {
    return hint;
  }
  return find(symbol, missing);
}

bool CompiledRules::findSlot(const std::string& name, bool symbolic,
                             std::size_t& slot) const {
  const auto& byName = symbolic ? symbolicSlots_ : numericSlots_;
  const auto it = byName.find(name);
  if (it == byName.end()) {
    return false;
  }
  slot = it->second;
  return true;
}

inline bool CompiledRules::TestsAny(const Probe& probe, const Word* alive) {
  const Word* const testers = probe.bits;
  if (probe.contiguous) {
    // Two words a step: while many contradictions survive, the first step
    // nearly always finds one, so the exit stays predictable.
    const Word* const first = alive + probe.firstWord;
    std::size_t g = 0;
    for (; g + 2 <= probe.groups; g += 2) {
      if (((first[g] & testers[g]) | (first[g + 1] & testers[g + 1])) != 0) {
        return true;
      }
    }
    return g < probe.groups && (first[g] & testers[g]) != 0;
  }
  for (std::size_t g = 0; g < probe.groups; ++g) {
    if ((alive[probe.words[g]] & testers[g]) != 0) {
      return true;
    }
  }
  return false;
}

// Out of line for the resolver; detect() inlines ReadClass().
std::int32_t CompiledRules::readClass(std::size_t slot,
                                      ISettings& settings) const {
  return ReadClass(probes_[slot], settings);
}

inline std::int32_t CompiledRules::ReadClass(const Probe& probe,
                                             ISettings& settings) {
  if (probe.symbolic) {
    const std::string* symbol = nullptr;
    switch (settings.getSymbolicValue(*probe.name, symbol)) {
      case 1:
        return symbol == nullptr ? kUnknownSymbol
                                 : probe.symbols->find(*symbol, kUnknownSymbol);
      case 2:
        return kOpen;
      default:  // 0, and any state the settings should not answer
        return kAbsent;
    }
  }
  std::int32_t value = 0;
  switch (settings.getNumericValue(*probe.name, value)) {
    case 1:
      return IntervalClass(probe.starts, probe.startCount, value);
    case 2:
      return kOpen;
    default:
      return kAbsent;
  }
}

std::int32_t CompiledRules::symbolClass(std::size_t slot,
                                        const std::string* symbol) const {
  if (symbol == nullptr) {
    return kUnknownSymbol;
  }
  return probes_[slot].symbols->find(*symbol, kUnknownSymbol);
}

std::int32_t CompiledRules::symbolClass(std::size_t slot,
                                        const std::string& symbol,
                                        std::int32_t hint) const {
  return probes_[slot].symbols->find(symbol, kUnknownSymbol, hint);
}

std::int32_t CompiledRules::numberClass(std::size_t slot,
                                        std::int32_t value) const {
  const Probe& probe = probes_[slot];
  return IntervalClass(probe.starts, probe.startCount, value);
}

std::int32_t CompiledRules::IntervalClass(const std::int64_t* starts,
                                          std::size_t count,
                                          std::int32_t value) {
  const std::int64_t* const after =
      std::upper_bound(starts, starts + count, std::int64_t{value});
  return kFirstInterval + static_cast<std::int32_t>(after - starts);
}

inline const CompiledRules::Word* CompiledRules::KeptRow(const Probe& probe,
                                                         std::int32_t cls) {
  // Kept rows follow the testers: absent, open, then the value classes.
  auto kept = static_cast<std::size_t>(cls);
  if (cls >= kFirstValue && probe.stride != 1) {
    const auto value = static_cast<std::size_t>(cls - kFirstValue);
    if (value % probe.stride != 0) {
      return nullptr;
    }
    kept = kFirstValue + value / probe.stride;
  }
  return probe.bits + (1 + kept) * probe.groups;
}

// The row of a value class between two kept rows: the kept row before it,
// with the flips of every class after that one up to `cls`.
void CompiledRules::rebuildRow(std::size_t slot, std::int32_t cls,
                               Word* row) const {
  const Probe& probe = probes_[slot];
  const Slot& s = slots_[slot];
  const auto value = static_cast<std::uint32_t>(cls - kFirstValue);
  const std::int32_t base =
      kFirstValue + static_cast<std::int32_t>(value - value % probe.stride);
  const Word* const kept = KeptRow(probe, base);
  std::copy(kept, kept + probe.groups, row);
  const auto from = static_cast<std::size_t>(base) + 1;
  const auto to = static_cast<std::size_t>(cls) + 1;
  for (std::size_t d = s.deltaStart[from]; d < s.deltaStart[to]; ++d) {
    row[s.deltas[d].group] ^= s.deltas[d].flip;
  }
}

inline void CompiledRules::AndRow(const Probe& probe, const Word* row,
                                  Word* alive) {
  const std::size_t groups = probe.groups;
  if (probe.contiguous) {
    Word* const first = alive + probe.firstWord;
    for (std::size_t g = 0; g < groups; ++g) {
      first[g] &= row[g];
    }
  } else {
    for (std::size_t g = 0; g < groups; ++g) {
      alive[probe.words[g]] &= row[g];
    }
  }
}

inline void CompiledRules::applyClass(std::size_t slot, std::int32_t cls,
                                      Word* alive, Word* scratch) const {
  const Probe& probe = probes_[slot];
  if (const Word* row = KeptRow(probe, cls)) {
    AndRow(probe, row, alive);
    return;
  }
  rebuildRow(slot, cls, scratch);
  AndRow(probe, scratch, alive);
}

// Out of line for the resolver; detect() inlines applyClass().
void CompiledRules::apply(std::size_t slot, std::int32_t cls,
                          Word* alive) const {
  const Probe& probe = probes_[slot];
  if (const Word* row = KeptRow(probe, cls)) {
    AndRow(probe, row, alive);
    return;
  }
  std::vector<Word> scratch(probe.groups);
  rebuildRow(slot, cls, scratch.data());
  AndRow(probe, scratch.data(), alive);
}

// Slots in their order; each is read only when a contradiction still set in
// `alive` tests it, since otherwise its row would change no bit of `alive`.
// Pre: `alive` holds wordCount() words. Post: `alive` is the AND of its
// entry value and the rows of the values read; no slot was read twice.
void CompiledRules::detect(ISettings& settings, Word* alive) const {
  std::array<Word, kStackRowWords> stackRow;
  std::vector<Word> wideRow;  // taken only for wide rebuilt rows
  for (std::size_t slot = 0; slot < probes_.size(); ++slot) {
    const Probe& probe = probes_[slot];
    if (!TestsAny(probe, alive)) {
      continue;
    }
    Word* scratch = stackRow.data();
    const std::int32_t cls = ReadClass(probe, settings);
    if (probe.groups > kStackRowWords && KeptRow(probe, cls) == nullptr) {
      wideRow.resize(mostGroups_);
      scratch = wideRow.data();
    }
    applyClass(slot, cls, alive, scratch);
  }
}

void CompiledRules::expandRow(std::size_t slot, std::int32_t cls,
                              Word* row) const {
  std::fill(row, row + wordCount_, ~Word{0});
  const Probe& probe = probes_[slot];
  const Word* kept = KeptRow(probe, cls);
  if (kept == nullptr) {
    if (!probe.contiguous) {
      apply(slot, cls, row);
      return;
    }
    rebuildRow(slot, cls, row + probe.firstWord);  // in place
    return;
  }
  AndRow(probe, kept, row);
}

void CompiledRules::rangeRow(std::size_t slot, std::int32_t lower,
                             std::int32_t upper, Word* row) const {
  std::fill(row, row + wordCount_, ~Word{0});
  const Slot& s = slots_[slot];
  // The range touches the intervals from its lower bound's to its upper
  // bound's; a predicate allows some value of it when it holds on one of them.
  const std::int32_t first = numberClass(slot, lower);
  const std::int32_t last = numberClass(slot, upper);
  for (const Test& test : s.tests) {
    bool holds = false;
    for (std::size_t r = test.firstRun; r < test.lastRun && !holds; ++r) {
      holds =
          lower <= upper && s.runs[r].first <= last && first <= s.runs[r].last;
    }
    if (!holds) {
      row[test.contradiction / kWordBits] &=
          ~(Word{1} << (test.contradiction % kWordBits));
    }
  }
}

std::vector<bool> CompiledRules::allowedSymbolClasses(std::size_t slot) const {
  const Slot& s = slots_[slot];
  if (!s.symbolic) {
    return {};
  }
  std::vector<bool> allowed(static_cast<std::size_t>(s.classCount), false);
  for (const Test& test : s.tests) {
    for (std::size_t r = test.firstRun; r < test.lastRun; ++r) {
      for (std::int32_t cls = s.runs[r].first; cls <= s.runs[r].last; ++cls) {
        allowed[static_cast<std::size_t>(cls)] = true;
      }
    }
  }
  return allowed;
}

}  // namespace kelv::iface::brel
