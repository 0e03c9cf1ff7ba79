/*
 * Draws random rules and deliver sets from one seeded stream and evaluates them with its own small
 * model, in which attributes and symbols are indices and sets of them are bit masks. Generator
 * works in three steps that build on each other: declare() fixes the domains, makeRules() draws
 * rules from them and discards related ones, and makeJob() fills sets that it repairs until they
 * hold nothing, then makes half of them hold rules again. An attribute's index is at once its
 * place in the domains, its place in a State and its bit in a rule's mask. The names and labels of
 * the result are written from this model by describe() and emit(), so the evaluator and the
 * declarations have to agree.
 */
#include "generator.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "iface/ch/trays.h"
#include "seeded_random.h"
#include "vocabulary.h"

namespace kelv::workbench {
namespace {

// Sizes State and bounds the loops over it, while declare() walks Attributes(), so both must have
// the same length. It also has to stay at or below 64, because sets of attributes are kept as bits
// of one std::uint64_t.
constexpr std::size_t kAttributeCount = 39;
constexpr int kMaskWords = 2;  // symbols of one attribute: at most 128
using Mask = std::array<std::uint64_t, kMaskWords>;

// Pre: 0 <= bit < 128. Bit 70, for example, is bit 6 of word 1.
bool Has(const Mask& mask, int bit) {
  return ((mask[bit / 64] >> (bit % 64)) & 1U) != 0;
}
void Set(Mask& mask, int bit) {
  mask[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

// One declared attribute, as the generator draws from it.
struct Domain {
  AttributeDecl decl;
  bool numeric = false;
  // Runs parallel to decl.symbols, so that a symbol index serves both.
  std::vector<bool> enabled;  // symbolic: per declared symbol
  // Escape attributes: their resolve default, which no predicate allows.
  bool escape = false;
  // The initial -1 equals no symbol index, so drawPredicate() excludes nothing for an attribute
  // without a default.
  int defaultSymbol = -1;  // symbolic escape
  // Narrower than decl.range for numeric escapes: predicates draw from this, but drawValue() draws
  // from the whole declared range, so a set may well carry the default.
  Interval allowed;        // numeric: the values a predicate may allow
};

// A predicate over symbol indices or ranges, and a contradiction of them.
struct Predicate {
  std::size_t attribute = 0;
  Mask symbols{};
  // Empty for a symbolic predicate; Holds(), Covers() and witness() tell the two kinds apart by
  // this alone.
  std::vector<Interval> ranges;
  std::vector<Interval> runs;  // `ranges` merged, for comparisons
  bool openHolds = false;      // holds for a queried (open) value
};
struct Rule {
  std::vector<Predicate> predicates;
  // Must mirror `predicates`: Holds() and Subsumes() decide from this mask before they look at a
  // predicate.
  std::uint64_t attributes = 0;  // bit per attribute index
};

// A deliver set: per attribute 0 (no value), 1 (value) or 2 (queried).
struct Setting {
  std::uint8_t state = 0;
  // Meaningful only while `state` is 1.
  std::int32_t value = 0;  // symbol index or number
};
using State = std::array<Setting, kAttributeCount>;

bool Holds(const Predicate& p, const Setting& s) {
  // A queried attribute has no value to test, so the predicate's own flag answers. drawPredicate()
  // sets it in both branches, hence a queried attribute meets each predicate drawn on it.
  if (s.state == 2) {
    return p.openHolds;
  }
  if (s.state != 1) {
    return false;
  }
  if (p.ranges.empty()) {
    return Has(p.symbols, s.value);
  }
  return std::any_of(p.ranges.begin(), p.ranges.end(),
                     [&s](const Interval& r) { return r.contains(s.value); });
}

// The attributes that have a value or are queried, one bit each.
std::uint64_t Active(const State& state) {
  std::uint64_t active = 0;
  for (std::size_t a = 0; a < kAttributeCount; ++a) {
    if (state[a].state != 0) {
      active |= std::uint64_t{1} << a;
    }
  }
  return active;
}

// Pre: `active` is Active(state).
bool Holds(const Rule& rule, const State& state, std::uint64_t active) {
  // Every predicate needs its attribute present. With rule bits 1010 and active bits 0010, 1000 is
  // left over and the rule cannot hold.
  if ((rule.attributes & ~active) != 0) {
    return false;  // an absent value
  }
  return std::all_of(
      rule.predicates.begin(), rule.predicates.end(),
      [&state](const Predicate& p) { return Holds(p, state[p.attribute]); });
}

// True when every value `inner` allows, `outer` allows too.
bool Covers(const Predicate& outer, const Predicate& inner) {
  // Pre: both predicates are on the same attribute, hence of the same kind. For symbols this is a
  // subset test: no bit of `inner` may lie outside `outer`.
  if (outer.ranges.empty()) {
    for (int w = 0; w < kMaskWords; ++w) {
      if ((inner.symbols[w] & ~outer.symbols[w]) != 0) {
        return false;
      }
    }
    return true;
  }
  // The merged runs matter here: 12..28 lies in neither 10..20 nor 15..30, yet their union 10..30
  // covers it. Comparing the raw ranges would miss that and let a subsumed rule through.
  return std::all_of(
      inner.runs.begin(), inner.runs.end(), [&outer](const Interval& r) {
        return std::any_of(
            outer.runs.begin(), outer.runs.end(), [&r](const Interval& run) {
              return run.lower <= r.lower && r.upper <= run.upper;
            });
      });
}

// True when `general` holds for every deliver set `specific` holds for.
bool Subsumes(const Rule& general, const Rule& specific) {
  // If `general` needs an attribute that `specific` does not, a set without it can meet `specific`
  // alone. The reverse is fine: a rule on staple and fold may subsume one on staple, fold and
  // punch.
  if ((general.attributes & ~specific.attributes) != 0) {
    return false;
  }
  for (const Predicate& g : general.predicates) {
    // The mask test above ensures that a predicate is found, so the iterator can be dereferenced
    // without comparing it to end().
    const auto s = std::find_if(
        specific.predicates.begin(), specific.predicates.end(),
        [&g](const Predicate& p) { return p.attribute == g.attribute; });
    if (!Covers(g, *s)) {
      return false;
    }
  }
  return true;
}

// Holds the state of one generation. Each random choice comes from random_, so adding, removing or
// reordering a draw changes everything generated after it for the same seed.
class Generator {
 public:
  explicit Generator(const GeneratorOptions& options)
      : options_(options), random_(options.seed) {}

  // Call once per object: the result is moved out, and the domains and rules stay filled.
  Generated run() {
    declare();
    makeRules();
    makeJob();
    return std::move(out_);
  }

 private:
  // -- The attributes ------------------------------------------------------

  void declare() {
    const std::vector<AttributeInfo>& infos = Attributes();
    // The position `a` becomes the attribute's index everywhere else, so domains_ must gain
    // exactly one entry per round, in this order.
    for (std::size_t a = 0; a < infos.size(); ++a) {
      const AttributeInfo& info = infos[a];
      Domain d;
      d.decl.name = std::string(info.name);
      d.decl.kind = info.kind();
      d.numeric = info.kind() == Kind::kNumeric;
      if (d.numeric) {
        d.decl.range = NumericRange(info.name);
        d.allowed = d.decl.range;
      } else if (info.name == "output_location" ||
                 info.name == "input_location") {
        const bool output = info.name == "output_location";
        const ch::TrayRole role =
            output ? ch::TrayRole::kOutput : ch::TrayRole::kInput;
        for (const ch::Tray& tray : ch::kTrays) {
          if (tray.role != role) {
            continue;
          }
          d.decl.symbols.emplace_back(tray.id);
          // Disabled trays stay in the symbol list and keep their index; only `enabled` keeps them
          // from being drawn.
          if (output && tray.id.find("_3_") != std::string_view::npos) {
            d.decl.disabled.emplace_back(tray.id);
          }
        }
      } else {
        d.decl.symbols = info.values;
      }
      // Has to follow the filling of both `symbols` and `disabled`, which isEnabled() is asked
      // about.
      for (const std::string& symbol : d.decl.symbols) {
        d.enabled.push_back(d.decl.isEnabled(symbol));
      }
      // Has to follow the assignment of `allowed` above, which it narrows for numeric escapes.
      setEscape(d);
      if (d.escape) {
        escapes_.push_back(a);
      }
      if (info.name == "output_location") {
        outputLocation_ = a;
      }
      (d.numeric ? numeric_ : symbolic_).push_back(a);
      // Copies the declaration before the next line moves `d` away.
      out_.rules.attributes.push_back(d.decl);
      domains_.push_back(std::move(d));
    }
  }

  static Interval NumericRange(std::string_view name) {
    if (name == "media_width") {
      return {1000, 3300};
    }
    if (name == "media_height") {
      return {1480, 4880};
    }
    if (name == "number_of_sheets") {
      return {1, 5000};
    }
    if (name == "saddle_press_adjustment") {
      return {-50, 50};
    }
    if (name == "trim_amount_width" || name == "trim_amount_height") {
      return {0, 300};
    }
    return {52, 450};  // media weights, g/m2
  }

  // The attributes whose resolve default is a single value.
  static void setEscape(Domain& d) {
    static const std::vector<std::pair<std::string_view, std::string_view>>
        kSymbolic = {{"staple", "NONE"},         {"staple_location", "NONE"},
                     {"perfect_bound", "NONE"},  {"bind_location", "NONE"},
                     {"fold", "NONE"},           {"punch", "NONE"},
                     {"punch_location", "NONE"}, {"crease", "CREASE_OFF"},
                     {"surface", "NORMAL"},      {"mirror", "FALSE"},
                     {"shape", "NORMAL"},        {"trimming", "NONE"},
                     {"saddle_press", "FALSE"},  {"plexity", "SIMPLEX"},
                     {"resolution", "600x600"},  {"stack_method", "NONE"}};
    for (const auto& [name, symbol] : kSymbolic) {
      if (d.decl.name != name) {
        continue;
      }
      d.escape = true;
      // The table must spell the symbol as the attribute map does. Without a match the index would
      // be symbols.size(), which equals no symbol, and the default would not be kept out of the
      // predicates.
      const auto it =
          std::find(d.decl.symbols.begin(), d.decl.symbols.end(), symbol);
      d.defaultSymbol = static_cast<int>(it - d.decl.symbols.begin());
    }
    if (d.decl.name == "media_weight") {
      d.escape = true;
      // Starting above the default also leaves out the weights 52 to 79; sets may still have them,
      // but no predicate on this attribute allows them.
      d.allowed = {81, 450};  // the default is 80
    }
    if (d.decl.name == "trim_amount_width" ||
        d.decl.name == "trim_amount_height") {
      d.escape = true;
      d.allowed = {1, 300};  // the default is 0
    }
  }

  // -- The rules -----------------------------------------------------------

  void makeRules() {
    const int count = std::max(options_.contradictions, 1);
    // Related draws are thrown away and drawn anew without a limit on the tries, so the count
    // asked for must be one that the mix can supply with unrelated rules. Each draw is compared
    // with all the rules kept so far, which makes the work grow at least with the square of the
    // count.
    while (static_cast<int>(rules_.size()) < count) {
      Rule rule = drawRule();
      const bool related =
          std::any_of(rules_.begin(), rules_.end(), [&rule](const Rule& other) {
            // Both directions are needed, since the newcomer may be the more general or the more
            // specific one; equal rules are caught by either.
            return Subsumes(other, rule) || Subsumes(rule, other);
          });
      if (related) {
        continue;
      }
      // Pushed together with rules_, so that index r means the same rule in both; emit() looks
      // labels up that way.
      out_.rules.contradictions.push_back(describe(rule, rules_.size() + 1));
      rules_.push_back(std::move(rule));
    }
  }

  // Pre: `pool` is not empty.
  std::size_t pick(const std::vector<std::size_t>& pool) {
    return pool[random_.below(pool.size())];
  }

  Rule drawRule() {
    const Mix mix = options_.mix;
    std::vector<std::size_t> escapes;
    for (const std::size_t a : escapes_) {
      const bool numeric = domains_[a].numeric;
      // Filtering the escapes by mix settles the first predicate's kind: never numeric for
      // kSymbolic, always numeric for kNumericHeavy, either for kMixed.
      if (mix == Mix::kSymbolic && numeric) {
        continue;
      }
      if (mix == Mix::kNumericHeavy && !numeric) {
        continue;
      }
      escapes.push_back(a);
    }
    Rule rule;
    // The first attribute is always an escape. Since no predicate on it allows its default,
    // setting that default is enough to end the rule.
    std::vector<std::size_t> chosen = {pick(escapes)};
    // Two or three predicates.
    const std::size_t size = 2 + random_.below(2);
    while (chosen.size() < size) {
      bool numeric = false;
      if (mix == Mix::kNumericHeavy) {
        numeric = random_.chance(3, 4);
      }
      if (mix == Mix::kMixed) {
        numeric = random_.chance(1, 3);
      }
      const std::size_t a = pick(numeric ? numeric_ : symbolic_);
      // A repeated attribute is dropped and the kind is drawn again too. Distinct attributes are
      // what lets Subsumes() look for a single match and witness() set values without overwriting
      // its own.
      if (std::find(chosen.begin(), chosen.end(), a) == chosen.end()) {
        chosen.push_back(a);
      }
    }
    for (const std::size_t a : chosen) {
      rule.predicates.push_back(drawPredicate(a));
      rule.attributes |= std::uint64_t{1} << a;
    }
    return rule;
  }

  Predicate drawPredicate(std::size_t a) {
    const Domain& d = domains_[a];
    Predicate p;
    p.attribute = a;
    if (d.numeric) {
      const std::int64_t span =
          static_cast<std::int64_t>(d.allowed.upper) - d.allowed.lower + 1;
      const std::size_t count = 1 + random_.below(2);
      for (std::size_t i = 0; i < count; ++i) {
        // Each range takes 5 to 25 percent of the span. For media_width the span is 2301, so 10
        // percent gives a width of 230; `lower` is then at most 3071, and the last possible range
        // is 3071..3300, still inside the bounds.
        const auto width = static_cast<std::int32_t>(
            std::max<std::int64_t>(1, span * random_.between(5, 25) / 100));
        const std::int32_t lower =
            random_.between(d.allowed.lower, d.allowed.upper - width + 1);
        p.ranges.push_back({lower, lower + width - 1});
      }
      // A total order, so that every library sorts them alike.
      std::sort(p.ranges.begin(), p.ranges.end(),
                [](const Interval& x, const Interval& y) {
                  return x.lower != y.lower ? x.lower < y.lower
                                            : x.upper < y.upper;
                });
      p.runs = Runs(p.ranges);
      p.openHolds = true;  // every range lies within the declared one
      return p;
    }
    std::vector<int> candidates;
    int enabled = 0;
    for (std::size_t s = 0; s < d.enabled.size(); ++s) {
      if (!d.enabled[s]) {
        continue;
      }
      ++enabled;
      if (static_cast<int>(s) != d.defaultSymbol) {
        candidates.push_back(static_cast<int>(s));
      }
    }
    // Capping at enabled - 1 keeps a predicate from allowing every enabled symbol. input_location,
    // with three trays and no default, gets at most min(3, 2, 3) = 2. An attribute needs at least
    // two enabled symbols, or nothing would be left to draw.
    const int most =
        std::min<int>({d.decl.name == "output_location" ? 4 : 3, enabled - 1,
                       static_cast<int>(candidates.size())});
    // Taking the first `count` of a shuffled list yields distinct symbols without redrawing.
    random_.shuffle(candidates);
    const std::size_t count =
        1 + random_.below(static_cast<std::uint64_t>(most));
    for (std::size_t i = 0; i < count; ++i) {
      Set(p.symbols, candidates[i]);
    }
    p.openHolds = true;  // only enabled symbols are drawn
    return p;
  }

  ContradictionDecl describe(const Rule& rule, std::size_t number) const {
    ContradictionDecl decl;
    std::string label = std::to_string(number);
    // Pads to four digits: 7 becomes "g0007", while 12345 stays whole as "g12345".
    decl.label =
        "g" + std::string(label.size() < 4 ? 4 - label.size() : 0, '0') + label;
    decl.type = static_cast<int>(number % 3);
    std::string text;
    for (const Predicate& p : rule.predicates) {
      const Domain& d = domains_[p.attribute];
      PredicateDecl pd;
      pd.attribute = d.decl.name;
      pd.kind = d.decl.kind;
      std::string values;
      if (d.numeric) {
        // Declares the ranges as drawn, sorted but possibly overlapping; the merged runs serve
        // only the comparisons in here.
        pd.ranges = p.ranges;
        for (const Interval& r : p.ranges) {
          values += (values.empty() ? "" : ", ") + std::to_string(r.lower) +
                    ".." + std::to_string(r.upper);
        }
      } else {
        // Walks the symbols in declared order, so the shuffle in drawPredicate() leaves no trace
        // in the order of the output.
        for (std::size_t s = 0; s < d.decl.symbols.size(); ++s) {
          if (!Has(p.symbols, static_cast<int>(s))) {
            continue;
          }
          pd.symbols.push_back(d.decl.symbols[s]);
          values += (values.empty() ? "" : ", ") + d.decl.symbols[s];
        }
      }
      text += (text.empty() ? "" : " with ") + d.decl.name + " " + values;
      decl.predicates.push_back(std::move(pd));
    }
    decl.description = "Generated: " + text + " cannot be produced.";
    return decl;
  }

  // -- The job -------------------------------------------------------------

  void makeJob() {
    const int total = std::max(options_.deliverSets, 64);
    std::vector<int> order(static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) {
      order[static_cast<std::size_t>(i)] = i;
    }
    random_.shuffle(order);
    std::vector<bool> dirty(static_cast<std::size_t>(total), false);
    // The first half of a shuffled order picks the dirty positions, which gives exactly total / 2
    // of them; a coin toss per set would not.
    for (int i = 0; i < total / 2; ++i) {
      dirty[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] =
          true;
    }
    int dirtyMade = 0;
    for (int i = 0; i < total; ++i) {
      State state{};
      if (random_.chance(1, 4)) {
        state[outputLocation_].state = 2;
      }
      // The order matters: makeDirty() expects a clean state, and the random base values may hold
      // any number of rules.
      drawBase(state);
      makeClean(state);
      if (dirty[static_cast<std::size_t>(i)]) {
        // The target cycles through 1, 2, 3 and advances even when makeDirty() finds nothing.
        makeDirty(state, 1 + dirtyMade % 3);
        ++dirtyMade;
      }
      emit(state, i + 1);
    }
  }

  // Returns a number or a symbol index, depending on the attribute's kind. Defaults are among the
  // possible results, disabled symbols are not.
  std::int32_t drawValue(std::size_t a) {
    const Domain& d = domains_[a];
    if (d.numeric) {
      return random_.between(d.decl.range.lower, d.decl.range.upper);
    }
    std::vector<int> enabled;
    for (std::size_t s = 0; s < d.enabled.size(); ++s) {
      if (d.enabled[s]) {
        enabled.push_back(static_cast<int>(s));
      }
    }
    return enabled[random_.below(enabled.size())];
  }

  void drawBase(State& state) {
    // Makes 6 to 14 draws. An attribute drawn twice keeps the later value, and a queried one stays
    // queried, so a set may end up with fewer values than draws.
    const std::size_t count = 6 + random_.below(9);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t a = random_.below(kAttributeCount);
      if (state[a].state == 2) {
        continue;
      }
      state[a] = {1, drawValue(a)};
    }
  }

  // The first contradiction holding for `state` other than those in `keep`,
  // or -1.
  int holding(const State& state, const std::vector<std::size_t>& keep) const {
    const std::uint64_t active = Active(state);
    // Scans in rule order, so the same state leads to the same repair.
    for (std::size_t r = 0; r < rules_.size(); ++r) {
      if (!Holds(rules_[r], state, active)) {
        continue;
      }
      if (std::find(keep.begin(), keep.end(), r) == keep.end()) {
        return static_cast<int>(r);
      }
    }
    return -1;
  }

  // Counts every rule that holds, including those makeDirty() is keeping.
  int count(const State& state) const {
    const std::uint64_t active = Active(state);
    int n = 0;
    for (const Rule& rule : rules_) {
      n += Holds(rule, state, active) ? 1 : 0;
    }
    return n;
  }

  // Makes `p` fail by a new value outside it, or by no value; false when the
  // attribute is one of `fixed`.
  bool breakPredicate(State& state, const Predicate& p, std::uint64_t fixed) {
    if (((fixed >> p.attribute) & 1U) != 0) {
      return false;
    }
    Setting& s = state[p.attribute];
    // A queried attribute meets the predicate whatever its value might be, so the mark itself has
    // to go.
    if (s.state == 2) {
      s = {};
      return true;
    }
    // A replacement value keeps the set fuller than dropping the value would. It may make another
    // rule hold, so callers evaluate the state again. After 16 misses the value is dropped, which
    // always breaks the predicate.
    for (int attempt = 0; attempt < 16; ++attempt) {
      const Setting candidate{1, drawValue(p.attribute)};
      if (!Holds(p, candidate)) {
        s = candidate;
        return true;
      }
    }
    s = {};
    return true;
  }

  // Breaks the contradiction `r` at one of its attributes outside `fixed`.
  bool breakRule(State& state, std::size_t r, std::uint64_t fixed) {
    const Rule& rule = rules_[r];
    // A random start that wraps around (with three predicates, 2, 0, 1) spreads the changes over
    // the attributes instead of always giving up the first.
    const std::size_t start = random_.below(rule.predicates.size());
    for (std::size_t i = 0; i < rule.predicates.size(); ++i) {
      const Predicate& p =
          rule.predicates[(start + i) % rule.predicates.size()];
      if (breakPredicate(state, p, fixed)) {
        return true;
      }
    }
    // Reached only when each attribute of the rule is fixed.
    return false;
  }

  // Ends every contradiction of `state`. Always succeeds: after a bounded
  // number of repairs it drops values until none holds (a set without values
  // holds nothing).
  void makeClean(State& state) {
    for (int attempt = 0; attempt < 64; ++attempt) {
      // Searches afresh after each repair, because a new value can make a rule hold that did not
      // before.
      const int r = holding(state, {});
      if (r < 0) {
        return;
      }
      breakRule(state, static_cast<std::size_t>(r), 0);
    }
    // Each round removes one value or queried mark and adds none, so it ends after at most
    // kAttributeCount rounds. A rule that holds has all its attributes present, so there is
    // something to remove each time.
    for (int r = holding(state, {}); r >= 0; r = holding(state, {})) {
      for (const Predicate& p :
           rules_[static_cast<std::size_t>(r)].predicates) {
        if (state[p.attribute].state != 0) {
          state[p.attribute] = {};
          break;
        }
      }
    }
  }

  // Sets a value each predicate of `rule` allows.
  void witness(State& state, const Rule& rule) {
    for (const Predicate& p : rule.predicates) {
      // Overwrites whatever was there, including a queried mark.
      Setting& s = state[p.attribute];
      if (!p.ranges.empty()) {
        const Interval& r = p.ranges[random_.below(p.ranges.size())];
        s = {1, random_.between(r.lower, r.upper)};
        continue;
      }
      std::vector<int> allowed;
      for (std::size_t i = 0; i < domains_[p.attribute].enabled.size(); ++i) {
        // Bits are set only for enabled symbols, at least one per predicate, so `allowed` is not
        // empty.
        if (Has(p.symbols, static_cast<int>(i))) {
          allowed.push_back(static_cast<int>(i));
        }
      }
      s = {1, allowed[random_.below(allowed.size())]};
    }
  }

  // Adds to the clean `state` the contradictions of up to `target` rules,
  // keeping the total at 1 to 3. Leaves `state` clean when no rule can be
  // made to hold that way.
  void makeDirty(State& state, int target) {
    std::vector<std::size_t> candidates(rules_.size());
    for (std::size_t r = 0; r < rules_.size(); ++r) {
      candidates[r] = r;
    }
    random_.shuffle(candidates);
    std::vector<std::size_t> held;
    // Attributes of the rules held so far. Their values may not change any more, or a rule already
    // counted on could stop holding.
    std::uint64_t fixed = 0;
    std::size_t sinceHeld = 0;  // candidates tried since the last success
    for (std::size_t i = 0; i < candidates.size(); ++i, ++sinceHeld) {
      if (!held.empty() && sinceHeld >= 64) {
        return;  // settle for fewer
      }
      const std::size_t r = candidates[i];
      const Rule& rule = rules_[r];
      // A rule sharing an attribute with a held one is passed over, since witness() would
      // overwrite the value that one rests on.
      if ((rule.attributes & fixed) != 0) {
        continue;
      }
      // After many misses, start from no values at all.
      State trial = held.empty() && i >= 64 ? State{} : state;
      // Works on a copy, so a failed candidate leaves `state` as it was.
      witness(trial, rule);
      std::vector<std::size_t> keep = held;
      keep.push_back(r);
      const std::uint64_t locked = fixed | rule.attributes;
      bool ok = true;
      // Repairs only while more than three rules hold, and at most eight times. An extra rule
      // lying wholly on locked attributes cannot be broken, which fails the candidate.
      for (int repair = 0; ok && repair < 8; ++repair) {
        const int extra = holding(trial, keep);
        if (extra < 0) {
          break;
        }
        if (count(trial) <= 3) {
          break;  // the extra one may stay
        }
        ok = breakRule(trial, static_cast<std::size_t>(extra), locked);
      }
      const int total = count(trial);
      // The loop above can also end by running out of repairs, so the result is counted again
      // before it is accepted.
      if (!ok || total < 1 || total > 3 || !Holds(rule, trial, Active(trial))) {
        continue;
      }
      state = trial;
      sinceHeld = 0;
      held = std::move(keep);
      fixed = locked;
      // `total` includes extra rules that were allowed to stay: with a target of 2, one held rule
      // and one extra are enough, and a target of 1 may end with 3.
      if (total >= target || held.size() >= 3) {
        return;
      }
    }
  }

  void emit(const State& state, int number) {
    DeliverSetEntry given;
    const std::string digits = std::to_string(number);
    given.name = "set-" +
                 std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') +
                 digits;
    std::vector<std::string> labels;
    const std::uint64_t active = Active(state);
    // Evaluates the final state against all rules rather than relying on what the search meant to
    // place, so the labels show what really holds.
    for (std::size_t r = 0; r < rules_.size(); ++r) {
      if (Holds(rules_[r], state, active)) {
        labels.push_back(out_.rules.contradictions[r].label);
      }
    }
    for (std::size_t a = 0; a < kAttributeCount; ++a) {
      const Domain& d = domains_[a];
      const Setting& s = state[a];
      if (s.state == 2) {
        // A queried attribute is listed by name only; the state test below keeps it out of the
        // settings.
        given.queried.insert(d.decl.name);
      }
      if (s.state != 1) {
        continue;
      }
      if (d.numeric) {
        given.settings.emplace(d.decl.name, s.value);
      } else {
        given.settings.emplace(
            d.decl.name, d.decl.symbols[static_cast<std::size_t>(s.value)]);
      }
    }
    if (labels.empty()) {
      given.note = "clean";
    } else {
      // Gives, for example, "holds g0003, g0017", in rule order.
      given.note = "holds";
      for (std::size_t i = 0; i < labels.size(); ++i) {
        given.note += (i == 0 ? " " : ", ") + labels[i];
      }
    }
    out_.job.deliverSets.push_back(std::move(given));
    // Pushed together with the deliver set, so that both vectors share an index.
    out_.contradictionCounts.push_back(static_cast<int>(labels.size()));
  }

  const GeneratorOptions options_;
  SeededRandom random_;
  std::vector<Domain> domains_;  // per attribute, in attribute order
  // Attribute indices: the escapes, and all attributes split by kind. An escape is therefore in
  // two of these lists.
  std::vector<std::size_t> escapes_, symbolic_, numeric_;
  std::size_t outputLocation_ = 0;
  std::vector<Rule> rules_;
  Generated out_;
};

}  // namespace

const char* MixName(Mix mix) {
  switch (mix) {
    case Mix::kSymbolic:
      return "symbolic";
    case Mix::kNumericHeavy:
      return "numeric-heavy";
    case Mix::kMixed:
      return "mixed";
  }
  // Reached only by a value that is none of the enumerators.
  return "mixed";
}

std::optional<Mix> ParseMix(std::string_view name) {
  // Compares with MixName(), so the spellings live in one place. The match is exact, including
  // case.
  for (const Mix mix : {Mix::kSymbolic, Mix::kNumericHeavy, Mix::kMixed}) {
    if (name == MixName(mix)) {
      return mix;
    }
  }
  return std::nullopt;
}

Generated Generate(const GeneratorOptions& options) {
  // A fresh Generator per call starts the random stream anew from the seed, so earlier calls have
  // no influence on the result.
  return Generator(options).run();
}

}  // namespace kelv::workbench
