// Fuzzes the module's vocabulary with outside text and outside numbers: the
// symbol table's lookups, the enumeration symbol maps in both directions and
// every operation of the deliver-set attribute map, on deliver sets, queried
// marks and catalog objects decoded from the input.
//
// Beside the sanitizers' findings it checks what the vocabulary promises: a
// lookup finds exactly the symbol of equal text and reports nothing; a
// reporting variant reports once exactly when the plain one finds nothing; a
// symbol and its value translate back to each other; a getter's value, set
// again, leaves the record as it was; the queried walk visits the marked
// attributes once each, in byte order; and a list setter stores exactly the
// allowed values of the object it reads, or nothing.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brel_deliverset.h"
#include "brel_symbols.h"
#include "fuzz_support.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/content.h"
#include "iface/ch/enums.h"
#include "iface/ch/records.h"
#include "iface/log/log.h"

namespace kelv::fuzzing {
namespace {

namespace brel = ::kelv::iface::brel;

// Most operations one input runs.
constexpr int kMostOperations = 64;

// How many reports were made since the last call.
std::size_t Reports() { return ReportTexts(Sink().take()).size(); }

// The only report made since the last call, or empty when there was none or
// more than one.
std::optional<std::string> OnlyReport() {
  const std::vector<std::string> texts = ReportTexts(Sink().take());
  if (texts.size() != 1) return std::nullopt;
  return texts.front();
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A text for the lookups: a symbol, a near miss or any text.
std::string PickLookupText(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return PickFrom(input, SymbolTexts());
    case 1:
      return NearSymbol(input);
    case 2:
      return PickAttributeName(input);
    default:
      return AnyText(input);
  }
}

// ---------------------------------------------------------------------------
// Symbol table

void CheckSymbolLookup(FuzzedDataProvider& input) {
  const Symbols& symbols = Symbols::Instance();
  const std::string text = PickLookupText(input);

  const std::string* found = symbols.lookup(text);
  FUZZ_CHECK(Reports() == 0);
  if (found != nullptr) {
    FUZZ_CHECK(*found == text);
    FUZZ_CHECK(IsSymbolField(found));
  } else {
    for (const std::string& symbol : SymbolTexts()) FUZZ_CHECK(symbol != text);
  }

  FUZZ_CHECK(symbols.findOrReport(text) == found);
  if (found != nullptr) {
    FUZZ_CHECK(Reports() == 0);
  } else {
    FUZZ_CHECK(OnlyReport() == "Unknown symbol [value=" + text + "].");
  }

  const std::string& field = symbols.find(text);
  if (found != nullptr) {
    FUZZ_CHECK(&field == found);
    FUZZ_CHECK(Reports() == 0);
  } else {
    FUZZ_CHECK(&field == &symbols.noSymbol());
    FUZZ_CHECK(field.empty());
    FUZZ_CHECK(!IsSymbolField(&field));
    FUZZ_CHECK(Reports() == 1);
  }

  // The attribute map's name lookups agree with the records' stems.
  const std::string* attribute = DeliverSetMap::LookupAttribute(text);
  const StemAccess* stem = FindStem(text);
  FUZZ_CHECK((attribute != nullptr) == (stem != nullptr));
  FUZZ_CHECK(DeliverSetMap::IsSymbolicAttribute(text) ==
             (stem != nullptr && !stem->numeric));
  FUZZ_CHECK(DeliverSetMap::IsNumericAttribute(text) ==
             (stem != nullptr && stem->numeric));
  if (attribute != nullptr) {
    FUZZ_CHECK(*attribute == text);
    FUZZ_CHECK(IsSymbolField(attribute));
  }
  FUZZ_CHECK(Reports() == 0);
}

// ---------------------------------------------------------------------------
// Enumeration symbol maps

// An integer as a value of `E`, mostly near the enumeration's table.
template <typename E>
E PickValue(FuzzedDataProvider& input) {
  if (input.ConsumeBool()) {
    return static_cast<E>(input.ConsumeIntegralInRange<std::int32_t>(-2, 16));
  }
  return static_cast<E>(input.ConsumeIntegral<std::int32_t>());
}

template <typename E>
void CheckSymbolMap(FuzzedDataProvider& input) {
  using Map = SymbolMap<E>;
  const Symbols& symbols = Symbols::Instance();

  // Value to symbol.
  const E value = PickValue<E>(input);
  const std::string* name = Map::LookupName(value);
  FUZZ_CHECK(Reports() == 0);
  FUZZ_CHECK(Map::GetNameOrReport(value) == name);
  const std::string& got = Map::GetName(value);
  if (name != nullptr) {
    FUZZ_CHECK(Reports() == 0);
    FUZZ_CHECK(IsSymbolField(name));
    FUZZ_CHECK(&got == name);
    FUZZ_CHECK(Map::LookupValue(*name) == value);
  } else {
    const std::vector<std::string> reports = ReportTexts(Sink().take());
    FUZZ_CHECK(reports.size() == 2);  // GetNameOrReport, then GetName
    FUZZ_CHECK(reports[0] == reports[1]);
    FUZZ_CHECK(EndsWith(reports[0], "value=" + ch::ToString(value) + "]"));
    FUZZ_CHECK(&got == &symbols.noSymbol());
  }

  // Symbol to value.
  const std::string text = PickLookupText(input);
  const std::optional<E> found = Map::LookupValue(text);
  FUZZ_CHECK(Reports() == 0);
  FUZZ_CHECK(Map::GetValueOrReport(text) == found);
  if (found) {
    FUZZ_CHECK(Reports() == 0);
    const std::string* back = Map::LookupName(*found);
    FUZZ_CHECK(back != nullptr && *back == text);
  } else {
    const std::optional<std::string> report = OnlyReport();
    FUZZ_CHECK(report.has_value());
    FUZZ_CHECK(EndsWith(*report, ", name=" + text + "]"));
  }
  FUZZ_CHECK(Map::GetValue(text) == found.value_or(Map::kNoValue));
  FUZZ_CHECK(Reports() == (found ? 0 : 1));
}

void CheckBooleanMap(FuzzedDataProvider& input) {
  using Map = SymbolMap<bool>;
  const bool value = input.ConsumeBool();
  const std::string* name = Map::LookupName(value);
  FUZZ_CHECK(name != nullptr && IsSymbolField(name));
  FUZZ_CHECK(Map::GetNameOrReport(value) == name);
  FUZZ_CHECK(&Map::GetName(value) == name);
  FUZZ_CHECK(Map::LookupValue(*name) == value);
  FUZZ_CHECK(Reports() == 0);

  const std::string text = PickLookupText(input);
  const std::optional<bool> found = Map::LookupValue(text);
  FUZZ_CHECK(found.has_value() == (text == "TRUE" || text == "FALSE"));
  FUZZ_CHECK(Map::GetValueOrReport(text) == found);
  FUZZ_CHECK(Map::GetValue(text) == found.value_or(false));
  FUZZ_CHECK(Reports() == (found ? 0 : 2));
}

using MapCheck = void (*)(FuzzedDataProvider&);
constexpr MapCheck kMapChecks[] = {
#define FUZZ_MAP_CHECK(Type, LIST) &CheckSymbolMap<ch::Type>,
    BREL_SYMBOL_MAP_ENUMERATIONS(FUZZ_MAP_CHECK)
#undef FUZZ_MAP_CHECK
        & CheckBooleanMap,
};

// ---------------------------------------------------------------------------
// Deliver-set attribute map

// The records one input works on.
struct Records {
  ch::DeliverSet deliverSet;
  ch::DeliverSetAttributes attributes;
  ch::DeliverSetValues values;
};

// A getter's answer, set again, leaves the deliver set as it was; a name of
// the other kind or none is reported and answers nothing.
void CheckGetters(FuzzedDataProvider& input, const Records& records) {
  const std::string name = PickAttributeName(input);
  const StemAccess* stem = FindStem(name);
  const ch::DeliverSet& deliverSet = records.deliverSet;

  constexpr std::int32_t kUntouched = 0x5eed;
  std::int32_t number = kUntouched;
  const bool hasNumber =
      DeliverSetMap::GetNumericValue(deliverSet, name, number);
  if (stem == nullptr || !stem->numeric) {
    FUZZ_CHECK(!hasNumber && number == kUntouched);
    FUZZ_CHECK(Reports() == 1);
  } else {
    FUZZ_CHECK(Reports() == 0);
    FUZZ_CHECK(hasNumber == stem->has(deliverSet));
    if (hasNumber) {
      ch::DeliverSet again = deliverSet;
      DeliverSetMap::SetNumericValue(again, name, number);
      FUZZ_CHECK(again == deliverSet);
    } else {
      FUZZ_CHECK(number == kUntouched);
    }
  }
  FUZZ_CHECK(Reports() == 0);

  const std::string untouched = "untouched";
  const std::string* symbol = &untouched;
  const bool hasSymbol =
      DeliverSetMap::GetSymbolicValue(deliverSet, name, symbol);
  if (stem == nullptr || stem->numeric) {
    FUZZ_CHECK(!hasSymbol && symbol == &untouched);
    FUZZ_CHECK(Reports() == 1);
  } else if (!stem->has(deliverSet)) {
    FUZZ_CHECK(!hasSymbol && symbol == &untouched);
    FUZZ_CHECK(Reports() == 0);
  } else if (hasSymbol) {
    FUZZ_CHECK(Reports() == 0);
    FUZZ_CHECK(IsSymbolField(symbol));
    ch::DeliverSet again = deliverSet;
    DeliverSetMap::SetSymbolicValue(again, name, *symbol);
    FUZZ_CHECK(again == deliverSet);
  } else {
    // A value without a symbol: reported by the translation.
    FUZZ_CHECK(symbol == &untouched);
    FUZZ_CHECK(Reports() == 1);
  }
  FUZZ_CHECK(Reports() == 0);
}

// A setter writes its attribute's setting, which the getter then reads back;
// anything else is reported and writes nothing.
void CheckSetters(FuzzedDataProvider& input, Records& records) {
  const std::string name = PickAttributeName(input);
  const StemAccess* stem = FindStem(name);
  ch::DeliverSet& deliverSet = records.deliverSet;
  const ch::DeliverSet before = deliverSet;

  if (input.ConsumeBool()) {
    const std::int32_t value = PickNumber(input, ValuePool{{0, 80, 2100}, {}});
    DeliverSetMap::SetNumericValue(deliverSet, name, value);
    if (stem == nullptr || !stem->numeric) {
      FUZZ_CHECK(Reports() == 1);
      FUZZ_CHECK(deliverSet == before);
      return;
    }
    std::int32_t read = value ^ 1;
    FUZZ_CHECK(DeliverSetMap::GetNumericValue(deliverSet, name, read));
    FUZZ_CHECK(read == value);
    FUZZ_CHECK(Reports() == 0);
    return;
  }

  const std::string text = PickLookupText(input);
  DeliverSetMap::SetSymbolicValue(deliverSet, name, text);
  if (stem == nullptr || stem->numeric) {
    FUZZ_CHECK(Reports() == 1);
    FUZZ_CHECK(deliverSet == before);
    return;
  }
  if (stem->tray) {
    // Any text is a tray; only one of the table's reads back.
    FUZZ_CHECK(Reports() == 0);
    const std::string* read = nullptr;
    const bool known = Symbols::Instance().lookup(text) != nullptr;
    FUZZ_CHECK(DeliverSetMap::GetSymbolicValue(deliverSet, name, read) ==
               known);
    FUZZ_CHECK(Reports() == (known ? 0 : 1));
    if (known) FUZZ_CHECK(*read == text);
    return;
  }
  if (Reports() == 1) {  // no value of the attribute's type
    FUZZ_CHECK(deliverSet == before);
    return;
  }
  const std::string* read = nullptr;
  FUZZ_CHECK(DeliverSetMap::GetSymbolicValue(deliverSet, name, read));
  FUZZ_CHECK(*read == text);
  FUZZ_CHECK(Reports() == 0);
}

void CheckQueried(FuzzedDataProvider& input, Records& records) {
  ch::DeliverSetAttributes& attributes = records.attributes;
  if (input.ConsumeBool()) {  // change one mark
    const std::vector<StemAccess>& stems = Stems();
    stems[input.ConsumeIntegralInRange<std::size_t>(0, stems.size() - 1)].mark(
        attributes, input.ConsumeBool());
  }

  const std::string name = PickAttributeName(input);
  const StemAccess* stem = FindStem(name);
  const std::optional<bool> queried =
      DeliverSetMap::LookupQueried(attributes, name);
  FUZZ_CHECK(Reports() == 0);
  if (stem == nullptr) {
    FUZZ_CHECK(!queried.has_value());
  } else {
    FUZZ_CHECK(queried ==
               (stem->hasMark(attributes) && stem->marked(attributes)));
  }
  FUZZ_CHECK(DeliverSetMap::IsQueriedValue(attributes, name) ==
             queried.value_or(false));
  FUZZ_CHECK(Reports() == (stem == nullptr ? 1 : 0));

  // The walk: every marked attribute once, in byte order, and nothing else.
  std::set<std::string> marked;
  for (const StemAccess& s : Stems()) {
    if (s.marked(attributes)) marked.insert(s.name);
  }
  std::vector<std::string> walked;
  const std::string* cursor = nullptr;
  for (bool more = DeliverSetMap::GetFirstQueried(attributes, cursor); more;
       more = DeliverSetMap::GetNextQueried(attributes, cursor)) {
    FUZZ_CHECK(walked.size() < marked.size());  // ends, and visits no more
    FUZZ_CHECK(IsSymbolField(cursor));
    walked.push_back(*cursor);
  }
  FUZZ_CHECK(std::vector<std::string>(marked.begin(), marked.end()) == walked);

  // A step from any text lands on the first marked name after it.
  const std::string from = PickLookupText(input);
  const std::string* step = &from;
  const bool stepped = DeliverSetMap::GetNextQueried(attributes, step);
  const auto next = marked.upper_bound(from);
  FUZZ_CHECK(stepped == (next != marked.end()));
  if (stepped) {
    FUZZ_CHECK(*step == *next);
  } else {
    FUZZ_CHECK(step == &from);
  }
  FUZZ_CHECK(Reports() == 0);
}

// Symbols for a catalog object: mostly of the table, some of them repeated,
// sometimes any text.
std::vector<std::string> PickSymbols(FuzzedDataProvider& input) {
  std::vector<std::string> symbols;
  const int count = input.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < count; ++i) {
    symbols.push_back(input.ConsumeIntegralInRange(0, 5) == 0
                          ? AnyText(input)
                          : PickFrom(input, SymbolTexts()));
  }
  return symbols;
}

std::int32_t PickBound(FuzzedDataProvider& input) {
  static const ValuePool pool{
      {std::numeric_limits<std::int32_t>::min(),
       std::numeric_limits<std::int32_t>::max(), -1, 0, 1, 80, 2100, 2970},
      {}};
  return PickNumber(input, pool);
}

// The list setters, fed with catalog attributes and predicates (or nothing)
// made from the input: the values afterwards are those before with the
// object's list stored under its name, or unchanged after a report.
void CheckListSetters(FuzzedDataProvider& input, Records& records) {
  const std::string name = PickAttributeName(input);
  const StemAccess* stem = FindStem(name);
  ch::DeliverSetValues& values = records.values;
  const ch::DeliverSetValues before = values;

  // What the object allows, and whether it is symbolic; `exists` is false
  // for an empty pointer.
  std::vector<std::string> symbols;
  std::vector<ch::Range> ranges;
  bool symbolic = false;
  bool exists = true;
  const int how = input.ConsumeIntegralInRange(0, 5);
  if (how <= 1) {  // a catalog attribute: symbolic, numeric, both or neither
    const std::shared_ptr<brel::ReferenceAttribute> owner =
        brel::ReferenceAttribute::Create(name);
    const bool declareSymbolic = input.ConsumeBool();
    const bool declareNumeric = input.ConsumeBool();
    if (declareSymbolic) {
      const std::shared_ptr<brel::ISymbolicAttribute> view =
          owner->declareSymbolic();
      for (const std::string& symbol : PickSymbols(input)) {
        view->addSymbol(symbol);
      }
      for (const std::string& symbol : PickSymbols(input)) {
        view->setSymbolEnabled(symbol, input.ConsumeBool());
      }
      for (const auto& declared : owner->symbols()) {
        if (declared.enabled) symbols.push_back(declared.text);
      }
    }
    if (declareNumeric) {
      const std::shared_ptr<brel::INumericAttribute> view =
          owner->declareNumeric();
      view->setLowerBound(PickBound(input));
      view->setUpperBound(PickBound(input));
      ranges.emplace_back(view->getLowerBound(), view->getUpperBound());
    }
    symbolic = declareSymbolic;
    exists = declareSymbolic || declareNumeric;
    std::shared_ptr<brel::IAttribute> attribute = owner->attribute();
    FUZZ_CHECK((attribute != nullptr) == exists);
    if (how == 0 || !exists) {
      DeliverSetMap::SetList(values, std::move(attribute));
    } else if (symbolic) {
      DeliverSetMap::SetSymbolicList(values, owner->symbolicView());
    } else {
      DeliverSetMap::SetNumericList(values, owner->numericView());
    }
  } else if (how <= 3) {  // a symbolic predicate
    symbolic = true;
    symbols = PickSymbols(input);
    auto predicate = std::make_shared<brel::ReferenceSymbolicPredicate>(
        name, symbols, false);
    if (how == 2) {
      DeliverSetMap::SetList(values,
                             std::shared_ptr<brel::IPredicate>(predicate));
    } else {
      DeliverSetMap::SetSymbolicList(values, predicate->asSymbolic());
    }
  } else if (how == 4) {  // a numeric predicate
    std::vector<brel::ReferenceNumericPredicate::Range> held;
    const int count = input.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < count; ++i) {
      held.push_back({PickBound(input), PickBound(input)});
      ranges.emplace_back(held.back().lower, held.back().upper);
    }
    auto predicate =
        std::make_shared<brel::ReferenceNumericPredicate>(name, held, false);
    if (input.ConsumeBool()) {
      DeliverSetMap::SetList(values,
                             std::shared_ptr<brel::IPredicate>(predicate));
    } else {
      DeliverSetMap::SetNumericList(values, predicate->asNumeric());
    }
  } else {  // nothing at all, through each setter
    exists = false;
    switch (input.ConsumeIntegralInRange(0, 5)) {
      case 0:
        DeliverSetMap::SetList(values, std::shared_ptr<brel::IAttribute>());
        break;
      case 1:
        DeliverSetMap::SetList(values, std::shared_ptr<brel::IPredicate>());
        break;
      case 2:
        DeliverSetMap::SetSymbolicList(
            values, std::shared_ptr<brel::ISymbolicAttribute>());
        break;
      case 3:
        DeliverSetMap::SetSymbolicList(
            values, std::shared_ptr<brel::ISymbolicPredicate>());
        break;
      case 4:
        DeliverSetMap::SetNumericList(
            values, std::shared_ptr<brel::INumericAttribute>());
        break;
      default:
        DeliverSetMap::SetNumericList(
            values, std::shared_ptr<brel::INumericPredicate>());
        break;
    }
  }

  const bool stored = exists && stem != nullptr && stem->numeric == !symbolic;
  ch::DeliverSetValues expected = before;
  if (stored) stem->setList(expected, symbols, ranges);
  FUZZ_CHECK(values == expected);
  const std::size_t reports = Reports();
  if (!stored) {
    FUZZ_CHECK(reports == 1);
  } else if (stem->tray || !symbolic) {
    FUZZ_CHECK(reports == 0);
  } else {
    // One report per symbol without a value of the attribute's type.
    FUZZ_CHECK(reports <= symbols.size());
  }
}

}  // namespace
}  // namespace kelv::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace ::kelv::fuzzing;
  FuzzedDataProvider input(data, size);
  Sink().take();
  static const ValuePool pool{{0, 1, -1, 80, 2100, 2970}, TrayTexts()};
  Records records;
  records.deliverSet = MakeDeliverSet(input, pool);
  records.attributes = MakeAttributes(input);
  for (int op = 0; op < kMostOperations && input.remaining_bytes() > 0; ++op) {
    switch (input.ConsumeIntegralInRange(0, 5)) {
      case 0:
        CheckSymbolLookup(input);
        break;
      case 1: {
        constexpr std::size_t kMaps = std::size(kMapChecks);
        kMapChecks[input.ConsumeIntegralInRange<std::size_t>(0, kMaps - 1)](
            input);
        break;
      }
      case 2:
        CheckGetters(input, records);
        break;
      case 3:
        CheckSetters(input, records);
        break;
      case 4:
        CheckQueried(input, records);
        break;
      default:
        CheckListSetters(input, records);
        break;
    }
  }
  Sink().take();  // nothing of this input outlives it
  return 0;
}
