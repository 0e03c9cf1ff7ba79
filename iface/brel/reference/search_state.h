// The state of a resolution's search at its current node: the choices, the
// contradictions that hold, the candidates that may still be tried, and the
// best solution found. The plain search (search.cpp) moves it from node to
// node; the strong search (strong_search.h) reads it and blocks candidates.
// Internal to the reference catalog. Index letters as in preparation.h.

#ifndef KELV_IFACE_BREL_REFERENCE_SEARCH_STATE_H_
#define KELV_IFACE_BREL_REFERENCE_SEARCH_STATE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "iface/base/export.h"
#include "iface/brel/callbacks.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/preparation.h"
#include "iface/brel/reference/rules.h"

namespace kelv::iface::brel {

// Per contradiction, the state counts the rows of the current choices that
// fail it (a kept value's row for an unassigned variable, the chosen class's
// for an assigned one); one holds when none does. Until a search has taken
// kNodesUncounted nodes it keeps no counts and finds what holds from the
// rows at each node, so that a search of a few nodes pays nothing for them.
// Thread-compatible: one search's.
class KELV_BREL_ENGINE_INTERNAL SearchState {
 public:
  using Word = CompiledRules::Word;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static constexpr std::int64_t kNodesUncounted = 32;

  // The working memory, leased per thread so that its capacity is reused.
  struct Memory {
    std::vector<std::size_t> activeOfSlot;  // kNone: no variable changes it
    std::vector<std::int32_t> keepClass;    // per a: its settings' class
    std::vector<Word> keepRows;             // per a: its kept value's row
    std::vector<Word> fixed;    // alive beside the slots no variable changes
    std::vector<Word> holding;  // bits of the holding contradictions
    std::vector<std::uint32_t> fail;       // per c: failing rows
    std::vector<std::uint32_t> keepStart;  // per a, into keepZeros; +1
    std::vector<std::uint32_t> keepZeros;  // what a's kept value breaks
    std::vector<std::int32_t> choice;      // per a: m, or -1 to keep
    std::vector<std::int32_t> bestChoice;
    std::vector<std::uint32_t> forbidden;  // per g: blocks below the node
    std::vector<std::uint8_t> excluded;    // per g, for the whole pass
    std::vector<std::int32_t> avail;       // per k: candidates to try

    void clear();
  };

  // `prepared` is kept alive as long as any predicate handle() gives out.
  // `rules` and `memory` must outlive the state.
  SearchState(const CompiledRules& rules,
              std::shared_ptr<const PreparedDefaults> prepared, Memory& memory);

  // The root: reads `settings` (each slot once; null: no attribute has a
  // value), finds what holds with every variable keeping its value, and
  // clears the choices, the blocks, the exclusions and the best solution.
  void start(ISettings* settings);

  const PreparedDefaults& prepared() const { return prepared_; }
  const Memory& memory() const { return m_; }  // for the strong search
  std::size_t actives() const { return prepared_.active.size(); }
  std::size_t global(std::size_t a, std::size_t m) const {
    return prepared_.firstCandidate[a] + m;
  }
  std::size_t local(std::size_t g) const {
    return g - prepared_.firstCandidate[prepared_.owner[g]];
  }
  std::size_t classIndex(std::size_t a, std::size_t cls) const {
    return prepared_.firstClass[a] + cls;
  }
  std::size_t classOf(std::size_t g) const {
    const std::size_t a = prepared_.owner[g];
    return prepared_.firstClass[a] +
           prepared_.active[a]->classOf[g - prepared_.firstCandidate[a]];
  }
  // Candidate `m` of `a` as a predicate for the resolve set; it keeps the
  // prepared defaults alive.
  std::shared_ptr<IPredicate> handle(std::size_t a, std::size_t m) const {
    return {anchor_, prepared_.active[a]->candidates[m].get()};
  }

  // What holds at a node of `depth`, brought up to date: the counts start
  // after kNodesUncounted nodes; before, what holds is found from the rows.
  void atNode(std::size_t depth) {
    if (!counted_ && ++uncounted_ > kNodesUncounted) {
      count();
    } else if (!counted_ && depth > 0) {
      findHolding();
    }
  }
  // Starts the counts now, when they have not started.
  void count();
  bool solved() const {  // nothing holds
    return std::all_of(m_.holding.begin(), m_.holding.end(),
                       [](Word w) { return w == 0; });
  }
  const std::vector<Word>& holding() const { return m_.holding; }
  // Pre: counted. The contradictions `a`'s kept value breaks, ascending.
  std::span<const std::uint32_t> keptBreaks(std::size_t a) const {
    return {m_.keepZeros.data() + m_.keepStart[a],
            m_.keepZeros.data() + m_.keepStart[a + 1]};
  }

  bool assigned(std::size_t a) const { return m_.choice[a] >= 0; }
  void setChoice(std::size_t a, std::int32_t m) { m_.choice[a] = m; }
  // The counts follow `a` taking candidate `m` (chosen with setChoice()),
  // and giving it up again: what its class breaks gains a failing row, what
  // its kept value broke loses one. Without the counts, the next node finds
  // what holds from the rows.
  void assign(std::size_t a, std::size_t m) {
    if (!counted_) {
      return;
    }
    const PreparedVariable& v = *prepared_.active[a];
    const std::uint32_t cls = v.classOf[m];
    for (std::uint32_t b = v.breakStart[cls]; b < v.breakStart[cls + 1]; ++b) {
      const std::uint32_t c = v.breaks[b];
      if (m_.fail[c]++ == 0) {
        setHolding(c, false);
      }
    }
    for (const std::uint32_t c : keptBreaks(a)) {
      if (--m_.fail[c] == 0) {
        setHolding(c, true);
      }
    }
  }
  void unassign(std::size_t a, std::size_t m) {
    if (!counted_) {
      return;
    }
    const PreparedVariable& v = *prepared_.active[a];
    const std::uint32_t cls = v.classOf[m];
    for (const std::uint32_t c : keptBreaks(a)) {
      if (m_.fail[c]++ == 0) {
        setHolding(c, false);
      }
    }
    for (std::uint32_t b = v.breakStart[cls]; b < v.breakStart[cls + 1]; ++b) {
      const std::uint32_t c = v.breaks[b];
      if (--m_.fail[c] == 0) {
        setHolding(c, true);
      }
    }
  }

  // Candidate `g` is not tried below the current node (or again), until as
  // many unblock() calls.
  void block(std::size_t g) {
    if (m_.forbidden[g]++ == 0 && m_.excluded[g] == 0) {
      --m_.avail[classOf(g)];
    }
  }
  void unblock(std::size_t g) {
    if (--m_.forbidden[g] == 0 && m_.excluded[g] == 0) {
      ++m_.avail[classOf(g)];
    }
  }
  // Candidate `g` is left out of the whole pass, or taken back; then
  // recountAvail().
  void exclude(std::size_t g, bool out) { m_.excluded[g] = out ? 1 : 0; }
  void includeAll();
  // Per class, the candidates not excluded; pre: none is blocked.
  void recountAvail();
  bool mayTry(std::size_t g) const {
    return m_.excluded[g] == 0 && m_.forbidden[g] == 0;
  }
  // Candidates of class `k` that may be tried.
  std::int32_t avail(std::size_t k) const { return m_.avail[k]; }
  // The candidates that may be tried and break `c`, counted up to `enough`.
  std::size_t countBreakers(std::size_t c, std::size_t enough) const {
    std::size_t count = 0;
    for (std::uint32_t b = prepared_.breakerStart[c];
         b < prepared_.breakerStart[c + 1] && count < enough; ++b) {
      const PreparedDefaults::Breaker breaker = prepared_.breakers[b];
      if (assigned(breaker.active)) {
        continue;
      }
      count += static_cast<std::size_t>(
          m_.avail[classIndex(breaker.active, breaker.cls)]);
    }
    return count;
  }

  // Whether a solution extending the current choices at `cost` could beat
  // the best one: lower cost, or equal cost and choices that come first.
  // Choices only grow below a node (keeping, -1, comes before any
  // candidate) and so does the cost, so a node that cannot beat it has no
  // descendant that can.
  bool mayImprove(std::int64_t cost) const {
    if (!found_ || cost < bestCost_) {
      return true;
    }
    return cost == bestCost_ && m_.choice < m_.bestChoice;
  }
  // The current choices are the best solution, at `cost`.
  void keepBest(std::int64_t cost);
  bool found() const { return found_; }
  std::int64_t bestCost() const { return bestCost_; }
  // Pre: found(). `a`'s candidate in the best solution, or -1.
  std::int32_t bestChoice(std::size_t a) const { return m_.bestChoice[a]; }

 private:
  // Keeps the prepared defaults alive as long as any predicate handed out
  // from them: the resolve set may hold one after the call (the module
  // keeps its media predicates). One per search, so that the reference
  // counts of the handed-out predicates are this thread's own.
  struct Anchor {
    std::shared_ptr<const PreparedDefaults> prepared;
  };

  void setHolding(std::size_t c, bool on) {
    const Word bit = Word{1} << (c % CompiledRules::kWordBits);
    if (on) {
      m_.holding[c / CompiledRules::kWordBits] |= bit;
    } else {
      m_.holding[c / CompiledRules::kWordBits] &= ~bit;
    }
  }
  void findHolding();

  const CompiledRules& rules_;
  const PreparedDefaults& prepared_;
  const std::shared_ptr<const Anchor> anchor_;
  Memory& m_;
  bool counted_ = false;        // fail counts kept
  std::int64_t uncounted_ = 0;  // nodes taken before
  bool found_ = false;
  std::int64_t bestCost_ = 0;
};

}  // namespace kelv::iface::brel

#endif  // KELV_IFACE_BREL_REFERENCE_SEARCH_STATE_H_
