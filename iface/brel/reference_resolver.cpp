#include "iface/brel/reference_resolver.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "iface/brel/reference_content.h"

namespace kelv::iface::brel {
namespace {

using Word = CompiledRules::Word;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// How many holding contradictions a node weighs to choose the one to branch
// on; it bounds the work per node.
constexpr std::size_t kMostWeighedContradictions = 64;

thread_local ResolveOutcome lastOutcome;

}  // namespace

ResolveOutcome LastResolveOutcome() { return lastOutcome; }

ReferenceResolver::~ReferenceResolver() = default;

// One resolve() call: the rows of every variable's value and candidates, and
// the depth-first branch and bound over them.
class BranchAndBoundResolver::Search {
 public:
  Search(const CompiledRules& rules, const std::vector<Variable>& variables,
         IResolveSet& resolveSet, std::int64_t budget)
      : rules_(rules),
        variables_(variables),
        resolveSet_(resolveSet),
        budget_(budget),
        words_(rules.wordCount()) {}

  // Reads the settings (each slot once; empty settings give no values) and
  // searches. Returns whether a solution was found.
  bool run(ISettings* settings) {
    prepare(settings);
    std::int32_t cost = 0;
    if (!resolveSet_.getWeight(cost)) return false;  // nothing is allowed
    explore(0, cost);
    return found_;
  }

  // Adds the predicates of the best solution, in the order of the defaults.
  void addChosen() {
    for (std::size_t a = 0; a < active_.size(); ++a) {
      if (bestChoice_[a] < 0) continue;
      const auto k = static_cast<std::size_t>(bestChoice_[a]);
      resolveSet_.addPredicate(active_[a].variable->candidates[k].predicate);
    }
  }

  std::int64_t nodes() const { return nodes_; }
  bool exhausted() const { return exhausted_; }

 private:
  // A variable the rules test.
  struct Active {
    const Variable* variable;
    std::size_t slot;
    std::size_t firstRow;  // of its candidates in candidateRows_
  };
  struct Branch {
    std::int32_t cost;
    std::size_t active;
    std::size_t candidate;
  };

  Word* currentRow(std::size_t a) { return &currentRows_[a * words_]; }
  Word* candidateRow(std::size_t a, std::size_t k) {
    return &candidateRows_[(active_[a].firstRow + k) * words_];
  }
  std::uint32_t& forbidden(std::size_t a, std::size_t k) {
    return forbidden_[active_[a].firstRow + k];
  }

  void prepare(ISettings* settings) {
    std::vector<std::size_t> activeOfSlot(rules_.slotCount(), kNone);
    std::size_t rows = 0;
    for (const Variable& variable : variables_) {
      std::size_t slot = 0;
      if (variable.candidates.empty() ||
          !rules_.findSlot(variable.name, variable.symbolic, slot) ||
          activeOfSlot[slot] != kNone) {
        continue;  // no rule tests it: changing it cannot help
      }
      activeOfSlot[slot] = active_.size();
      active_.push_back({&variable, slot, rows});
      rows += variable.candidates.size();
    }

    fixed_.assign(rules_.base(), rules_.base() + words_);
    currentRows_.assign(active_.size() * words_, 0);
    for (std::size_t slot = 0; slot < rules_.slotCount(); ++slot) {
      const std::int32_t cls = settings != nullptr
                                   ? rules_.readClass(slot, *settings)
                                   : CompiledRules::kAbsent;
      if (activeOfSlot[slot] == kNone) {
        rules_.apply(slot, cls, fixed_.data());
      } else {
        rules_.expandRow(slot, cls, currentRow(activeOfSlot[slot]));
      }
    }

    candidateRows_.assign(rows * words_, 0);
    for (std::size_t a = 0; a < active_.size(); ++a) {
      const Variable& variable = *active_[a].variable;
      const std::size_t slot = active_[a].slot;
      for (std::size_t k = 0; k < variable.candidates.size(); ++k) {
        const Candidate& candidate = variable.candidates[k];
        Word* row = candidateRow(a, k);
        if (variable.symbolic) {
          rules_.expandRow(slot, rules_.symbolClass(slot, &candidate.symbol),
                           row);
        } else if (candidate.lower == candidate.upper) {
          rules_.expandRow(slot, rules_.numberClass(slot, candidate.lower),
                           row);
        } else {
          rules_.rangeRow(slot, candidate.lower, candidate.upper, row);
        }
      }
    }

    choice_.assign(active_.size(), -1);
    forbidden_.assign(rows, 0);
    alive_.assign(words_, 0);
    branches_.resize(active_.size() + 1);
    for (auto& level : branches_) level.reserve(rows);
  }

  // The contradiction to branch on under the current choices, or kNone when
  // none holds: of the first kMostWeighedContradictions that hold, the one
  // the fewest candidates can break (the first of those in configuration
  // order), so that a node no candidate can save ends at once.
  std::size_t pickHolding() {
    std::copy(fixed_.begin(), fixed_.end(), alive_.begin());
    for (std::size_t a = 0; a < active_.size(); ++a) {
      const Word* row =
          choice_[a] < 0
              ? currentRow(a)
              : candidateRow(a, static_cast<std::size_t>(choice_[a]));
      for (std::size_t w = 0; w < words_; ++w) alive_[w] &= row[w];
    }
    std::size_t picked = kNone;
    std::size_t fewest = kNone;
    std::size_t weighed = 0;
    for (std::size_t w = 0; w < words_; ++w) {
      for (Word word = alive_[w]; word != 0; word &= word - 1) {
        const std::size_t c = w * CompiledRules::kWordBits +
                              static_cast<std::size_t>(std::countr_zero(word));
        const std::size_t breakers = countBreakers(c, fewest);
        if (breakers < fewest) {
          picked = c;
          fewest = breakers;
        }
        if (fewest == 0 || ++weighed == kMostWeighedContradictions) {
          return picked;
        }
      }
    }
    return picked;
  }

  // The candidates that may be tried and make contradiction `c` fail,
  // counted up to `enough`.
  std::size_t countBreakers(std::size_t c, std::size_t enough) {
    const std::size_t word = c / CompiledRules::kWordBits;
    const Word bit = Word{1} << (c % CompiledRules::kWordBits);
    std::size_t count = 0;
    for (std::size_t a = 0; a < active_.size() && count < enough; ++a) {
      if (choice_[a] >= 0) continue;
      const std::size_t candidates = active_[a].variable->candidates.size();
      for (std::size_t k = 0; k < candidates; ++k) {
        if (forbidden(a, k) == 0 && (candidateRow(a, k)[word] & bit) == 0) {
          ++count;
        }
      }
    }
    return count;
  }

  // Whether a solution extending the current choices at `cost` could beat
  // the best one: lower cost, or equal cost and choices that come first.
  // Choices only grow below a node (keeping, -1, comes before any candidate)
  // and so does the cost, so a node that cannot beat it has no descendant
  // that can.
  bool mayImprove(std::int32_t cost) const {
    if (!found_ || cost < bestCost_) return true;
    return cost == bestCost_ && choice_ < bestChoice_;
  }

  // Branch and bound below the current choices, whose cost is `cost`.
  // Pre: the resolve set holds exactly the chosen candidates. Post: the same,
  // and the best solution is updated. A node picks a contradiction that holds
  // and branches over each unassigned variable's candidates that make it
  // fail, cheapest probe first. Once a branch is done its candidate
  // is forbidden in its later siblings' subtrees, so no solution is visited
  // twice and none is lost.
  void explore(std::size_t depth, std::int32_t cost) {
    if (nodes_ >= budget_) {
      exhausted_ = true;
      return;
    }
    ++nodes_;
    const std::size_t holding = pickHolding();
    if (holding == kNone) {
      if (mayImprove(cost)) {
        found_ = true;
        bestCost_ = cost;
        bestChoice_ = choice_;
      }
      return;
    }
    const std::size_t word = holding / CompiledRules::kWordBits;
    const Word bit = Word{1} << (holding % CompiledRules::kWordBits);

    std::vector<Branch>& branches = branches_[depth];
    branches.clear();
    for (std::size_t a = 0; a < active_.size(); ++a) {
      if (choice_[a] >= 0) continue;
      const Variable& variable = *active_[a].variable;
      for (std::size_t k = 0; k < variable.candidates.size(); ++k) {
        if (forbidden(a, k) != 0 || (candidateRow(a, k)[word] & bit) != 0) {
          continue;
        }
        const auto& predicate = variable.candidates[k].predicate;
        std::int32_t probed = 0;
        resolveSet_.addPredicate(predicate);
        const bool allowed = resolveSet_.getWeight(probed);
        resolveSet_.removePredicate(predicate);
        if (allowed) branches.push_back({probed, a, k});
      }
    }
    std::sort(branches.begin(), branches.end(),
              [](const Branch& x, const Branch& y) {
                if (x.cost != y.cost) return x.cost < y.cost;
                if (x.active != y.active) return x.active < y.active;
                return x.candidate < y.candidate;
              });

    std::size_t tried = 0;
    for (; tried < branches.size() && !exhausted_; ++tried) {
      const Branch& branch = branches[tried];
      if (found_ && branch.cost > bestCost_) break;  // sorted: so are the rest
      choice_[branch.active] = static_cast<std::int32_t>(branch.candidate);
      if (mayImprove(branch.cost)) {
        const auto& predicate = active_[branch.active]
                                    .variable->candidates[branch.candidate]
                                    .predicate;
        resolveSet_.addPredicate(predicate);
        explore(depth + 1, branch.cost);
        resolveSet_.removePredicate(predicate);
      }
      choice_[branch.active] = -1;
      ++forbidden(branch.active, branch.candidate);
    }
    for (std::size_t i = 0; i < tried; ++i) {
      --forbidden(branches[i].active, branches[i].candidate);
    }
  }

  const CompiledRules& rules_;
  const std::vector<Variable>& variables_;
  IResolveSet& resolveSet_;
  const std::int64_t budget_;
  const std::size_t words_;

  std::vector<Active> active_;
  std::vector<Word> fixed_;               // AND of the rows of non-variables
  std::vector<Word> currentRows_;         // per active variable, its own value
  std::vector<Word> candidateRows_;       // per candidate
  std::vector<std::int32_t> choice_;      // per active variable; -1 keeps
  std::vector<std::uint32_t> forbidden_;  // per candidate
  std::vector<Word> alive_;
  std::vector<std::vector<Branch>> branches_;  // per depth, reused

  std::int64_t nodes_ = 0;
  bool exhausted_ = false;
  bool found_ = false;
  std::int32_t bestCost_ = 0;
  std::vector<std::int32_t> bestChoice_;
};

BranchAndBoundResolver::BranchAndBoundResolver(
    std::shared_ptr<const CompiledRules> rules, std::int64_t nodeBudget)
    : rules_(std::move(rules)),
      nodeBudget_(std::max<std::int64_t>(nodeBudget, 1)) {}

void BranchAndBoundResolver::setNodeBudget(std::int64_t budget) {
  nodeBudget_ = std::max<std::int64_t>(budget, 1);
}

void BranchAndBoundResolver::addDefault(std::shared_ptr<IPredicate> predicate) {
  // Read when resolve() runs: adding stays cheap for a caller that adds its
  // defaults under a lock of its own.
  if (predicate) defaults_.push_back(std::move(predicate));
}

void BranchAndBoundResolver::addVariable(IPredicate& predicate) {
  Variable variable;
  if (auto symbolic = FreezeSymbolic(predicate)) {
    variable.name = symbolic->getAttributeName();
    variable.symbolic = true;
    for (const std::string& symbol : symbolic->symbols()) {
      const bool repeated =
          std::any_of(variable.candidates.begin(), variable.candidates.end(),
                      [&](const Candidate& c) { return c.symbol == symbol; });
      if (repeated) continue;
      Candidate candidate;
      candidate.predicate = std::make_shared<ReferenceSymbolicPredicate>(
          variable.name, std::vector<std::string>{symbol}, true);
      candidate.symbol = symbol;
      variable.candidates.push_back(std::move(candidate));
    }
  } else if (auto numeric = FreezeNumeric(predicate)) {
    variable.name = numeric->getAttributeName();
    for (const auto& range : numeric->ranges()) {
      const bool repeated =
          std::any_of(variable.candidates.begin(), variable.candidates.end(),
                      [&](const Candidate& c) {
                        return c.lower == range.lower && c.upper == range.upper;
                      });
      if (repeated) continue;
      Candidate candidate;
      candidate.predicate = std::make_shared<ReferenceNumericPredicate>(
          variable.name, std::vector<ReferenceNumericPredicate::Range>{range},
          true);
      candidate.lower = range.lower;
      candidate.upper = range.upper;
      variable.candidates.push_back(std::move(candidate));
    }
  } else {
    return;
  }
  for (Variable& existing : variables_) {
    if (existing.name == variable.name &&
        existing.symbolic == variable.symbolic) {
      existing = std::move(variable);
      return;
    }
  }
  variables_.push_back(std::move(variable));
}

bool BranchAndBoundResolver::resolve(std::shared_ptr<ISettings> settings,
                                     std::shared_ptr<IResolveSet> resolveSet) {
  nodesExplored_ = 0;
  budgetExhausted_ = false;
  lastOutcome = {};
  if (!resolveSet) return false;
  variables_.clear();
  for (const std::shared_ptr<IPredicate>& predicate : defaults_) {
    addVariable(*predicate);
  }
  Search search(*rules_, variables_, *resolveSet, nodeBudget_);
  const bool solved = search.run(settings.get());
  nodesExplored_ = search.nodes();
  budgetExhausted_ = search.exhausted();
  lastOutcome = {true, solved, !budgetExhausted_, nodesExplored_};
  resolveSet->setFinished(true);
  if (solved) search.addChosen();
  return solved;
}

}  // namespace kelv::iface::brel
