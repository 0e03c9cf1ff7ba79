// Resolution end to end through a client session, checked against brute
// force: random rule sets over the module's vocabulary (trays, finishing,
// media size and weight), configured through the configuration server, and
// random deliver sets with some attributes queried. The catalog is the
// reference catalog behind a thin wrapper whose resolvers, before the real
// one runs, try every assignment of the defaults the session hands over,
// priced by the module's own resolve set (with its media size that is one
// change of width and height, and its refusal of a width change beside a
// kept height) and checked by the detector, and then compare the real
// resolver's choice with the cheapest one, ties broken as the catalog
// promises. Each rule set runs with the plain search first and with the
// strong search from the start.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "brel_builder_server.h"
#include "brel_deliverset.h"
#include "brel_server.h"
#include "catalog_doubles.h"
#include "iface/brel/callbacks.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/catalog.h"
#include "iface/brel/reference/content.h"
#include "iface/ch/chi.h"
#include "iface/ch/records.h"
#include "iface/chconfigi/configuration.h"
#include "iface/chconfigi/records.h"
#include "iface/log/log_capture.h"

namespace kelv::testing {
namespace {

namespace brel = ::kelv::iface::brel;
namespace ch = ::kelv::iface::ch;
namespace cfg = ::kelv::iface::chconfigi;
using ::kelv::dorvani::brel::BuilderServer;
using ::kelv::dorvani::brel::CHServer;
using ::kelv::dorvani::brel::DeliverSetMap;

// `prefix` followed by `i`. Appended rather than concatenated: g++ 12 at -O3
// warns falsely (-Wrestrict) on a literal plus a std::string.
std::string Numbered(const char* prefix, std::size_t i) {
  std::string text(prefix);
  text.append(std::to_string(i));
  return text;
}

// What the wrapped resolvers saw and found; the test reads it after each
// request.
struct Findings {
  int resolutions = 0;
  int assignments = 0;   // tried by brute force, over all resolutions
  int mediaChanges = 0;  // resolutions whose best choice changes the size
  std::vector<std::string> differences;
};

// One variable of the defaults, as the catalog promises to read them.
struct Variable {
  std::string name;
  bool symbolic = false;
  std::vector<std::shared_ptr<brel::IPredicate>> candidates;
  std::vector<std::string> symbols;  // symbolic: per candidate
  std::vector<std::int32_t> values;  // numeric: per candidate (one value)
};

// The defaults as variables: repeats dropped, a later default replacing an
// earlier one of the same attribute and kind; only those some rule tests.
std::vector<Variable> VariablesOf(
    const std::vector<std::shared_ptr<brel::IPredicate>>& defaults,
    const std::set<std::pair<std::string, bool>>& tested) {
  std::vector<Variable> variables;
  for (const auto& predicate : defaults) {
    Variable v;
    v.name = predicate->getAttributeName();
    v.symbolic = predicate->isSymbolic();
    if (auto symbolic = predicate->asSymbolic()) {
      const std::string* cursor = nullptr;
      for (bool more = symbolic->getFirst(cursor); more;
           more = symbolic->getNext(cursor)) {
        if (std::find(v.symbols.begin(), v.symbols.end(), *cursor) !=
            v.symbols.end()) {
          continue;
        }
        v.symbols.push_back(*cursor);
        v.candidates.push_back(
            std::make_shared<brel::ReferenceSymbolicPredicate>(
                v.name, std::vector<std::string>{*cursor}, true));
      }
    } else if (auto numeric = predicate->asNumeric()) {
      for (std::int32_t i = 0; i < numeric->getRangeCount(); ++i) {
        std::int32_t lower = 0;
        std::int32_t upper = 0;
        numeric->getRange(i, lower, upper);
        EXPECT_EQ(lower, upper) << "the module's ranges are single values";
        if (std::find(v.values.begin(), v.values.end(), lower) !=
            v.values.end()) {
          continue;
        }
        v.values.push_back(lower);
        v.candidates.push_back(
            std::make_shared<brel::ReferenceNumericPredicate>(
                v.name,
                std::vector<brel::ReferenceNumericPredicate::Range>{
                    {lower, lower}},
                true));
      }
    }
    auto same = std::find_if(
        variables.begin(), variables.end(), [&](const Variable& e) {
          return e.name == v.name && e.symbolic == v.symbolic;
        });
    if (same != variables.end()) {
      *same = std::move(v);
    } else {
      variables.push_back(std::move(v));
    }
  }
  std::erase_if(variables, [&](const Variable& v) {
    return v.candidates.empty() || !tested.contains({v.name, v.symbolic});
  });
  return variables;
}

// The settings with some variables at a candidate.
class Overlay final : public brel::ISettings {
 public:
  Overlay(brel::ISettings& settings, const std::vector<Variable>& variables,
          const std::vector<int>& choice)
      : settings_(settings), variables_(variables), choice_(choice) {}
  std::int32_t getSymbolicValue(const std::string& name,
                                const std::string*& symbol) override {
    for (std::size_t v = 0; v < variables_.size(); ++v) {
      if (choice_[v] >= 0 && variables_[v].symbolic &&
          variables_[v].name == name) {
        symbol = &variables_[v].symbols[static_cast<std::size_t>(choice_[v])];
        return 1;
      }
    }
    return settings_.getSymbolicValue(name, symbol);
  }
  std::int32_t getNumericValue(const std::string& name,
                               std::int32_t& value) override {
    for (std::size_t v = 0; v < variables_.size(); ++v) {
      if (choice_[v] >= 0 && !variables_[v].symbolic &&
          variables_[v].name == name) {
        value = variables_[v].values[static_cast<std::size_t>(choice_[v])];
        return 1;
      }
    }
    return settings_.getNumericValue(name, value);
  }

 private:
  brel::ISettings& settings_;
  const std::vector<Variable>& variables_;
  const std::vector<int>& choice_;
};

// Forwards to the module's resolve set and notes what is chosen.
class Recording final : public brel::IResolveSet {
 public:
  explicit Recording(std::shared_ptr<brel::IResolveSet> set)
      : set_(std::move(set)) {}
  void addPredicate(std::shared_ptr<brel::IPredicate> predicate) override {
    if (finished_) {
      chosen.push_back(Describe(*predicate));
    }
    set_->addPredicate(std::move(predicate));
  }
  void removePredicate(std::shared_ptr<brel::IPredicate> predicate) override {
    set_->removePredicate(std::move(predicate));
  }
  bool getWeight(std::int32_t& weight) override {
    return set_->getWeight(weight);
  }
  void setFinished(bool finished) override {
    finished_ = finished;
    set_->setFinished(finished);
  }
  std::vector<std::string> chosen;

 private:
  std::shared_ptr<brel::IResolveSet> set_;
  bool finished_ = false;
};

// Tries every assignment, then lets the real resolver run and compares.
class OracleResolver final : public brel::IResolver {
 public:
  OracleResolver(std::shared_ptr<brel::IResolver> real,
                 std::shared_ptr<brel::IDetector> detector,
                 const std::set<std::pair<std::string, bool>>& tested,
                 Findings& findings)
      : real_(std::move(real)),
        detector_(std::move(detector)),
        tested_(tested),
        findings_(findings) {}

  void addDefault(std::shared_ptr<brel::IPredicate> predicate) override {
    defaults_.push_back(predicate);
    real_->addDefault(std::move(predicate));
  }

  bool resolve(std::shared_ptr<brel::ISettings> settings,
               std::shared_ptr<brel::IResolveSet> set) override {
    ++findings_.resolutions;
    const std::vector<Variable> variables = VariablesOf(defaults_, tested_);
    std::vector<int> choice(variables.size(), -1);
    bool found = false;
    std::int32_t bestCost = 0;
    std::vector<int> best;
    while (true) {
      ++findings_.assignments;
      std::vector<std::shared_ptr<brel::IPredicate>> held;
      for (std::size_t v = 0; v < variables.size(); ++v) {
        if (choice[v] < 0) {
          continue;
        }
        held.push_back(
            variables[v].candidates[static_cast<std::size_t>(choice[v])]);
        set->addPredicate(held.back());
      }
      std::int32_t cost = 0;
      const bool allowed = set->getWeight(cost);
      for (std::size_t i = held.size(); i-- > 0;) {  // the last added first
        set->removePredicate(held[i]);
      }
      if (allowed &&
          (!found || cost < bestCost || (cost == bestCost && choice < best))) {
        auto counting = std::make_shared<CountingConflicts>();
        detector_->check(
            std::make_shared<Overlay>(*settings, variables, choice), counting);
        if (counting->reports == 0) {
          found = true;
          bestCost = cost;
          best = choice;
        }
      }
      std::size_t v = 0;  // the next assignment, mixed radix
      for (; v < variables.size(); ++v) {
        if (++choice[v] < static_cast<int>(variables[v].candidates.size())) {
          break;
        }
        choice[v] = -1;
      }
      if (v == variables.size()) {
        break;
      }
    }
    std::vector<std::string> expected;
    if (found) {
      for (std::size_t v = 0; v < variables.size(); ++v) {
        if (best[v] < 0) {
          continue;
        }
        expected.push_back(Describe(
            *variables[v].candidates[static_cast<std::size_t>(best[v])]));
        if (!variables[v].symbolic && variables[v].name.starts_with("media_")) {
          ++findings_.mediaChanges;
        }
      }
    }

    auto recording = std::make_shared<Recording>(set);
    const bool solved = real_->resolve(settings, recording);
    if (solved != found || recording->chosen != expected) {
      std::string text = found ? "expected" : "expected no solution;";
      for (const auto& e : expected) {
        text.append(" ").append(e);
      }
      text += solved ? "; resolver chose" : "; resolver found none";
      for (const auto& c : recording->chosen) {
        text.append(" ").append(c);
      }
      findings_.differences.push_back(text);
    }
    return solved;
  }

 private:
  std::shared_ptr<brel::IResolver> real_;
  std::shared_ptr<brel::IDetector> detector_;
  const std::set<std::pair<std::string, bool>>& tested_;
  Findings& findings_;
  std::vector<std::shared_ptr<brel::IPredicate>> defaults_;
};

class OracleDetector final : public brel::IDetector {
 public:
  OracleDetector(std::shared_ptr<brel::IDetector> real,
                 const std::set<std::pair<std::string, bool>>& tested,
                 Findings& findings)
      : real_(std::move(real)), tested_(tested), findings_(findings) {}
  std::shared_ptr<brel::IAttribute> getAttribute(
      const std::string& name) const override {
    return real_->getAttribute(name);
  }
  std::int32_t getNameCount() const override { return real_->getNameCount(); }
  const std::string& getNameAt(std::int32_t index) const override {
    return real_->getNameAt(index);
  }
  void check(std::shared_ptr<brel::ISettings> settings,
             std::shared_ptr<brel::IConflictBuilder> conflicts) const override {
    real_->check(std::move(settings), std::move(conflicts));
  }
  std::shared_ptr<brel::IResolver> createResolver() const override {
    return std::make_shared<OracleResolver>(real_->createResolver(), real_,
                                            tested_, findings_);
  }
  const brel::IDetector* real() const { return real_.get(); }

 private:
  std::shared_ptr<brel::IDetector> real_;
  const std::set<std::pair<std::string, bool>>& tested_;
  Findings& findings_;
};

// The reference catalog, its detectors wrapped (the same wrapper for the
// same detector, as the session's cache expects).
class OracleCatalog final : public brel::ICatalog {
 public:
  OracleCatalog(std::shared_ptr<brel::ICatalog> real, Findings& findings)
      : real_(std::move(real)), findings_(findings) {}
  std::shared_ptr<brel::ICatalogBuilder> getBuilder() override {
    return real_->getBuilder();
  }
  std::shared_ptr<brel::IDetector> getDetector() override {
    auto detector = real_->getDetector();
    if (wrapper_ == nullptr || wrapper_->real() != detector.get()) {
      wrapper_ = std::make_shared<OracleDetector>(detector, tested, findings_);
    }
    return wrapper_;
  }
  std::set<std::pair<std::string, bool>> tested;  // (name, symbolic)

 private:
  std::shared_ptr<brel::ICatalog> real_;
  Findings& findings_;
  std::shared_ptr<OracleDetector> wrapper_;
};

// An attribute of the module's vocabulary the rules may test.
struct Attribute {
  const char* name;
  std::vector<std::string> symbols;  // empty: numeric
  std::int32_t lower;
  std::int32_t upper;
  std::function<void(ch::DeliverSetAttributes&)> query;
};

const std::vector<Attribute>& Vocabulary() {
  using A = ch::DeliverSetAttributes;
  static const std::vector<Attribute> attributes = {
      {"output_location",
       {"PRINTER_TOP", "STACKER_1_TRAY1", "STACKER_1_TRAY2", "STAPLER_1_TRAY",
        "STAPLER_1_BOOKLET"},
       0,
       0,
       [](A& a) { a.setOutputLocation(true); }},
      {"staple", {"NONE", "ONE", "TWO"}, 0, 0, [](A& a) { a.setStaple(true); }},
      {"fold",
       {"NONE", "Z_FOLD", "HALF_FOLD"},
       0,
       0,
       [](A& a) { a.setFold(true); }},
      {"plexity",
       {"SIMPLEX", "DUPLEX"},
       0,
       0,
       [](A& a) { a.setPlexity(true); }},
      {"surface",
       {"NORMAL", "COATED_1SIDED", "TRANSPARENT_FILM"},
       0,
       0,
       [](A& a) { a.setSurface(true); }},
      {"feed_direction",
       {"LEF", "SEF"},
       0,
       0,
       [](A& a) { a.setFeedDirection(true); }},
      {"face_direction",
       {"DOWN", "UP"},
       0,
       0,
       [](A& a) { a.setFaceDirection(true); }},
      {"sheet_order",
       {"NORMAL", "REVERSE"},
       0,
       0,
       [](A& a) { a.setSheetOrder(true); }},
      {"punch", {"NONE", "TWO", "THREE"}, 0, 0, [](A& a) { a.setPunch(true); }},
      {"media_weight", {}, 52, 450, [](A& a) { a.setMediaWeight(true); }},
      {"media_width", {}, 1000, 3300, [](A& a) { a.setMediaWidth(true); }},
      {"media_height", {}, 1000, 4880, [](A& a) { a.setMediaHeight(true); }},
  };
  return attributes;
}

// Media sizes the rules and deliver sets pick from: the replacement size
// among them, so that keeping and replacing meet in one class or two.
constexpr std::int32_t kWidths[] = {2100, 2970, 3200, 1480};
constexpr std::int32_t kHeights[] = {2970, 4200, 4500, 2100};

struct Generated {
  std::vector<std::size_t> attributes;  // into Vocabulary()
  std::vector<std::pair<ch::DeliverSet, ch::DeliverSetAttributes>> requests;
};

// A rule set over five to seven attributes (the media width and height among
// them more often than not) and deliver sets on it.
Generated Configure(std::uint32_t seed,
                    cfg::IContradictionConfiguration& server,
                    std::set<std::pair<std::string, bool>>& tested) {
  std::mt19937 random(seed);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const auto& vocabulary = Vocabulary();
  Generated generated;
  std::vector<std::size_t> order(vocabulary.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  std::shuffle(order.begin(), order.end(), random);
  const int count = pick(5, 7);
  bool media = pick(1, 100) <= 70;
  for (std::size_t i = 0; i < order.size() &&
                          static_cast<int>(generated.attributes.size()) < count;
       ++i) {
    const std::string name = vocabulary[order[i]].name;
    if (name.starts_with("media_w") || name.starts_with("media_h")) {
      continue;
    }
    generated.attributes.push_back(order[i]);
  }
  if (media) {
    for (std::size_t i = 0; i < vocabulary.size(); ++i) {
      const std::string name = vocabulary[i].name;
      if (name == "media_width" || name == "media_height") {
        generated.attributes.push_back(i);
      }
    }
  }

  const std::shared_ptr<cfg::IBuilder> builder = server.createBuilder();
  tested.clear();
  for (const std::size_t a : generated.attributes) {
    const Attribute& attribute = vocabulary[a];
    if (attribute.symbols.empty()) {
      builder->createNumericAttribute(
          attribute.name, cfg::Range(attribute.lower, attribute.upper));
    } else {
      builder->createSymbolicAttribute(attribute.name, attribute.symbols);
    }
  }
  auto numbers = [](const std::string& name) -> const std::int32_t* {
    return name == "media_width" ? kWidths : kHeights;
  };
  const int rules = pick(4, 9);
  for (int r = 0; r < rules; ++r) {
    std::vector<cfg::Predicate> predicates;
    std::vector<std::size_t> chosen = generated.attributes;
    std::shuffle(chosen.begin(), chosen.end(), random);
    chosen.resize(static_cast<std::size_t>(
        std::min<int>(pick(2, 3), static_cast<int>(chosen.size()))));
    for (const std::size_t a : chosen) {
      const Attribute& attribute = vocabulary[a];
      tested.insert({attribute.name, !attribute.symbols.empty()});
      if (attribute.symbols.empty()) {
        const std::string name = attribute.name;
        if (name == "media_weight") {
          const int low = pick(0, 1) == 0 ? 52 : 200;
          predicates.emplace_back(cfg::NumericPredicate(
              name, {cfg::Range(low, low + pick(50, 250))}));
        } else {
          const std::int32_t value = numbers(name)[pick(0, 3)];
          predicates.emplace_back(cfg::NumericPredicate(
              name, {cfg::Range(value - pick(0, 200), value + pick(0, 200))}));
        }
      } else {
        cfg::SymbolList symbols;
        for (const std::string& s : attribute.symbols) {
          if (pick(1, 100) <= 45) {
            symbols.push_back(s);
          }
        }
        if (symbols.empty()) {
          symbols.push_back(attribute.symbols.front());
        }
        predicates.emplace_back(
            cfg::SymbolicPredicate(attribute.name, symbols));
      }
    }
    builder->addContradiction(predicates, cfg::ContradictionType::kType1,
                              Numbered("rule ", r), "");
  }
  builder->commit();

  for (int d = 0; d < 14; ++d) {
    ch::DeliverSet deliverSet;
    ch::DeliverSetAttributes queried;
    for (const std::size_t a : generated.attributes) {
      const Attribute& attribute = vocabulary[a];
      const int state = pick(1, 100);
      if (state <= 15) {
        attribute.query(queried);
        continue;
      }
      if (state <= 25) {
        continue;  // no value
      }
      const std::string name = attribute.name;
      if (!attribute.symbols.empty()) {
        DeliverSetMap::SetSymbolicValue(
            deliverSet, name,
            attribute.symbols[static_cast<std::size_t>(
                pick(0, static_cast<int>(attribute.symbols.size()) - 1))]);
      } else if (name == "media_weight") {
        DeliverSetMap::SetNumericValue(deliverSet, name, pick(60, 400));
      } else {
        DeliverSetMap::SetNumericValue(deliverSet, name,
                                       numbers(name)[pick(0, 3)]);
      }
    }
    generated.requests.emplace_back(deliverSet, queried);
  }
  return generated;
}

// Rule sets 1 to 12, and some where a strong search that added up the
// media width's and height's prices, or kept only the cheaper of candidates
// the rules cannot tell apart, would choose wrongly; BREL_ORACLE_SEEDS=<n>
// runs rule sets 1 to n instead.
std::vector<std::uint32_t> RuleSets() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any other thread runs
  if (const char* env = std::getenv("BREL_ORACLE_SEEDS")) {
    std::vector<std::uint32_t> all(
        static_cast<std::size_t>(std::max(1, std::atoi(env))));
    for (std::size_t i = 0; i < all.size(); ++i) {
      all[i] = static_cast<std::uint32_t>(i + 1);
    }
    return all;
  }
  return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 28, 283};
}

class SessionOracleTest : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(SessionOracleTest, SessionsResolveAsCheaplyAsBruteForce) {
  Findings findings;
  auto catalog = std::make_shared<OracleCatalog>(
      brel::ReferenceCatalog::Create({.plainSearchNodes = GetParam()}),
      findings);
  brel::ScopedCatalog installed(catalog);
  const std::shared_ptr<BuilderServer> configuration =
      BuilderServer::Construct();
  const std::shared_ptr<CHServer> server = CHServer::Construct();
  const std::shared_ptr<ch::IServerSession> session =
      server->registerClient("oracle");
  iface::log::ScopedLogCapture capture;  // "Could not resolve" is expected
  for (const std::uint32_t seed : RuleSets()) {
    SCOPED_TRACE(Numbered("rule set ", seed));
    const Generated generated =
        Configure(seed, *configuration, catalog->tested);
    for (std::size_t r = 0; r < generated.requests.size(); ++r) {
      SCOPED_TRACE(Numbered("request ", r));
      findings.differences.clear();
      session->resolveContradictions(generated.requests[r].first,
                                     generated.requests[r].second);
      EXPECT_EQ(findings.differences, std::vector<std::string>{});
    }
  }
  // The rule sets and deliver sets keep the oracle meaningful: many
  // resolutions, some of them changing the media size.
  EXPECT_GT(findings.resolutions, 60);
  EXPECT_GT(findings.mediaChanges, 3);
}

INSTANTIATE_TEST_SUITE_P(Searches, SessionOracleTest,
                         ::testing::Values(brel::kDefaultPlainSearchNodes, 0),
                         [](const ::testing::TestParamInfo<std::int64_t>& i) {
                           return i.param == 0 ? std::string("StrongFirst")
                                               : std::string("PlainFirst");
                         });

}  // namespace
}  // namespace kelv::testing
