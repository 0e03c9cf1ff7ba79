#include "iface/brel/reference/search_state.h"

#include <algorithm>
#include <utility>

namespace kelv::iface::brel {
namespace {

// A contradiction that can never hold: its count never falls to 0.
constexpr std::uint32_t kNever = 1U << 30;

}  // namespace

void SearchState::Memory::clear() {
  activeOfSlot.clear();
  keepClass.clear();
  keepRows.clear();
  fixed.clear();
  holding.clear();
  fail.clear();
  keepStart.clear();
  keepZeros.clear();
  choice.clear();
  bestChoice.clear();
  forbidden.clear();
  excluded.clear();
  avail.clear();
}

SearchState::SearchState(const CompiledRules& rules,
                         std::shared_ptr<const PreparedDefaults> prepared,
                         Memory& memory)
    : rules_(rules),
      prepared_(*prepared),
      anchor_(std::make_shared<Anchor>(Anchor{std::move(prepared)})),
      m_(memory) {}

// The rows of the slots no variable changes are applied once, into `fixed`;
// a contradiction such a slot's value fails can never hold. The kept values'
// rows are expanded once per variable, so that a node only ANDs them.
void SearchState::start(ISettings* settings) {
  const std::size_t words = rules_.wordCount();
  const std::size_t variables = actives();
  m_.activeOfSlot.assign(rules_.slotCount(), kNone);
  for (std::size_t a = 0; a < variables; ++a) {
    m_.activeOfSlot[prepared_.active[a]->slot] = a;
  }
  m_.fixed.assign(rules_.base(), rules_.base() + words);
  m_.keepClass.assign(variables, CompiledRules::kAbsent);
  for (std::size_t slot = 0; slot < rules_.slotCount(); ++slot) {
    const std::int32_t cls = settings != nullptr
                                 ? rules_.readClass(slot, *settings)
                                 : CompiledRules::kAbsent;
    if (m_.activeOfSlot[slot] == kNone) {
      rules_.apply(slot, cls, m_.fixed.data());
    } else {
      m_.keepClass[m_.activeOfSlot[slot]] = cls;
    }
  }
  // The contradictions that hold: those the other slots leave alive and
  // every kept value lets through.
  m_.keepRows.resize(variables * words);
  m_.holding.assign(m_.fixed.begin(), m_.fixed.end());
  for (std::size_t a = 0; a < variables; ++a) {
    Word* row = m_.keepRows.data() + a * words;
    rules_.expandRow(prepared_.active[a]->slot, m_.keepClass[a], row);
    for (std::size_t w = 0; w < words; ++w) {
      m_.holding[w] &= row[w];
    }
  }
  counted_ = false;
  uncounted_ = 0;

  const std::size_t candidates = prepared_.candidateCount();
  m_.choice.assign(variables, -1);
  m_.bestChoice.assign(variables, -1);
  m_.forbidden.assign(candidates, 0);
  m_.excluded.assign(candidates, 0);
  recountAvail();
  found_ = false;
  bestCost_ = 0;
}

void SearchState::recountAvail() {
  m_.avail.assign(prepared_.classCount(), 0);
  for (std::size_t g = 0; g < prepared_.candidateCount(); ++g) {
    if (m_.excluded[g] == 0) {
      ++m_.avail[classOf(g)];
    }
  }
}

void SearchState::includeAll() {
  std::fill(m_.excluded.begin(), m_.excluded.end(), 0);
  recountAvail();
}

// Per contradiction the other slots leave alive, the rows of the current
// choices that fail it; from then on assign() and unassign() keep the
// holding ones up to date by what a class breaks.
void SearchState::count() {
  if (counted_) {
    return;
  }
  const std::size_t words = rules_.wordCount();
  m_.fail.assign(rules_.contradictionCount(), kNever);
  const Word* alive = m_.fixed.data();
  CompiledRules::ForEachBit(alive, words,
                            [&](std::size_t c) { m_.fail[c] = 0; });
  m_.keepStart.assign(1, 0);
  m_.keepZeros.clear();
  for (std::size_t a = 0; a < actives(); ++a) {
    const Word* row = m_.keepRows.data() + a * words;
    CompiledRules::ForEachFailed(alive, row, words, [&](std::size_t c) {
      m_.keepZeros.push_back(static_cast<std::uint32_t>(c));
    });
    m_.keepStart.push_back(static_cast<std::uint32_t>(m_.keepZeros.size()));
  }
  for (std::size_t a = 0; a < actives(); ++a) {
    if (!assigned(a)) {
      for (const std::uint32_t c : keptBreaks(a)) {
        ++m_.fail[c];
      }
      continue;
    }
    const PreparedVariable& v = *prepared_.active[a];
    const std::uint32_t cls = v.classOf[static_cast<std::size_t>(m_.choice[a])];
    for (std::uint32_t b = v.breakStart[cls]; b < v.breakStart[cls + 1]; ++b) {
      ++m_.fail[v.breaks[b]];
    }
  }
  findHolding();  // as the counts have it
  counted_ = true;
}

// From the rows: the kept values' of unassigned variables, and for assigned
// ones all but what their class breaks.
void SearchState::findHolding() {
  const std::size_t words = rules_.wordCount();
  m_.holding.assign(m_.fixed.begin(), m_.fixed.end());
  for (std::size_t a = 0; a < actives(); ++a) {
    if (!assigned(a)) {
      const Word* row = m_.keepRows.data() + a * words;
      for (std::size_t w = 0; w < words; ++w) {
        m_.holding[w] &= row[w];
      }
      continue;
    }
    const PreparedVariable& v = *prepared_.active[a];
    const std::uint32_t cls = v.classOf[static_cast<std::size_t>(m_.choice[a])];
    for (std::uint32_t b = v.breakStart[cls]; b < v.breakStart[cls + 1]; ++b) {
      setHolding(v.breaks[b], false);
    }
  }
}

void SearchState::keepBest(std::int64_t cost) {
  found_ = true;
  bestCost_ = cost;
  m_.bestChoice = m_.choice;
}

}  // namespace kelv::iface::brel
