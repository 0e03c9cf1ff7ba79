// The compiled rules of the reference catalog: what a commit turns the
// builder's content into, and what detectors and resolvers evaluate.
// Internal to the reference catalog.

#ifndef KELV_IFACE_BREL_REFERENCE_RULES_H_
#define KELV_IFACE_BREL_REFERENCE_RULES_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "iface/base/export.h"
#include "iface/base/text_digest.h"
#include "iface/brel/callbacks.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/content.h"

namespace kelv::iface::brel {

// A contradiction as a builder collected it.
struct ContradictionSource {
  std::int32_t type = 0;
  std::string label;
  std::string description;
  std::vector<std::shared_ptr<IPredicate>> predicates;
};

// Every (attribute name, kind) that a predicate tests is a slot, read at most
// once per check. A slot's value falls into one of a few classes: absent, open
// (queried), and then, for a symbolic slot, an unknown symbol or one dense id
// per symbol of the attribute and of its predicates; for a numeric slot, one
// class per elementary interval between the predicates' sorted range bounds.
// Each predicate becomes the runs of classes for which it holds. Every class
// has a row with one bit per contradiction: cleared where a predicate of that
// contradiction on this slot fails for the class, set everywhere else, and
// kept only for the 64-bit words that hold a contradiction testing the slot
// (and the words between them, when that at most doubles the words). A
// contradiction holds when its bit survives the AND of every slot's row, so a
// read costs one search for the class (a hash probe, or a binary search over
// the bounds) and one AND per word, whatever the number of rules.
//
// A slot whose rows would take more than kMostRowWords words (a numeric
// attribute with thousands of distinct bounds over thousands of rules) keeps
// the row of every stride-th value class and, per class, the words in which
// its row differs from the row of the class before it; neighbouring classes
// differ only in the contradictions whose ranges begin or end between them, so
// memory stays near kMostRowWords plus the rules, and a read rebuilds its row
// from at most stride - 1 of those differences.
//
// Semantics: a predicate holds for a set value when it allows it; never for
// an absent value; for an open value when it allows some value the attribute
// can take (an enabled symbol, a number within the bounds; any value when the
// catalog declares no attribute of that name and kind). A contradiction
// without predicates, or with a predicate of neither kind, never holds.
//
// Thread safety: immutable after construction, thread-safe.
class KELV_BREL_ENGINE_INTERNAL CompiledRules {
 public:
  using Word = std::uint64_t;
  static constexpr std::size_t kWordBits = 64;
  // Calls `visit(c)` for each bit c set in the `words` words of `row` (bit
  // c % kWordBits of word c / kWordBits), in ascending order. A `visit` that
  // returns bool stops the walk by returning false; returns false when it
  // was stopped so.
  template <typename Visit>
  static bool ForEachBit(const Word* row, std::size_t words, Visit visit);
  // The same for each contradiction set in `alive` that `row` fails (its
  // bit cleared there).
  template <typename Visit>
  static bool ForEachFailed(const Word* alive, const Word* row,
                            std::size_t words, Visit visit);
  static constexpr std::int32_t kAbsent = 0;  // classes every slot has
  static constexpr std::int32_t kOpen = 1;
  // The most words of rows a slot keeps whole; beyond, see the class comment.
  static constexpr std::size_t kMostRowWords = std::size_t{1} << 16;

  struct Contradiction {
    std::int32_t type = 0;
    std::string label;
    std::string description;
    std::vector<std::shared_ptr<IPredicate>> predicates;  // frozen, in order
  };

  // Compiles `contradictions` over `attributes` (frozen, declaration order),
  // keeping the contradictions in configuration order.
  CompiledRules(
      const std::vector<std::shared_ptr<ReferenceAttribute>>& attributes,
      std::vector<ContradictionSource> contradictions);
  ~CompiledRules();
  CompiledRules(const CompiledRules&) = delete;
  CompiledRules& operator=(const CompiledRules&) = delete;

  std::size_t contradictionCount() const { return contradictions_.size(); }
  const Contradiction& contradiction(std::size_t index) const {
    return contradictions_[index];
  }
  // Words of a row of contradiction bits; bit c % 64 of word c / 64.
  std::size_t wordCount() const { return wordCount_; }
  // The contradictions that can hold at all; wordCount() words.
  const Word* base() const { return base_.data(); }

  std::size_t slotCount() const { return slots_.size(); }
  // Finds the slot of that name and kind; false when no predicate tests it.
  bool findSlot(const std::string& name, bool symbolic,
                std::size_t& slot) const;

  // A check's pass over the slots: `alive` &= the row of each slot's value,
  // reading each slot at most once and none that no contradiction set in
  // `alive` tests any more. `alive` has wordCount() words.
  void detect(ISettings& settings, Word* alive) const;
  // Reads `slot` through `settings` (one call) and returns its class.
  std::int32_t readClass(std::size_t slot, ISettings& settings) const;
  // The class of a set value; `symbol` may be null (an unknown symbol).
  std::int32_t symbolClass(std::size_t slot, const std::string* symbol) const;
  // The same, trying the class `hint` first: a caller that walks symbols in
  // the order of the attribute's declaration (or its reverse) passes the
  // class next to the last one found, and reads the declared symbols in
  // order instead of hashing into a table that a long tray list makes
  // larger than a cache.
  std::int32_t symbolClass(std::size_t slot, const std::string& symbol,
                           std::int32_t hint) const;
  std::int32_t numberClass(std::size_t slot, std::int32_t value) const;

  // `alive` &= the row of `cls`; `alive` has wordCount() words.
  void apply(std::size_t slot, std::int32_t cls, Word* alive) const;
  // `row` := the row of `cls`, all wordCount() words.
  void expandRow(std::size_t slot, std::int32_t cls, Word* row) const;
  // `row` := the row of a numeric value left open within [lower, upper]: a
  // predicate holds when it allows some value of the range (none when the
  // range is empty).
  void rangeRow(std::size_t slot, std::int32_t lower, std::int32_t upper,
                Word* row) const;

  // Added for the resolver's preparation; nothing above depends on it.
  //
  // For a symbolic `slot`: per class, whether some predicate on the slot
  // allows a set value of that class. A class no predicate allows has the
  // row of an unknown symbol (symbolClass(slot, nullptr)), so a resolver
  // with many candidates expands only the rows of the allowed ones. Linear
  // in the slot's classes and the symbols its predicates list; empty for a
  // numeric slot.
  std::vector<bool> allowedSymbolClasses(std::size_t slot) const;

 private:
  // A symbol's class by open addressing on a digest of the symbol's length
  // and end bytes, which for a symbol of at most 16 bytes is the symbol
  // itself: a check looks up one symbol per symbolic slot, and a lookup then
  // reads one entry and compares no text.
  class SymbolIndex {
   public:
    // `classes` numbers its symbols densely from some first class on.
    void build(const std::unordered_map<std::string, std::int32_t>& classes);
    // The class of `symbol`, or `missing`.
    std::int32_t find(const std::string& symbol, std::int32_t missing) const;
    // The same, but `hint` is tried before the table.
    std::int32_t find(const std::string& symbol, std::int32_t missing,
                      std::int32_t hint) const;

   private:
    using Digest = base::TextDigest;
    struct Entry {
      Digest digest;
      std::int32_t cls = -1;  // -1: a free entry
    };
    static constexpr std::uint64_t kSeed = 1;  // of the symbols' hashes
    // Whether `cls` is the class of `symbol`, whose digest is `digest`.
    bool IsClassOf(std::int32_t cls, const Digest& digest,
                   const std::string& symbol) const;
    std::vector<Entry> entries_;
    std::vector<Digest> digests_;    // per class, from first_ on
    std::vector<std::string> keys_;  // per class; compared only when long
    std::int32_t first_ = 0;
    std::uint64_t mask_ = 0;
  };

  // One predicate on a slot: the runs of classes for which it holds.
  struct Test {
    std::size_t contradiction;
    bool open;  // holds for an open value
    std::size_t firstRun;
    std::size_t lastRun;
  };
  struct Run {
    std::int32_t first;
    std::int32_t last;
  };
  // Where the row of a class differs from the row of the class before it:
  // the bits to flip in one of the slot's words.
  struct Delta {
    std::uint32_t group;  // index into the slot's words
    Word flip;
  };
  struct Slot {
    std::string name;
    bool symbolic = false;
    std::int32_t classCount = 0;
    SymbolIndex symbols;
    std::vector<std::int64_t> intervalStarts;  // sorted; numeric only
    std::vector<Test> tests;
    std::vector<Run> runs;
    std::vector<std::size_t> words;  // words with a testing contradiction
    bool contiguous = false;         // words are one run (ANDs vectorise)
    // Value classes (from kFirstValue on) per kept row; 1 keeps every row.
    std::uint32_t stride = 1;
    // Per word, the contradictions testing the slot; then the kept rows of
    // words.size() words each: absent, open, then every stride-th value
    // class.
    std::vector<Word> bits;
    // With a stride above 1: the deltas of class c are
    // deltas[deltaStart[c]] up to deltas[deltaStart[c + 1]].
    std::vector<std::uint32_t> deltaStart;
    std::vector<Delta> deltas;
  };
  // What a check touches of a slot, but for the words it points at, in one
  // cache line; built once the slots are compiled, and pointing into them.
  struct alignas(64) Probe {
    const std::string* name;
    const SymbolIndex* symbols;  // symbolic slots
    const std::int64_t* starts;  // numeric slots: the interval starts
    const std::size_t* words;
    const Word* bits;  // the slot's
    std::uint32_t startCount;
    std::uint32_t groups;     // words per row
    std::uint32_t firstWord;  // the first of `words`
    std::uint32_t stride;     // the slot's
    bool symbolic;
    bool contiguous;
  };

  // The walk of ForEachBit() over the words `wordAt(w)` gives.
  template <typename WordAt, typename Visit>
  static bool ForEachBitOf(std::size_t words, WordAt wordAt, Visit visit);

  struct Draft;      // a predicate on its slot, before the slot is compiled
  class RowBuilder;  // the steps of BuildRows()

  // The steps of construction, in order.
  std::vector<std::vector<Draft>> collect(
      std::vector<ContradictionSource> contradictions);
  void orderSlots(const std::unordered_map<std::string, std::size_t>& declared,
                  std::size_t declarations,
                  std::vector<std::vector<Draft>>& drafts);
  static void CompileSymbolic(Slot& slot, const ReferenceAttribute* attribute,
                              const std::vector<Draft>& drafts);
  static void CompileNumeric(Slot& slot, const ReferenceAttribute* attribute,
                             const std::vector<Draft>& drafts);
  static void BuildRows(Slot& slot);

  // The class of `value` among the intervals that begin at `starts`.
  static std::int32_t IntervalClass(const std::int64_t* starts,
                                    std::size_t count, std::int32_t value);
  // The row of `cls` among the slot's kept rows, or null when it is rebuilt
  // from deltas.
  static const Word* KeptRow(const Probe& probe, std::int32_t cls);
  // `row` (the slot's words.size() words) := the row of `cls`, rebuilt from
  // the kept row before it and the deltas in between.
  void rebuildRow(std::size_t slot, std::int32_t cls, Word* row) const;
  // Whether a contradiction set in `alive` tests the slot; when none does,
  // the slot's value cannot change what a check reports.
  static bool TestsAny(const Probe& probe, const Word* alive);
  static std::int32_t ReadClass(const Probe& probe, ISettings& settings);
  // `alive` &= `row`, a row of the slot's words.
  static void AndRow(const Probe& probe, const Word* row, Word* alive);
  // `alive` &= the row of `cls`; `scratch` holds the slot's words.size()
  // words when the row must be rebuilt.
  void applyClass(std::size_t slot, std::int32_t cls, Word* alive,
                  Word* scratch) const;

  std::vector<Contradiction> contradictions_;
  std::size_t wordCount_ = 0;
  std::vector<Word> base_;
  std::vector<Slot> slots_;     // never changed once compiled: probes_
  std::vector<Probe> probes_;   // per slot
  std::size_t mostGroups_ = 0;  // the widest rows a slot rebuilds
  std::unordered_map<std::string, std::size_t> symbolicSlots_;
  std::unordered_map<std::string, std::size_t> numericSlots_;
};

template <typename WordAt, typename Visit>
inline bool CompiledRules::ForEachBitOf(std::size_t words, WordAt wordAt,
                                        Visit visit) {
  for (std::size_t w = 0; w < words; ++w) {
    for (Word bits = wordAt(w); bits != 0; bits &= bits - 1) {
      const std::size_t c =
          w * kWordBits + static_cast<std::size_t>(std::countr_zero(bits));
      if constexpr (std::is_same_v<std::invoke_result_t<Visit&, std::size_t>,
                                   bool>) {
        if (!visit(c)) {
          return false;
        }
      } else {
        visit(c);
      }
    }
  }
  return true;
}

template <typename Visit>
inline bool CompiledRules::ForEachBit(const Word* row, std::size_t words,
                                      Visit visit) {
  return ForEachBitOf(
      words, [row](std::size_t w) { return row[w]; }, std::move(visit));
}

template <typename Visit>
inline bool CompiledRules::ForEachFailed(const Word* alive, const Word* row,
                                         std::size_t words, Visit visit) {
  return ForEachBitOf(
      words, [alive, row](std::size_t w) { return alive[w] & ~row[w]; },
      std::move(visit));
}

}  // namespace kelv::iface::brel

#endif  // KELV_IFACE_BREL_REFERENCE_RULES_H_
