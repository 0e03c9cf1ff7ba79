/*
 * Compiles contradictions into bit masks, one bit per contradiction, so that judging a value takes
 * an AND over a few words. The constructor groups the predicates into slots, one per attribute
 * name and kind, and divides each slot's values into classes on which a predicate has a single
 * answer; buildRows() then stores one mask per class. For a query, findSlot() gives the slot,
 * readClass(), symbolClass() or numberClass() the class, and apply() clears the contradictions
 * that class rules out. The query methods only read the tables the constructor built.
 */
#include "iface/brel/reference_rules.h"

#include <algorithm>
#include <utility>

namespace kelv::iface::brel {
namespace {

using Range = ReferenceNumericPredicate::Range;

constexpr std::int32_t kUnknownSymbol = 2;  // symbolic slots only
constexpr std::int32_t kFirstSymbol = 3;
constexpr std::int32_t kFirstInterval = 2;  // numeric slots only

// One predicate of a valid contradiction, before its slot is compiled.
struct Draft {
  std::size_t contradiction;
  const ReferenceSymbolicPredicate* symbolic;
  const ReferenceNumericPredicate* numeric;
};

// Both ranges are closed, so [1, 5] and [5, 9] meet at 5. A reversed range meets nothing: [7, 3]
// against [0, 10] compares 7 with 3.
bool Intersects(const Range& range, std::int64_t lower, std::int64_t upper) {
  return std::max<std::int64_t>(range.lower, lower) <=
         std::min<std::int64_t>(range.upper, upper);
}

}  // namespace

CompiledRules::CompiledRules(
    const std::vector<std::shared_ptr<ReferenceAttribute>>& attributes,
    std::vector<ContradictionSource> contradictions) {
  std::unordered_map<std::string, const ReferenceAttribute*> declared;
  for (const auto& attribute : attributes) {
    declared.emplace(attribute->name(), attribute.get());
  }

  wordCount_ = (contradictions.size() + kWordBits - 1) / kWordBits;
  // An invalid contradiction keeps its zero bit here but still takes an index, so bit numbers and
  // positions in contradictions_ agree.
  base_.assign(wordCount_, 0);
  contradictions_.reserve(contradictions.size());
  std::vector<std::vector<Draft>> drafts;  // parallel to slots_

  for (std::size_t index = 0; index < contradictions.size(); ++index) {
    ContradictionSource& source = contradictions[index];
    Contradiction compiled{source.type, std::move(source.label),
                           std::move(source.description), {}};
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
    // Slots are touched only once every predicate has passed, so a contradiction that fails at its
    // last predicate leaves no test behind.
    if (valid) {
      base_[index / kWordBits] |= Word{1} << (index % kWordBits);
      for (std::size_t i = 0; i < symbolic.size(); ++i) {
        const bool isSymbolic = symbolic[i] != nullptr;
        const std::string& name = isSymbolic
                                      ? symbolic[i]->getAttributeName()
                                      : numeric[i]->getAttributeName();
        auto& byName = isSymbolic ? symbolicSlots_ : numericSlots_;
        // The index is taken before slots_ grows, so a new name gets the position of the slot
        // appended just below.
        auto [found, added] = byName.emplace(name, slots_.size());
        if (added) {
          slots_.emplace_back();
          slots_.back().name = name;
          slots_.back().symbolic = isSymbolic;
          drafts.emplace_back();
        }
        // The raw pointers stay good after the moves below: the shared pointers change hands, the
        // predicates do not change address.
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

  for (std::size_t s = 0; s < slots_.size(); ++s) {
    Slot& slot = slots_[s];
    const auto it = declared.find(slot.name);
    const ReferenceAttribute* attribute =
        it == declared.end() ? nullptr : it->second;
    std::vector<std::vector<bool>> holds;  // [test][class]
    holds.reserve(drafts[s].size());

    if (slot.symbolic) {
      // A name declared with the other kind counts as unknown here, just like one not declared at
      // all.
      const bool known = attribute != nullptr && attribute->symbolic();
      std::vector<bool> enabled;  // by class
      // Numbers texts in order of first sight: "A" gets 3, "B" gets 4, and "A" again returns 3.
      // `enabled` grows with the classes, so cls - kFirstSymbol always indexes it.
      auto classOf = [&](const std::string& text) {
        auto [entry, added] = slot.symbolClasses.emplace(
            text, kFirstSymbol + static_cast<std::int32_t>(enabled.size()));
        if (added) enabled.push_back(false);
        return entry->second;
      };
      if (known) {
        for (const auto& symbol : attribute->symbols()) {
          const std::int32_t cls = classOf(symbol.text);
          if (symbol.enabled) enabled[cls - kFirstSymbol] = true;
        }
      }
      for (const Draft& draft : drafts[s]) {
        for (const auto& text : draft.symbolic->symbols()) classOf(text);
      }
      slot.classCount = kFirstSymbol + static_cast<std::int32_t>(enabled.size());
      for (const Draft& draft : drafts[s]) {
        std::vector<bool>& row = holds.emplace_back(slot.classCount, false);
        // An open attribute meets the predicate when at least one listed symbol is enabled. For an
        // unknown attribute any listed symbol will do, and an empty list is never met.
        bool open = !known && !draft.symbolic->symbols().empty();
        for (const auto& text : draft.symbolic->symbols()) {
          const std::int32_t cls = slot.symbolClasses.find(text)->second;
          row[cls] = true;
          open = open || enabled[cls - kFirstSymbol];
        }
        row[kOpen] = open;
        slot.tests.push_back({draft.contradiction, 0, 0});
      }
    } else {
      const bool known = attribute != nullptr && attribute->numeric();
      for (const Draft& draft : drafts[s]) {
        const std::size_t first = slot.ranges.size();
        for (const Range& range : draft.numeric->ranges()) {
          if (range.lower > range.upper) continue;  // allows nothing
          slot.ranges.push_back(range);
          slot.intervalStarts.push_back(range.lower);
          // The sum needs 64 bits, since an upper bound of 2147483647 gives 2147483648. Ranges
          // [10, 20] and [15, 30] yield the starts 10, 15, 21 and 31.
          slot.intervalStarts.push_back(std::int64_t{range.upper} + 1);
        }
        slot.tests.push_back({draft.contradiction, first, slot.ranges.size()});
      }
      auto& starts = slot.intervalStarts;
      std::sort(starts.begin(), starts.end());
      starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
      // The extra class is the interval below the first start: four starts make five intervals
      // and, with the two special classes, a count of 7.
      slot.classCount =
          kFirstInterval + static_cast<std::int32_t>(starts.size()) + 1;
      for (const Test& test : slot.tests) {
        std::vector<bool>& row = holds.emplace_back(slot.classCount, false);
        bool open = false;
        for (std::size_t r = test.firstRange; r < test.lastRange; ++r) {
          const Range& range = slot.ranges[r];
          open = open || !known ||
                 Intersects(range, attribute->lowerBound(),
                            attribute->upperBound());
          // Each interval is tested at its first value; interval 0 (below
          // every start) at the value just under the first start.
          for (std::size_t i = 0; i <= starts.size(); ++i) {
            // One value speaks for its whole interval because no range begins or ends inside it.
            // This loop runs only for a stored range, so `starts` has a front.
            const std::int64_t value = i == 0 ? starts.front() - 1
                                              : starts[i - 1];
            if (range.lower <= value && value <= range.upper) {
              row[kFirstInterval + i] = true;
            }
          }
        }
        row[kOpen] = open;
      }
    }
    buildRows(slot, holds);
  }
}

CompiledRules::~CompiledRules() = default;

// Keeps only the words in which the slot has tests. With 64-bit words, contradictions 3 and 130
// give words 0 and 2, so each class takes two words in `rows`. Bits start as ones because a
// contradiction without a test here must pass unchanged; two tests of one contradiction must both
// hold to keep its bit.
void CompiledRules::buildRows(Slot& slot,
                              const std::vector<std::vector<bool>>& holds) {
  // Tests come in contradiction order, so their words come sorted.
  for (const Test& test : slot.tests) {
    const std::size_t word = test.contradiction / kWordBits;
    if (slot.words.empty() || slot.words.back() != word) {
      slot.words.push_back(word);
    }
  }
  const std::size_t groups = slot.words.size();
  slot.rows.assign(static_cast<std::size_t>(slot.classCount) * groups,
                   ~Word{0});
  // Moves forward only, as tests and words are both sorted, and it stops in time because every
  // test's word was listed above.
  std::size_t group = 0;
  for (std::size_t t = 0; t < slot.tests.size(); ++t) {
    const std::size_t c = slot.tests[t].contradiction;
    while (slot.words[group] != c / kWordBits) ++group;
    const Word bit = Word{1} << (c % kWordBits);
    for (std::int32_t cls = 0; cls < slot.classCount; ++cls) {
      if (!holds[t][static_cast<std::size_t>(cls)]) {
        slot.rows[static_cast<std::size_t>(cls) * groups + group] &= ~bit;
      }
    }
  }
}

// Returns false and leaves `slot` untouched when no valid contradiction tests this name with this
// kind.
bool CompiledRules::findSlot(const std::string& name, bool symbolic,
                             std::size_t& slot) const {
  const auto& byName = symbolic ? symbolicSlots_ : numericSlots_;
  const auto it = byName.find(name);
  if (it == byName.end()) return false;
  slot = it->second;
  return true;
}

// State 1 means a value was given and 2 that it is open. No test holds for kAbsent, so a missing
// value rules out every contradiction tested in the slot.
std::int32_t CompiledRules::readClass(std::size_t slot,
                                      ISettings& settings) const {
  const Slot& s = slots_[slot];
  if (s.symbolic) {
    const std::string* symbol = nullptr;
    switch (settings.getSymbolicValue(s.name, symbol)) {
      case 1:
        return symbolClass(slot, symbol);
      case 2:
        return kOpen;
      default:  // 0, and any state the settings should not answer
        return kAbsent;
    }
  }
  std::int32_t value = 0;
  switch (settings.getNumericValue(s.name, value)) {
    case 1:
      return numberClass(slot, value);
    case 2:
      return kOpen;
    default:
      return kAbsent;
  }
}

// A text neither declared nor named by a predicate shares one class, as does a null pointer; no
// test holds for it.
std::int32_t CompiledRules::symbolClass(std::size_t slot,
                                        const std::string* symbol) const {
  if (symbol == nullptr) return kUnknownSymbol;
  const auto& classes = slots_[slot].symbolClasses;
  const auto it = classes.find(*symbol);
  return it == classes.end() ? kUnknownSymbol : it->second;
}

// Counts the starts not above `value`. With starts 10, 15, 21 and 31, 17 passes two and gives
// class 4, while 9 passes none and gives class 2.
std::int32_t CompiledRules::numberClass(std::size_t slot,
                                        std::int32_t value) const {
  const auto& starts = slots_[slot].intervalStarts;
  const auto after = std::upper_bound(starts.begin(), starts.end(),
                                      std::int64_t{value});
  return kFirstInterval + static_cast<std::int32_t>(after - starts.begin());
}

// Only clears bits, so slots may be applied in any order. `cls` must be below the slot's
// classCount, and `alive` must span wordCount_ words.
void CompiledRules::apply(std::size_t slot, std::int32_t cls,
                          Word* alive) const {
  const Slot& s = slots_[slot];
  const std::size_t groups = s.words.size();
  const Word* row = s.rows.data() + static_cast<std::size_t>(cls) * groups;
  for (std::size_t g = 0; g < groups; ++g) alive[s.words[g]] &= row[g];
}

// Widens a compact row to wordCount_ words. Bits of invalid contradictions and those past the last
// one stay set, so the result only makes sense ANDed with a mask that has them clear.
void CompiledRules::expandRow(std::size_t slot, std::int32_t cls,
                              Word* row) const {
  std::fill(row, row + wordCount_, ~Word{0});
  apply(slot, cls, row);
}

// For numeric slots: a test holds when some value of [lower, upper] lies in one of its ranges. It
// reads the ranges, not the class rows, because the span may cross several intervals. A reversed
// span fails every test.
void CompiledRules::rangeRow(std::size_t slot, std::int32_t lower,
                             std::int32_t upper, Word* row) const {
  std::fill(row, row + wordCount_, ~Word{0});
  const Slot& s = slots_[slot];
  for (const Test& test : s.tests) {
    bool holds = false;
    for (std::size_t r = test.firstRange; r < test.lastRange && !holds; ++r) {
      holds = lower <= upper && Intersects(s.ranges[r], lower, upper);
    }
    if (!holds) {
      row[test.contradiction / kWordBits] &=
          ~(Word{1} << (test.contradiction % kWordBits));
    }
  }
}

}  // namespace kelv::iface::brel
