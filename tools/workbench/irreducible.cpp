#include "irreducible.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <span>
#include <string>
#include <utility>

namespace kelv::workbench {
namespace {

bool AllowsSomeValue(const PredicateDecl& p) {
  return p.kind == Kind::kSymbolic ? !p.symbols.empty() : !p.ranges.empty();
}

// The divide-and-conquer search of FindIrreducible, counting its trials.
class Reducer {
 public:
  explicit Reducer(const UnresolvedWith& unresolved)
      : unresolved_(unresolved) {}

  bool ask(std::vector<std::size_t> rules) {
    ++trials_;
    std::sort(rules.begin(), rules.end());
    return unresolved_(rules);
  }

  // What of `rules` (most preferred first) is needed, beside `background`,
  // to leave the set unresolved. Pre: `background` with `rules` is
  // unresolved, `rules` is not empty; `grew` tells whether `background`
  // gained rules since it was last asked about. Leaves `background` as it
  // found it.
  std::vector<std::size_t> reduce(std::vector<std::size_t>& background,
                                  bool grew,
                                  std::span<const std::size_t> rules) {
    if (grew && ask(background)) {
      return {};  // the background alone is unresolved: none of `rules`
    }
    if (rules.size() == 1) {
      return {rules.front()};
    }
    const std::span<const std::size_t> first = rules.first(rules.size() / 2);
    const std::span<const std::size_t> second = rules.subspan(first.size());
    const std::size_t mark = background.size();
    // With all of the preferred half, the needed part of the other half...
    background.insert(background.end(), first.begin(), first.end());
    std::vector<std::size_t> needed = reduce(background, true, second);
    background.resize(mark);
    // ...then, with that part, the needed part of the preferred half.
    background.insert(background.end(), needed.begin(), needed.end());
    std::vector<std::size_t> preferred =
        reduce(background, !needed.empty(), first);
    background.resize(mark);
    preferred.insert(preferred.end(), needed.begin(), needed.end());
    return preferred;
  }

  std::size_t trials() const { return trials_; }

 private:
  const UnresolvedWith& unresolved_;
  std::size_t trials_ = 0;
};

}  // namespace

std::vector<std::size_t> RulesThatCanHold(const RuleSet& rules,
                                          const DeliverSetEntry& given) {
  std::set<std::string, std::less<>> inPlay(given.queried.begin(),
                                            given.queried.end());
  for (const auto& [name, value] : given.settings) {
    inPlay.insert(name);
  }
  if (inPlay.contains("media_width") || inPlay.contains("media_height")) {
    inPlay.insert("media_width");
    inPlay.insert("media_height");
  }
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < rules.contradictions.size(); ++i) {
    const std::vector<PredicateDecl>& predicates =
        rules.contradictions[i].predicates;
    if (!predicates.empty() &&
        std::all_of(predicates.begin(), predicates.end(),
                    [&inPlay](const PredicateDecl& p) {
                      return AllowsSomeValue(p) && inPlay.contains(p.attribute);
                    })) {
      candidates.push_back(i);
    }
  }
  return candidates;
}

// ---------------------------------------------------------------------------
// FindIrreducible: QuickXplain over the candidates, later rules preferred.
//
// Finds an irreducible unresolved subset X of the candidates: X leaves the
// deliver set unresolved, and X without any one of its rules resolves it.
// Among such sets it finds the one that dropping candidates one by one in
// ascending order, each while the rest stays unresolved, would keep (the
// rules the deletion filter keeps): the set whose first rule comes as late
// as possible, then its second, and so on. Splitting instead of
// dropping, it asks about the candidates by halves: with the preferred
// (later) half in the background it finds what of the other half is
// needed, then with that what of the preferred half; a half whose
// background alone is unresolved contributes nothing, a single rule that
// is asked about with its background resolving is needed.
//
// Pre: the trial is monotone (adding rules never resolves an unresolved
// set); then the answer is the deletion filter's. A trial that is not
// (a resolver stopped by its node budget, say) still gives a set that was
// unresolved when asked, but perhaps not an irreducible one.
// Post: found is false, and no rule returned, when the candidates together
// are resolved; the first trial asks that.
// Cost: with n candidates and an answer of k rules, at most
// 2k·log2(n/k) + 2k + 1 trials, each over at most n rules; one trial for a
// resolved set. The deletion filter asks n.
// ---------------------------------------------------------------------------
Irreducible FindIrreducible(const std::vector<std::size_t>& candidates,
                            const UnresolvedWith& unresolved) {
  Reducer reducer(unresolved);
  Irreducible result;
  if (!reducer.ask(candidates)) {
    result.trials = reducer.trials();
    return result;
  }
  result.found = true;
  if (!candidates.empty()) {
    const std::vector<std::size_t> preferredFirst(candidates.rbegin(),
                                                  candidates.rend());
    std::vector<std::size_t> background;
    result.rules = reducer.reduce(background, false, preferredFirst);
    std::sort(result.rules.begin(), result.rules.end());
  }
  result.trials = reducer.trials();
  return result;
}

Irreducible FindIrreducible(const RuleSet& rules, const DeliverSetEntry& given,
                            const UnresolvedWith& unresolved) {
  Irreducible found =
      FindIrreducible(RulesThatCanHold(rules, given), unresolved);
  if (!found.found) {
    std::vector<std::size_t> all(rules.contradictions.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    const std::size_t trials = found.trials;
    found = FindIrreducible(all, unresolved);
    found.trials += trials;
  }
  return found;
}

}  // namespace kelv::workbench
