// Fuzzes the module end to end, where outside rules and outside settings
// enter: a rule set decoded from the input is declared through the
// configuration server and committed into a fresh reference catalog; then a
// client session is asked, for a deliver set and queried marks decoded from
// the input, for the catalog's names and allowed values, both contradiction
// listings and a resolution. Some inputs configure a second pass and ask
// again on the same session. Then other clients come and go on the same
// server (see Churn).
//
// Names and symbols come mostly from the module's vocabulary, sometimes they
// are any text; ranges take any bounds (the int32 extremes, lower above
// upper); contradictions mix predicates of both kinds, of neither kind and on
// undeclared attributes; configured types go outside 0 to 2; labels,
// descriptions and the client's name carry printf directives. The catalog
// searches with its default limits, or with the strong search from the
// start, or within a small node budget.
//
// Beside the sanitizers' findings, the target checks what the module
// promises, against a model of the configuration pass it builds alongside:
// the names and allowed values of the committed attributes; the exact list
// of contradictions each listing reports; the traces that carry outside text
// word for word (text from outside is never a format); no report of an
// internal inconsistency; that a resolution holds only values the
// resolution may choose, and, when it reports success, leaves no
// contradiction (see CheckResolution for exactly what that means); and that
// the server's list jobs log exactly what a list kept by hand says, in
// order, and let go of every session once it is unlisted.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "brel_builder_server.h"
#include "brel_deliverset.h"
#include "brel_reports.h"
#include "brel_server.h"
#include "brel_serversession.h"
#include "brel_symbols.h"
#include "fuzz_support.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/catalog.h"
#include "iface/ch/chi.h"
#include "iface/ch/records.h"
#include "iface/chconfigi/configuration.h"
#include "iface/chconfigi/records.h"
#include "iface/log/log.h"

namespace kelv::fuzzing {
namespace {

namespace brel = ::kelv::iface::brel;
namespace cfg = ::kelv::iface::chconfigi;
using ::kelv::dorvani::brel::BuilderServer;
using ::kelv::dorvani::brel::CHServer;

// Bounds that keep one execution cheap.
constexpr int kMostBuilderCalls = 24;
constexpr int kMostSymbols = 8;
constexpr int kMostPredicates = 4;
constexpr int kMostRanges = 3;

constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// The replacement media size of a resolution.
constexpr std::int32_t kReplacementWidth = 2100;
constexpr std::int32_t kReplacementHeight = 2970;

constexpr std::string_view kResolveFunction =
    "kelv::dorvani::brel::CHServerSession::resolveContradictions";
constexpr std::string_view kFoundFunction =
    "kelv::dorvani::brel::ConflictQuery::setContradiction";
constexpr std::string_view kRegisterFunction =
    "kelv::dorvani::brel::CHServer::registerClient";
constexpr std::string_view kAddFunction =
    "kelv::dorvani::brel::CHServer::addServerSession";
constexpr std::string_view kRemoveFunction =
    "kelv::dorvani::brel::CHServer::removeServerSession";
constexpr std::string_view kUnresolved = dorvani::brel::kUnresolvedReport;

// Reports that no configuration, deliver set or marks can cause: each one
// means that the module's own pieces disagree with each other. Each is the
// start of a report's text (outside text may appear later in a report, and
// may spell these words too).
constexpr std::array<std::string_view, 12> kInconsistencies{{
    "Unbalanced weight",
    "No weight for attribute",
    "Resolve is already finished.",
    "Settings could not be resolved.",
    "Unbalanced predicate stack",
    "Popping too many predicates",
    "Incorrect contradiction type",
    "The predicate is not numeric",
    "The predicate is not symbolic",
    "No options",
    "The attribute is not symbolic [attr=",
    "Detector is expired.",
}};

// Texts with printf directives and terminal controls, for labels,
// descriptions and client names.
const std::vector<std::string>& HostileTexts() {
  static const std::vector<std::string> texts{
      "",           "%s",
      "%n%n%n%n",   "%x %d %p %s",
      "%1$s%2$n",   "%.*s%*d",
      "%99999999d", "label",
      "\n\x1b[31m", std::string(3, '\0'),
      "100% off",   "Duplex on %s"};
  return texts;
}

std::string PickHostileText(FuzzedDataProvider& input) {
  return input.ConsumeBool() ? PickFrom(input, HostileTexts()) : AnyText(input);
}

// The values each attribute's resolution may write, as texts; empty for
// output_location (the catalog's trays) and the numeric ones.
struct Resolvable {
  std::string_view name;
  std::array<std::string_view, 2> symbols;
};
constexpr std::array<Resolvable, 26> kResolvable{{
    {"output_location", {}},
    {"feed_direction", {"LEF", "SEF"}},
    {"header_direction", {"UP", "DOWN"}},
    {"stack_method", {"NONE"}},
    {"face_direction", {"DOWN", "UP"}},
    {"sheet_order", {"NORMAL", "REVERSE"}},
    {"resolution", {"600x600"}},
    {"staple", {"NONE"}},
    {"staple_location", {"NONE"}},
    {"perfect_bound", {"NONE"}},
    {"bind_location", {"NONE"}},
    {"fold", {"NONE"}},
    {"punch", {"NONE"}},
    {"punch_location", {"NONE"}},
    {"crease", {"CREASE_OFF"}},
    {"media_weight", {}},
    {"surface", {"NORMAL"}},
    {"mirror", {"FALSE"}},
    {"shape", {"NORMAL"}},
    {"trimming", {"NONE"}},
    {"trim_amount_width", {}},
    {"trim_amount_height", {}},
    {"saddle_press", {"FALSE"}},
    {"plexity", {"SIMPLEX"}},
    {"media_width", {}},
    {"media_height", {}},
}};

const Resolvable* FindResolvable(std::string_view name) {
  for (const Resolvable& row : kResolvable) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// The model of one configuration pass

// An attribute as the builder declared it into the catalog.
struct ModelAttribute {
  std::string name;
  bool symbolic = false;
  bool numeric = false;
  std::vector<std::pair<std::string, bool>> symbols;  // text, enabled
  std::int32_t lower = kInt32Min;
  std::int32_t upper = kInt32Max;

  bool enabledSymbol(const std::string& text) const {
    for (const auto& [symbol, enabled] : symbols) {
      if (enabled && symbol == text) return true;
    }
    return false;
  }
};

// A contradiction the builder added: each predicate symbolic or numeric, on
// an attribute of its kind.
struct ModelContradiction {
  std::vector<cfg::Predicate> predicates;
  ch::ContradictionType type;
  std::string label;
  std::string description;
};

// What the catalog holds after the pass: the builder's checks, replayed.
struct Model {
  std::vector<ModelAttribute> attributes;  // in order of first declaration
  std::vector<ModelContradiction> contradictions;
  bool committed = false;

  const ModelAttribute* find(const std::string& name) const {
    for (const ModelAttribute& attribute : attributes) {
      if (attribute.name == name) return &attribute;
    }
    return nullptr;
  }
  ModelAttribute& declare(const std::string& name) {
    for (ModelAttribute& attribute : attributes) {
      if (attribute.name == name) return attribute;
    }
    ModelAttribute& added = attributes.emplace_back();
    added.name = name;
    return added;
  }
  bool accepts(const cfg::Predicate& predicate) const {
    const ModelAttribute* attribute = find(predicate.getName());
    if (attribute == nullptr) return false;
    if (predicate.instanceOf<cfg::NumericPredicate>()) {
      return attribute->numeric;
    }
    if (predicate.instanceOf<cfg::SymbolicPredicate>()) {
      return attribute->symbolic;
    }
    return false;
  }
};

// The symbols that make sense for the attribute `name`: the trays of a tray
// attribute, the symbols of an enumeration's or boolean's values, every
// symbol for any other name.
const std::vector<std::string>& NaturalSymbols(const std::string& name) {
  static const std::vector<std::vector<std::string>> byStem = [] {
    std::vector<std::vector<std::string>> all;
    for (const StemAccess& stem : Stems()) {
      std::vector<std::string> symbols;
      if (stem.tray) {
        symbols = TrayTexts();
      } else if (!stem.numeric) {
        for (const std::string& text : SymbolTexts()) {
          ch::DeliverSet probe;
          DeliverSetMap::SetSymbolicValue(probe, stem.name, text);
          const std::string* read = nullptr;
          if (DeliverSetMap::GetSymbolicValue(probe, stem.name, read) &&
              *read == text) {
            symbols.push_back(text);
          }
        }
      }
      all.push_back(std::move(symbols));
    }
    return all;
  }();
  const std::vector<StemAccess>& stems = Stems();
  for (std::size_t i = 0; i < stems.size(); ++i) {
    if (stems[i].name == name && !byStem[i].empty()) return byStem[i];
  }
  return SymbolTexts();
}

std::string PickSymbol(FuzzedDataProvider& input, const std::string& name) {
  switch (input.ConsumeIntegralInRange(0, 9)) {
    case 0:
      return PickFrom(input, SymbolTexts());
    case 1:
      return AnyText(input);
    default:
      return PickFrom(input, NaturalSymbols(name));
  }
}

std::vector<std::string> PickSymbols(FuzzedDataProvider& input,
                                     const std::string& name, int most) {
  std::vector<std::string> symbols;
  const int count = input.ConsumeIntegralInRange(0, most);
  for (int i = 0; i < count; ++i) symbols.push_back(PickSymbol(input, name));
  return symbols;
}

std::int32_t PickBound(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 7)) {
    case 0:
      return kInt32Min;
    case 1:
      return kInt32Max;
    case 2:
      return input.ConsumeIntegral<std::int32_t>();
    case 3:
      return input.ConsumeBool() ? kReplacementWidth : kReplacementHeight;
    default:
      return input.ConsumeIntegralInRange<std::int32_t>(-4, 4000);
  }
}

// A name for a predicate or a flag: mostly one declared so far, of the
// predicate's kind.
std::string PickDeclaredName(FuzzedDataProvider& input, const Model& model,
                             bool symbolic) {
  std::vector<const ModelAttribute*> fitting;
  for (const ModelAttribute& attribute : model.attributes) {
    if (symbolic ? attribute.symbolic : attribute.numeric) {
      fitting.push_back(&attribute);
    }
  }
  switch (fitting.empty() ? 0 : input.ConsumeIntegralInRange(0, 7)) {
    case 0:
      return PickAttributeName(input);
    case 1:
      if (!model.attributes.empty()) {
        return model
            .attributes[input.ConsumeIntegralInRange<std::size_t>(
                0, model.attributes.size() - 1)]
            .name;
      }
      return PickAttributeName(input);
    default:
      return fitting[input.ConsumeIntegralInRange<std::size_t>(
                         0, fitting.size() - 1)]
          ->name;
  }
}

// A symbol for a predicate on `name`: mostly one the attribute declares.
std::string PickRuleSymbol(FuzzedDataProvider& input, const Model& model,
                           const std::string& name) {
  const ModelAttribute* attribute = model.find(name);
  if (attribute != nullptr && !attribute->symbols.empty() &&
      input.ConsumeIntegralInRange(0, 2) != 0) {
    return attribute
        ->symbols[input.ConsumeIntegralInRange<std::size_t>(
            0, attribute->symbols.size() - 1)]
        .first;
  }
  return PickSymbol(input, name);
}

// A closed range, mostly a narrow one, sometimes with any bounds.
cfg::Range PickRange(FuzzedDataProvider& input) {
  const std::int32_t lower = PickBound(input);
  if (input.ConsumeIntegralInRange(0, 3) == 0) {
    return cfg::Range(lower, PickBound(input));
  }
  const std::int64_t upper =
      std::int64_t{lower} + input.ConsumeIntegralInRange(0, 500);
  return cfg::Range(lower, static_cast<std::int32_t>(
                               std::min<std::int64_t>(upper, kInt32Max)));
}

cfg::Predicate PickPredicate(FuzzedDataProvider& input, const Model& model) {
  const int kind = input.ConsumeIntegralInRange(0, 19);
  if (kind == 0) return cfg::Predicate();  // of neither kind
  const bool symbolic = kind <= 12;
  const std::string name = PickDeclaredName(input, model, symbolic);
  if (symbolic) {
    std::vector<std::string> symbols;
    const int count = input.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < count; ++i) {
      symbols.push_back(PickRuleSymbol(input, model, name));
    }
    return cfg::SymbolicPredicate(name, std::move(symbols));
  }
  std::vector<cfg::Range> ranges;
  const int count = input.ConsumeIntegralInRange(0, kMostRanges);
  for (int i = 0; i < count; ++i) ranges.push_back(PickRange(input));
  return cfg::NumericPredicate(name, std::move(ranges));
}

cfg::ContradictionType PickType(FuzzedDataProvider& input) {
  if (input.ConsumeIntegralInRange(0, 7) == 0) {
    return static_cast<cfg::ContradictionType>(
        input.ConsumeIntegral<std::int32_t>());
  }
  return static_cast<cfg::ContradictionType>(
      input.ConsumeIntegralInRange(0, 2));
}

// The client's type of a configured type: 0 to 2 as they are, any other
// value as the catalog's type 3, that is 2.
ch::ContradictionType ClientType(cfg::ContradictionType type) {
  const auto value = static_cast<std::int32_t>(type);
  return value >= 0 && value <= 2 ? static_cast<ch::ContradictionType>(value)
                                  : ch::ContradictionType::kType2;
}

// Declares a rule set decoded from `input` on `builder` and replays the
// builder's checks into `model`; commits unless the input says otherwise.
void Configure(FuzzedDataProvider& input, cfg::IBuilder& builder,
               Model& model) {
  const int calls = input.ConsumeIntegralInRange(0, kMostBuilderCalls);
  std::vector<std::string> numericNames;
  std::vector<std::string> symbolicNames;
  auto declared = [](const std::vector<std::string>& names,
                     const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  // Most rule sets start as a printer line's do, with some of the settings
  // that resolution changes most; then any calls follow.
  std::vector<std::string> core;
  if (input.ConsumeBool()) {
    for (const char* name :
         {"output_location", "media_width", "media_height", "feed_direction",
          "face_direction", "staple", "plexity", "surface", "media_weight"}) {
      if (input.ConsumeBool()) core.emplace_back(name);
    }
  }
  for (int call = 0; call < calls + static_cast<int>(core.size()) &&
                     input.remaining_bytes() > 0;
       ++call) {
    const std::string coreName =
        static_cast<std::size_t>(call) < core.size() ? core[call] : "";
    const StemAccess* coreStem =
        coreName.empty() ? nullptr : FindStem(coreName);
    const int what = coreStem != nullptr ? (coreStem->numeric ? 6 : 0)
                                         : input.ConsumeIntegralInRange(0, 19);
    if (what <= 5) {
      const std::string name =
          coreName.empty() ? PickAttributeName(input) : coreName;
      const std::vector<std::string> symbols =
          PickSymbols(input, name, kMostSymbols);
      builder.createSymbolicAttribute(name, symbols);
      if (!model.committed && !declared(symbolicNames, name)) {
        symbolicNames.push_back(name);
        ModelAttribute& attribute = model.declare(name);
        attribute.symbolic = true;
        for (const std::string& symbol : symbols) {
          attribute.symbols.emplace_back(symbol, true);
        }
      }
    } else if (what <= 9) {
      const std::string name =
          coreName.empty() ? PickAttributeName(input) : coreName;
      const cfg::Range range =
          coreName.empty()
              ? cfg::Range(PickBound(input), PickBound(input))
              : cfg::Range(input.ConsumeIntegralInRange(0, 2000),
                           input.ConsumeIntegralInRange(2000, 5000));
      builder.createNumericAttribute(name, range);
      if (!model.committed && !declared(numericNames, name)) {
        numericNames.push_back(name);
        ModelAttribute& attribute = model.declare(name);
        attribute.numeric = true;
        attribute.lower = range.getLowerBound();
        attribute.upper = range.getUpperBound();
      }
    } else if (what <= 11) {
      const std::string name = PickDeclaredName(input, model, true);
      std::vector<std::string> symbols;
      const int count = input.ConsumeIntegralInRange(0, 3);
      for (int i = 0; i < count; ++i) {
        symbols.push_back(PickRuleSymbol(input, model, name));
      }
      const bool enabled = input.ConsumeBool();
      builder.setSymbolsEnabled(name, symbols, enabled);
      if (!model.committed && declared(symbolicNames, name)) {
        for (auto& [text, flag] : model.declare(name).symbols) {
          if (std::find(symbols.begin(), symbols.end(), text) !=
              symbols.end()) {
            flag = enabled;
          }
        }
      }
    } else if (what <= 18) {
      std::vector<cfg::Predicate> predicates;
      const int count = input.ConsumeIntegralInRange(0, kMostPredicates);
      for (int i = 0; i < count; ++i) {
        predicates.push_back(PickPredicate(input, model));
      }
      const cfg::ContradictionType type = PickType(input);
      const std::string label = PickHostileText(input);
      const std::string description = PickHostileText(input);
      builder.addContradiction(predicates, type, label, description);
      const bool sound = std::all_of(
          predicates.begin(), predicates.end(),
          [&](const cfg::Predicate& p) { return model.accepts(p); });
      if (!model.committed && sound) {
        model.contradictions.push_back(
            {predicates, ClientType(type), label, description});
      }
    } else {  // an early commit: what follows goes to a committed builder
      builder.commit();
      model.committed = true;
    }
  }
  if (!model.committed && input.ConsumeIntegralInRange(0, 15) != 0) {
    builder.commit();
    model.committed = true;
  }
}

// The numbers and tray texts worth trying in a deliver set of `model`'s
// rules: the bounds of its attributes and ranges and their neighbours, the
// media sizes and weight a resolution writes.
ValuePool PoolOf(const Model& model) {
  ValuePool pool{{0, 80, kReplacementWidth, kReplacementHeight}, TrayTexts()};
  auto add = [&](std::int32_t value) {
    pool.numbers.push_back(value);
    if (value > kInt32Min) pool.numbers.push_back(value - 1);
    if (value < kInt32Max) pool.numbers.push_back(value + 1);
  };
  for (const ModelAttribute& attribute : model.attributes) {
    if (attribute.numeric) {
      add(attribute.lower);
      add(attribute.upper);
    }
    for (const auto& symbol : attribute.symbols) {
      pool.texts.push_back(symbol.first);
    }
  }
  for (const ModelContradiction& contradiction : model.contradictions) {
    for (const cfg::Predicate& predicate : contradiction.predicates) {
      if (const auto numeric = predicate.share<cfg::NumericPredicate>()) {
        for (const cfg::Range& range : numeric->getIncludedValues()) {
          add(range.getLowerBound());
          add(range.getUpperBound());
        }
      }
    }
  }
  return pool;
}

// A value in `range` of a numeric setting, or nothing for an empty range.
std::optional<std::int32_t> PickIn(FuzzedDataProvider& input,
                                   const cfg::Range& range) {
  const std::int32_t lower = range.getLowerBound();
  const std::int32_t upper = range.getUpperBound();
  if (lower > upper) return std::nullopt;
  return input.ConsumeIntegralInRange(lower, upper);
}

// A deliver set and queried marks for `model`'s rules: some settings at
// random, then the predicates of a few contradictions made to hold, by a
// value they allow or a queried mark, so that listings and resolutions have
// work to do.
void MakeSettings(FuzzedDataProvider& input, const Model& model,
                  const ValuePool& pool, ch::DeliverSet& deliverSet,
                  ch::DeliverSetAttributes& attributes) {
  for (const StemAccess& stem : Stems()) {
    const int how = input.ConsumeIntegralInRange(0, 15);
    if (how >= 4) continue;
    if (how == 0 || stem.numeric) {
      stem.setRaw(input, pool, deliverSet);
    } else if (stem.tray) {
      DeliverSetMap::SetSymbolicValue(deliverSet, stem.name,
                                      PickText(input, pool));
    } else {
      DeliverSetMap::SetSymbolicValue(deliverSet, stem.name,
                                      PickSymbol(input, stem.name));
    }
  }
  attributes = MakeAttributes(input);
  if (model.contradictions.empty()) return;
  const int targets = input.ConsumeIntegralInRange(0, 2);
  for (int target = 0; target < targets; ++target) {
    const ModelContradiction& contradiction =
        model.contradictions[input.ConsumeIntegralInRange<std::size_t>(
            0, model.contradictions.size() - 1)];
    for (const cfg::Predicate& predicate : contradiction.predicates) {
      const StemAccess* stem = FindStem(predicate.getName());
      if (stem == nullptr) continue;
      if (input.ConsumeIntegralInRange(0, 5) == 0) {
        stem->mark(attributes, true);
        continue;
      }
      if (const auto symbolic = predicate.share<cfg::SymbolicPredicate>()) {
        const std::vector<std::string>& symbols = symbolic->getIncludedValues();
        if (!stem->numeric && !symbols.empty()) {
          DeliverSetMap::SetSymbolicValue(deliverSet, stem->name,
                                          PickFrom(input, symbols));
        }
      } else if (stem->numeric) {
        const std::vector<cfg::Range>& ranges =
            predicate.share<cfg::NumericPredicate>()->getIncludedValues();
        if (ranges.empty()) continue;
        if (const std::optional<std::int32_t> value =
                PickIn(input, ranges[input.ConsumeIntegralInRange<std::size_t>(
                                  0, ranges.size() - 1)])) {
          DeliverSetMap::SetNumericValue(deliverSet, stem->name, *value);
        }
      }
      stem->mark(attributes, false);
    }
  }
}

// ---------------------------------------------------------------------------
// The contradictions the module must report

// What the settings view answers for the attribute `name` read as the kind
// `symbolic`: 0 no value, 1 a value, 2 open.
struct Reading {
  int state = 0;
  const std::string* symbol = nullptr;
  std::int32_t number = 0;
};

Reading Read(const ch::DeliverSet& deliverSet,
             const ch::DeliverSetAttributes* attributes,
             const std::string& name, bool symbolic) {
  Reading reading;
  const StemAccess* stem = FindStem(name);
  if (stem == nullptr) return reading;
  if (attributes != nullptr && stem->marked(*attributes)) {
    reading.state = 2;
  } else if (symbolic && !stem->numeric) {
    reading.state =
        DeliverSetMap::GetSymbolicValue(deliverSet, name, reading.symbol) ? 1
                                                                          : 0;
  } else if (!symbolic && stem->numeric) {
    reading.state =
        DeliverSetMap::GetNumericValue(deliverSet, name, reading.number) ? 1
                                                                         : 0;
  }
  return reading;
}

// Whether `predicate` holds: a set value it allows; for an open value, some
// value the catalog's attribute can take (an enabled symbol, a number within
// the bounds).
bool Holds(const cfg::Predicate& predicate, const ModelAttribute& attribute,
           const ch::DeliverSet& deliverSet,
           const ch::DeliverSetAttributes* attributes) {
  if (const auto symbolic = predicate.share<cfg::SymbolicPredicate>()) {
    const Reading reading =
        Read(deliverSet, attributes, symbolic->getName(), true);
    for (const std::string& symbol : symbolic->getIncludedValues()) {
      if ((reading.state == 1 && symbol == *reading.symbol) ||
          (reading.state == 2 && attribute.enabledSymbol(symbol))) {
        return true;
      }
    }
    return false;
  }
  const auto numeric = predicate.share<cfg::NumericPredicate>();
  const Reading reading =
      Read(deliverSet, attributes, numeric->getName(), false);
  for (const cfg::Range& range : numeric->getIncludedValues()) {
    const std::int64_t lower = range.getLowerBound();
    const std::int64_t upper = range.getUpperBound();
    if (reading.state == 1 && lower <= reading.number &&
        reading.number <= upper) {
      return true;
    }
    if (reading.state == 2 &&
        std::max<std::int64_t>(lower, attribute.lower) <=
            std::min<std::int64_t>(upper, attribute.upper)) {
      return true;
    }
  }
  return false;
}

// The contradictions of `model` that hold for `deliverSet`, as indices in
// configuration order: those whose predicates all hold (one without
// predicates never does).
std::vector<std::size_t> Holding(const Model& model,
                                 const ch::DeliverSet& deliverSet,
                                 const ch::DeliverSetAttributes* attributes) {
  std::vector<std::size_t> holding;
  for (std::size_t i = 0; i < model.contradictions.size(); ++i) {
    const std::vector<cfg::Predicate>& predicates =
        model.contradictions[i].predicates;
    const bool holds =
        !predicates.empty() &&
        std::all_of(predicates.begin(), predicates.end(),
                    [&](const cfg::Predicate& predicate) {
                      return Holds(predicate, *model.find(predicate.getName()),
                                   deliverSet, attributes);
                    });
    if (holds) holding.push_back(i);
  }
  return holding;
}

// The records a listing must give for the `holding` contradictions: type,
// label and the allowed values of the predicates, a later predicate on the
// same attribute replacing an earlier one.
std::vector<ch::Contradiction> Records(
    const Model& model, const std::vector<std::size_t>& holding) {
  std::vector<ch::Contradiction> records;
  for (const std::size_t index : holding) {
    const ModelContradiction& contradiction = model.contradictions[index];
    ch::DeliverSetValues values;
    for (const cfg::Predicate& predicate : contradiction.predicates) {
      const StemAccess* stem = FindStem(predicate.getName());
      if (stem == nullptr) continue;
      if (const auto symbolic = predicate.share<cfg::SymbolicPredicate>()) {
        if (!stem->numeric) {
          stem->setList(values, symbolic->getIncludedValues(), {});
        }
      } else if (stem->numeric) {
        std::vector<ch::Range> ranges;
        for (const cfg::Range& range :
             predicate.share<cfg::NumericPredicate>()->getIncludedValues()) {
          ranges.emplace_back(range.getLowerBound(), range.getUpperBound());
        }
        stem->setList(values, {}, ranges);
      }
    }
    ch::Contradiction& record = records.emplace_back();
    record.setType(contradiction.type);
    record.setLabel(contradiction.label);
    record.setValues(std::move(values));
  }
  return records;
}

// The traces of a check that finds the `holding` contradictions.
std::vector<std::string> FoundTraces(const Model& model,
                                     const std::vector<std::size_t>& holding) {
  std::vector<std::string> traces;
  for (const std::size_t index : holding) {
    const ModelContradiction& contradiction = model.contradictions[index];
    traces.push_back("Found contradiction [label=" + contradiction.label +
                     "]: " + contradiction.description);
  }
  return traces;
}

// The names the catalog must list: the declared ones, in order.
std::vector<std::string> ExpectedNames(const Model& model) {
  std::vector<std::string> names;
  for (const ModelAttribute& attribute : model.attributes) {
    names.push_back(attribute.name);
  }
  return names;
}

// The values getValues() must give for `attributes`: for every marked
// attribute the catalog declares, its enabled symbols or its bounds, when
// the attribute map has it of the same kind (symbolic when declared both
// ways).
ch::DeliverSetValues ExpectedValues(
    const Model& model, const ch::DeliverSetAttributes& attributes) {
  ch::DeliverSetValues values;
  for (const StemAccess& stem : Stems()) {
    const ModelAttribute* attribute = model.find(stem.name);
    if (!stem.marked(attributes) || attribute == nullptr) continue;
    if (attribute->symbolic) {
      if (stem.numeric) continue;
      std::vector<std::string> enabled;
      for (const auto& [text, flag] : attribute->symbols) {
        if (flag) enabled.push_back(text);
      }
      stem.setList(values, enabled, {});
    } else if (stem.numeric) {
      stem.setList(values, {}, {ch::Range(attribute->lower, attribute->upper)});
    }
  }
  return values;
}

// ---------------------------------------------------------------------------
// What a resolution promises

// What the resolver may have done with one axis of the media size.
enum class Axis {
  kLeft,      // nothing: the axis keeps its state in the search
  kReplaced,  // the replacement value
  kOwn,       // the deliver set's own value, kept
};

// One axis of the request.
struct AxisFacts {
  bool has;                  // the deliver set has a value
  std::int32_t value;        // that value
  bool marked;               // the client marked it queried
  bool openInSearch;         // queried during the search
  std::int32_t replacement;  // the value a media change writes

  // The deliver set's own value is a candidate of the search.
  bool ownCandidate() const { return has && !marked && value > 0; }
  // The choice keeps the deliver set's size on this axis, so that no media
  // size is written.
  bool keepsSize(Axis axis) const {
    return axis != Axis::kReplaced || (has && !marked && value == replacement);
  }
};

// The deliver set and marks that evaluate as the search did, for one way
// the search may have treated the media size.
void SetAxis(const AxisFacts& facts, Axis axis, bool width,
             ch::DeliverSet& settings, ch::DeliverSetAttributes& marks) {
  const StemAccess& stem = *FindStem(width ? "media_width" : "media_height");
  auto set = [&](std::int32_t value) {
    if (width) {
      settings.setMediaWidth(value);
    } else {
      settings.setMediaHeight(value);
    }
  };
  switch (axis) {
    case Axis::kLeft:
      if (facts.openInSearch) stem.mark(marks, true);
      break;
    case Axis::kReplaced:
      set(facts.replacement);
      stem.mark(marks, false);
      break;
    case Axis::kOwn:
      set(facts.value);
      stem.mark(marks, false);
      break;
  }
}

// Checks a resolution `result` of `deliverSet` with `attributes`, `resolved`
// telling whether it was reported a success.
//
// Always: the result holds only settings the resolution may change, each at
// a value the resolution offers (a valid tray of the catalog, a direction,
// the "off" value of a finishing setting, media weight 80, trim amounts 0,
// the media size 2100 x 2970 on both axes at once), and only for attributes
// the deliver set has a value for or the client marked; it is empty when
// the deliver set contradicts nothing.
//
// On success: the search found values under which no contradiction holds,
// and the result holds exactly the values it chose, except for the media
// size. So the deliver set with the result applied, with the client's marks
// minus those of the attributes the result sets, contradicts nothing, where
// the media size is evaluated as the search saw it. That is not simply the
// result's size. During the search both axes are queried when the deliver
// set has either, and an axis the search leaves alone stays open: a rule on
// it holds when it allows a value within the attribute's bounds. A media
// size is written, 2100 x 2970 on both axes, exactly when the search did not
// keep the deliver set's size on both; a change is allowed only when every
// media value the search holds is the replacement, so it then left each
// axis open or chose the replacement. When the search changed one axis and
// left the other open, the written replacement on the open axis was never
// checked against the rules: it may be outside the attribute's bounds and
// meet a rule the open value did not. So the check asks whether one of the
// ways the search may have treated the two axes, consistent with the
// result, contradicts nothing.
void CheckResolution(ch::IServerSession& session, const Model& model,
                     const ch::DeliverSet& deliverSet,
                     const ch::DeliverSetAttributes& attributes,
                     const ch::DeliverSet& result, bool resolved,
                     bool contradicts) {
  if (!contradicts) {
    FUZZ_CHECK(result == ch::DeliverSet());
    FUZZ_CHECK(resolved);
    return;
  }

  const ModelAttribute* trays = model.find("output_location");
  for (const StemAccess& stem : Stems()) {
    if (!stem.has(result)) continue;
    const Resolvable* row = FindResolvable(stem.name);
    FUZZ_CHECK(row != nullptr);
    FUZZ_CHECK(stem.has(deliverSet) || stem.marked(attributes) ||
               row->name == "media_width" || row->name == "media_height");
    if (stem.numeric) continue;
    const std::string* symbol = nullptr;
    if (stem.name == "output_location") {  // a valid tray of the catalog
      FUZZ_CHECK(trays != nullptr &&
                 trays->enabledSymbol(result.getOutputLocation()));
      continue;
    }
    FUZZ_CHECK(DeliverSetMap::GetSymbolicValue(result, stem.name, symbol));
    FUZZ_CHECK(*symbol == row->symbols[0] || *symbol == row->symbols[1]);
  }
  if (result.hasMediaWeight()) FUZZ_CHECK(result.getMediaWeight() == 80);
  if (result.hasTrimAmountWidth()) FUZZ_CHECK(result.getTrimAmountWidth() == 0);
  if (result.hasTrimAmountHeight()) {
    FUZZ_CHECK(result.getTrimAmountHeight() == 0);
  }
  const bool writesSize = result.hasMediaWidth();
  FUZZ_CHECK(result.hasMediaHeight() == writesSize);
  if (writesSize) {
    FUZZ_CHECK(result.getMediaWidth() == kReplacementWidth);
    FUZZ_CHECK(result.getMediaHeight() == kReplacementHeight);
    FUZZ_CHECK(deliverSet.hasMediaWidth() || deliverSet.hasMediaHeight() ||
               attributes.getMediaWidth() || attributes.getMediaHeight());
  }
  if (!resolved) return;

  // The deliver set with the result applied, and the marks it leaves, but
  // for the media size.
  ch::DeliverSet settings = deliverSet;
  ch::DeliverSetAttributes marks = attributes;
  for (const StemAccess& stem : Stems()) {
    if (stem.name == "media_width" || stem.name == "media_height") continue;
    if (stem.has(result)) {
      stem.overlay(result, settings);
      stem.mark(marks, false);
    }
  }
  const bool anyMedia =
      deliverSet.hasMediaWidth() || deliverSet.hasMediaHeight();
  const AxisFacts width{deliverSet.hasMediaWidth(), deliverSet.getMediaWidth(),
                        attributes.getMediaWidth(),
                        anyMedia || attributes.getMediaWidth(),
                        kReplacementWidth};
  const AxisFacts height{
      deliverSet.hasMediaHeight(), deliverSet.getMediaHeight(),
      attributes.getMediaHeight(), anyMedia || attributes.getMediaHeight(),
      kReplacementHeight};
  constexpr std::array<Axis, 3> kAxes{Axis::kLeft, Axis::kReplaced, Axis::kOwn};
  for (const Axis w : kAxes) {
    if (w == Axis::kOwn && !width.ownCandidate()) continue;
    for (const Axis h : kAxes) {
      if (h == Axis::kOwn && !height.ownCandidate()) continue;
      if ((width.keepsSize(w) && height.keepsSize(h)) == writesSize) continue;
      if (writesSize && (w == Axis::kOwn || h == Axis::kOwn)) continue;
      ch::DeliverSet candidate = settings;
      ch::DeliverSetAttributes candidateMarks = marks;
      SetAxis(width, w, true, candidate, candidateMarks);
      SetAxis(height, h, false, candidate, candidateMarks);
      if (session.getContradictions(candidate, candidateMarks).empty()) {
        return;
      }
    }
  }
  Fail("a resolution reported as a success leaves a contradiction", __FILE__,
       __LINE__);
}

// ---------------------------------------------------------------------------
// One run

// What the server's worker logs for a list job, in the order the jobs run.
struct WorkerEntry {
  klog::Entry::Kind kind;
  std::string text;
  friend bool operator==(const WorkerEntry&, const WorkerEntry&) = default;
};

std::vector<WorkerEntry> WorkerEntries(const std::vector<klog::Entry>& all) {
  std::vector<WorkerEntry> entries;
  for (const klog::Entry& entry : all)
    entries.push_back({entry.kind, entry.text});
  return entries;
}

// Sessions of other clients that come and go on the same server once the
// requests are done, under names from outside (equal names included): some
// listed once more through addServerSession, some unregistered once too
// often, in an order decoded from `input`. Appends to `expected` what the
// worker's jobs log for them: each job's trace, and the report of each
// remove that finds no entry left. Unlists every entry before it returns
// and waits until the sessions are gone, so that none stays listed.
void Churn(FuzzedDataProvider& input, CHServer& server,
           std::vector<WorkerEntry>& expected) {
  struct Held {
    std::shared_ptr<dorvani::brel::CHServerSession> session;
    int listed = 0;  // entries of the server's list
  };
  std::vector<Held> held;
  const auto trace = [&](const Held& h, const char* job) {
    expected.push_back(
        {klog::Entry::Kind::kTrace,
         "Client (" + h.session->getClientName() + "): CHServer::" + job});
  };
  const auto unregister = [&](Held& h) {
    h.session->unregisterClient();
    trace(h, "removeServerSession");
    if (h.listed > 0) {
      --h.listed;
    } else {
      expected.push_back({klog::Entry::Kind::kReport,
                          "ServerSession for client (" +
                              h.session->getClientName() + ") not found"});
    }
  };
  const int steps = input.ConsumeIntegralInRange(0, 48);
  for (int step = 0; step < steps && input.remaining_bytes() > 0; ++step) {
    const int what = input.ConsumeIntegralInRange(0, 4);
    if (what <= 1 || held.empty()) {
      held.push_back({std::static_pointer_cast<dorvani::brel::CHServerSession>(
                          server.registerClient(PickHostileText(input))),
                      1});
      trace(held.back(), "addServerSession");
      continue;
    }
    Held& h =
        held[input.ConsumeIntegralInRange<std::size_t>(0, held.size() - 1)];
    if (what == 2) {
      server.addServerSession(h.session);
      ++h.listed;
      trace(h, "addServerSession");
    } else {
      unregister(h);
    }
  }
  std::vector<std::weak_ptr<dorvani::brel::CHServerSession>> gone;
  for (Held& h : held) {
    while (h.listed > 0) unregister(h);
    gone.push_back(h.session);
  }
  held.clear();
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (const auto& session : gone) {
    while (!session.expired()) {
      FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);
      std::this_thread::yield();
    }
  }
}

// The search limits of the catalog for `choice` (0 to 7): half the inputs
// search with the defaults, the others start with the strong search (which
// prices candidates on their own and bounds by shares of their costs) or
// stop at a small node budget, or both.
brel::ReferenceCatalogOptions SearchLimits(int choice) {
  brel::ReferenceCatalogOptions options;
  if (choice <= 1 || choice == 3) options.plainSearchNodes = 0;
  if (choice == 2) options.nodeBudget = 8;
  if (choice == 3) options.nodeBudget = 64;
  return options;
}

// The server clients register with; it lives as long as the process.
CHServer& Server() {
  static const std::shared_ptr<CHServer> server = CHServer::Construct();
  return *server;
}

// The reports among `entries` name no internal inconsistency.
void CheckConsistent(const std::vector<klog::Entry>& entries) {
  for (const klog::Entry& entry : entries) {
    if (entry.kind != klog::Entry::Kind::kReport) continue;
    for (const std::string_view inconsistency : kInconsistencies) {
      FUZZ_CHECK(!entry.text.starts_with(inconsistency));
    }
  }
}

// The texts of the traces of `function` among `entries`.
std::vector<std::string> TracesOf(const std::vector<klog::Entry>& entries,
                                  std::string_view function) {
  std::vector<std::string> texts;
  for (const klog::Entry& entry : entries) {
    if (entry.kind == klog::Entry::Kind::kTrace && entry.function == function) {
      texts.push_back(entry.text);
    }
  }
  return texts;
}

std::size_t CountReports(const std::vector<klog::Entry>& entries,
                         std::string_view function, std::string_view text) {
  std::size_t count = 0;
  for (const klog::Entry& entry : entries) {
    if (entry.kind == klog::Entry::Kind::kReport &&
        entry.function == function && entry.text == text) {
      ++count;
    }
  }
  return count;
}

// The entries the module logs, taken after each step; the server's worker
// traces its list jobs whenever it runs them, so those are kept apart.
class Capture {
 public:
  explicit Capture(RecordingSink& sink) : sink_(sink) {}

  // What was logged since the last take().
  std::vector<klog::Entry> take() {
    std::vector<klog::Entry> entries = sink_.take();
    for (const klog::Entry& entry : entries) {
      if (entry.function == kAddFunction || entry.function == kRemoveFunction) {
        worker_.push_back(entry);
      }
    }
    return entries;
  }
  const std::vector<klog::Entry>& worker() const { return worker_; }

 private:
  RecordingSink& sink_;
  std::vector<klog::Entry> worker_;
};

// One configuration pass decoded from `input`. The catalog's rules, and so
// `model`, change only when the pass commits.
void ConfigurePass(FuzzedDataProvider& input, Capture& capture, Model& model) {
  Model pass;
  {
    const std::shared_ptr<BuilderServer> configuration =
        BuilderServer::Construct();
    std::shared_ptr<cfg::IBuilder> builder = configuration->createBuilder();
    Configure(input, *builder, pass);
  }  // a builder released without a commit commits nothing
  CheckConsistent(capture.take());
  if (pass.committed) model = std::move(pass);
}

// A client's requests on the rules of `model`, for records decoded from
// `input`.
void Requests(FuzzedDataProvider& input, Capture& capture,
              ch::IServerSession& session, const Model& model) {
  const ValuePool pool = PoolOf(model);
  ch::DeliverSet settings;
  ch::DeliverSetAttributes marks;
  MakeSettings(input, model, pool, settings, marks);
  const ch::DeliverSet deliverSet = settings;
  const ch::DeliverSetAttributes attributes = marks;
  const std::vector<std::size_t> holdingPlain =
      Holding(model, deliverSet, nullptr);
  const std::vector<std::size_t> holdingQueried =
      Holding(model, deliverSet, &attributes);
  capture.take();  // the model's reads report what the session's will

  FUZZ_CHECK(session.getNames() == ExpectedNames(model));
  FUZZ_CHECK(session.getValues(attributes) ==
             ExpectedValues(model, attributes));
  FUZZ_CHECK(session.getContradictions(deliverSet) ==
             Records(model, holdingPlain));
  FUZZ_CHECK(session.getContradictions(deliverSet, attributes) ==
             Records(model, holdingQueried));
  CheckConsistent(capture.take());

  const ch::DeliverSet result =
      session.resolveContradictions(deliverSet, attributes);
  const bool exact = brel::LastResolveOutcome().exact;
  std::vector<klog::Entry> entries = capture.take();
  CheckConsistent(entries);
  const std::size_t failures =
      CountReports(entries, kResolveFunction, kUnresolved);
  FUZZ_CHECK(failures <= 1);
  // The check before the search traces each contradiction it finds, label
  // and description word for word.
  const std::vector<std::string> foundTraces =
      TracesOf(entries, kFoundFunction);
  FUZZ_CHECK(foundTraces == FoundTraces(model, holdingQueried));
  CheckResolution(session, model, deliverSet, attributes, result, failures == 0,
                  !holdingQueried.empty());

  // A second request on the same detector, with the cached defaults, comes
  // to the same result. Without a contradiction no defaults are used, and
  // the first request has checked all there is. A search that stopped at
  // its node budget may stop elsewhere the second time: the cached defaults
  // leave it more of the budget.
  if (!holdingQueried.empty()) {
    const ch::DeliverSet again =
        session.resolveContradictions(deliverSet, attributes);
    const bool exactAgain = brel::LastResolveOutcome().exact;
    entries = capture.take();
    CheckConsistent(entries);
    if (exact && exactAgain) {
      FUZZ_CHECK(again == result);
      FUZZ_CHECK(CountReports(entries, kResolveFunction, kUnresolved) ==
                 failures);
    }
    FUZZ_CHECK(TracesOf(entries, kFoundFunction) == foundTraces);
  }
  // The client's records are the client's.
  FUZZ_CHECK(deliverSet == settings);
  FUZZ_CHECK(attributes == marks);
}

// A fresh catalog; a client registered with the server; then one or two
// configuration passes, each followed by the client's requests on the rules
// the catalog then holds (after a second pass the session's cached resolve
// defaults belong to an older detector).
void Run(FuzzedDataProvider& input) {
  Capture capture(Sink());
  CHServer& server = Server();
  // One byte: its low three bits choose the trace level, the next three the
  // catalog's search limits.
  const int choice = input.ConsumeIntegralInRange(0, 63);
  const brel::ScopedCatalog installed(
      brel::ReferenceCatalog::Create(SearchLimits(choice / 8)));
  // Level 2 traces every text from outside; some inputs also trace the
  // steps of each resolution (level 3), which cost an execution more.
  klog::SetTraceLevel(choice % 8 == 0 ? 3 : 2);

  const std::string clientName = PickHostileText(input);
  std::shared_ptr<ch::IServerSession> session =
      server.registerClient(clientName);
  FUZZ_CHECK(TracesOf(capture.take(), kRegisterFunction) ==
             std::vector<std::string>{"Client (" + clientName +
                                      "): CHServer::registerClient"});
  // A session stays usable once unregistered. Unregistering at once lets
  // the worker run both list jobs while the requests go on, instead of the
  // input waiting for the remove job at its end.
  session->unregisterClient();

  Model model;  // a new catalog holds no rules
  const int passes = input.ConsumeIntegralInRange(0, 3) == 0 ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    ConfigurePass(input, capture, model);
    Requests(input, capture, *session, model);
  }
  // The client's own list jobs name it word for word, once each; then come
  // those of the other clients.
  std::vector<WorkerEntry> expected{
      {klog::Entry::Kind::kTrace,
       "Client (" + clientName + "): CHServer::addServerSession"},
      {klog::Entry::Kind::kTrace,
       "Client (" + clientName + "): CHServer::removeServerSession"}};
  Churn(input, server, expected);

  // Waiting until the worker has let go of the session frees everything the
  // input allocated before the next one starts, so that libFuzzer's leak
  // check finds nothing to scan for; by now the remove job has mostly run.
  const std::weak_ptr<ch::IServerSession> unlisted = session;
  session.reset();
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!unlisted.expired()) {
    FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);
    std::this_thread::yield();
  }
  CheckConsistent(capture.take());
  FUZZ_CHECK(WorkerEntries(capture.worker()) == expected);
}

}  // namespace
}  // namespace kelv::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzedDataProvider input(data, size);
  ::kelv::fuzzing::Run(input);
  return 0;
}
