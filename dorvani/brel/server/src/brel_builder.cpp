#include "brel_builder.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "brel_log.h"

namespace kelv::dorvani::brel {
namespace {

using iface::brel::ICatalogBuilder;
using iface::brel::INumericAttribute;
using iface::brel::IPredicate;
using iface::brel::ISymbolicAttribute;
using iface::chconfigi::ContradictionType;
using iface::chconfigi::NumericPredicate;
using iface::chconfigi::Predicate;
using iface::chconfigi::Range;
using iface::chconfigi::SymbolicPredicate;
using iface::chconfigi::SymbolList;

constexpr char kConvert[] = "kelv::dorvani::brel::Convert";
constexpr char kConstruct[] = "kelv::dorvani::brel::Builder::Builder";
constexpr char kDestruct[] = "kelv::dorvani::brel::Builder::~Builder";
constexpr char kCreateNumericAttribute[] =
    "kelv::dorvani::brel::Builder::createNumericAttribute";
constexpr char kCreateSymbolicAttribute[] =
    "kelv::dorvani::brel::Builder::createSymbolicAttribute";
constexpr char kAddContradiction[] =
    "kelv::dorvani::brel::Builder::addContradiction";
constexpr char kCommit[] = "kelv::dorvani::brel::Builder::commit";

constexpr std::int32_t kPredicateKind = 0;  // the catalog's only kind

template <typename Attribute>
using AttributeTable =
    std::unordered_map<std::string, std::shared_ptr<Attribute>>;

// Whether `table` holds a finished declaration of `name`.
template <typename Attribute>
bool Declared(const AttributeTable<Attribute>& table, const std::string& name) {
  const auto found = table.find(name);
  return found != table.end() && found->second != nullptr;
}

// Whether `table` holds a declaration that failed half way.
template <typename Attribute>
bool Unfinished(const AttributeTable<Attribute>& table) {
  return std::any_of(table.begin(), table.end(),
                     [](const auto& entry) { return entry.second == nullptr; });
}

// Declares `name` in `table`: `add` makes the catalog attribute (empty when
// the catalog makes none), `fill` gives it its bounds or symbols.
//
// Pre: the builder is Open.
// Post: a name `table` holds is reported, with no catalog call. Otherwise
// the name is entered before the first catalog call, so that the only
// allocation of the builder's own comes first, and gets the attribute once
// `fill` returned. When `add` throws, or makes nothing (reported), the
// table is as it was. When `fill` throws, the catalog builder holds part of
// the attribute: the entry stays empty, marking the declaration unfinished
// (a repeat replaces the part, as a catalog's redeclaration starts a view
// afresh, and commit() refuses the pass until then).
template <typename Attribute, typename Add, typename Fill>
void DeclareAttribute(AttributeTable<Attribute>& table, const std::string& name,
                      const char* function, const Add& add, const Fill& fill) {
  const auto [entry, added] = table.try_emplace(name);
  if (!added && entry->second != nullptr) {  // the first declaration stays
    BREL_FATAL_EMPTY(function);
    return;
  }
  std::shared_ptr<Attribute> attribute;
  try {
    attribute = add();
  } catch (...) {
    if (added) {
      table.erase(entry);  // nothing reached the catalog
    }
    throw;
  }
  if (attribute == nullptr) {  // the catalog declared nothing
    if (added) {
      table.erase(entry);
    }
    BREL_FATAL_EMPTY(function);
    return;
  }
  fill(*attribute);
  entry->second = std::move(attribute);
}

}  // namespace

std::int32_t Convert(ContradictionType type) {
  switch (type) {
    case ContradictionType::kType0:
      return 1;
    case ContradictionType::kType1:
      return 2;
    case ContradictionType::kType2:
      return 3;
  }
  BREL_FATAL(kConvert, "Unsupported type [type=%d]", static_cast<int>(type));
  return 3;
}

Builder::Builder(std::shared_ptr<ICatalogBuilder> catalogBuilder)
    : catalogBuilder(std::move(catalogBuilder)) {
  if (!this->catalogBuilder) {
    BREL_FATAL_EMPTY(kConstruct);
  }
}

Builder::~Builder() {
  // Nothing is committed. A pass that an exception aborts is released while
  // it unwinds, which is not the provider forgetting to commit; a report
  // that cannot be made (no memory) is lost: nothing may leave a destructor.
  if (!catalogBuilder || std::uncaught_exceptions() > 0) {
    return;
  }
  try {
    BREL_FATAL_EMPTY(kDestruct);
  } catch (...) {
  }
}

void Builder::createNumericAttribute(const std::string& name,
                                     const Range& range) {
  if (!catalogBuilder) {  // Committed
    BREL_FATAL_EMPTY(kCreateNumericAttribute);
    return;
  }
  DeclareAttribute(
      numericAttributes, name, kCreateNumericAttribute,
      [&] { return catalogBuilder->addNumericAttribute(name); },
      [&](INumericAttribute& attribute) {
        attribute.setLowerBound(range.getLowerBound());  // lower before upper
        attribute.setUpperBound(range.getUpperBound());
      });
}

void Builder::createSymbolicAttribute(const std::string& name,
                                      const SymbolList& symbols) {
  if (!catalogBuilder) {
    BREL_FATAL_EMPTY(kCreateSymbolicAttribute);
    return;
  }
  DeclareAttribute(
      symbolicAttributes, name, kCreateSymbolicAttribute,
      [&] { return catalogBuilder->addSymbolicAttribute(name); },
      [&](ISymbolicAttribute& attribute) {
        for (const std::string& symbol : symbols) {
          attribute.addSymbol(symbol);
        }
      });
}

void Builder::setSymbolsEnabled(const std::string& name,
                                const SymbolList& symbols, bool enabled) {
  // Undeclared, numeric only, unfinished or Committed: nothing to do,
  // nothing to report.
  const auto found = symbolicAttributes.find(name);
  if (found == symbolicAttributes.end() || !found->second) {
    return;
  }
  for (const std::string& symbol : symbols) {
    found->second->setSymbolEnabled(symbol, enabled);
  }
}

// Adds one contradiction to the catalog builder: beginContradiction(); for
// each predicate, in order, a new catalog predicate of the attribute it
// names, filled with its ranges or symbols in order and handed to
// appendPredicate(); then endContradiction() with Convert(type), the label
// and the description.
//
// Pre: none; every failure is a fatal report.
// Post: the builder is unchanged. When it is Committed, one report and no
// catalog call. Otherwise every predicate is checked before the first
// catalog call, reporting in predicate order, and the type is converted
// after them. If any predicate failed, the contradiction is not added at
// all: without one of its predicates it would hold for deliver sets the rule
// never meant.
void Builder::addContradiction(const std::vector<Predicate>& predicates,
                               ContradictionType type, const std::string& label,
                               const std::string& description) {
  if (!catalogBuilder) {
    BREL_FATAL_EMPTY(kAddContradiction);
    return;
  }
  bool sound = true;
  for (const Predicate& predicate : predicates) {
    sound = checkPredicate(predicate) && sound;  // reports every failure
  }
  if (!sound) {
    Convert(type);  // still reports an unsupported type
    return;
  }
  catalogBuilder->beginContradiction();
  for (const Predicate& predicate : predicates) {
    if (auto made = makePredicate(predicate)) {
      catalogBuilder->appendPredicate(std::move(made));
    }
  }
  catalogBuilder->endContradiction(Convert(type), label, description);
}

bool Builder::checkPredicate(const Predicate& predicate) const {
  // The numeric test comes first; a name is looked up only among the
  // attributes of the predicate's own kind.
  if (predicate.instanceOf<NumericPredicate>()) {
    if (Declared(numericAttributes, predicate.getName())) {
      return true;
    }
  } else if (predicate.instanceOf<SymbolicPredicate>()) {
    if (Declared(symbolicAttributes, predicate.getName())) {
      return true;
    }
  } else {
    BREL_FATAL(kAddContradiction, "Unknown predicate type");
  }
  BREL_FATAL_EMPTY(kAddContradiction);  // no attribute, or no predicate
  return false;
}

std::shared_ptr<IPredicate> Builder::makePredicate(
    const Predicate& predicate) const {
  std::shared_ptr<IPredicate> result;
  if (predicate.instanceOf<NumericPredicate>()) {
    const auto view = predicate.share<NumericPredicate>();
    auto made = numericAttributes.find(predicate.getName())
                    ->second->createPredicate(kPredicateKind);
    if (made) {
      for (const Range& range : view->getIncludedValues()) {
        made->addRange(range.getLowerBound(), range.getUpperBound());
      }
      result = std::move(made);
    }
  } else {
    const auto view = predicate.share<SymbolicPredicate>();
    auto made = symbolicAttributes.find(predicate.getName())
                    ->second->createPredicate(kPredicateKind);
    if (made) {
      for (const std::string& symbol : view->getIncludedValues()) {
        made->addSymbol(symbol);
      }
      result = std::move(made);
    }
  }
  if (!result) {
    BREL_FATAL_EMPTY(kAddContradiction);  // the catalog made none
  }
  return result;
}

void Builder::commit() {
  // Committed, or a declaration that failed half way was not repeated: the
  // catalog builder may hold part of it, which must never be committed.
  if (!catalogBuilder || Unfinished(numericAttributes) ||
      Unfinished(symbolicAttributes)) {
    BREL_FATAL_EMPTY(kCommit);
    return;
  }
  // Neither clear() throws. The catalog's attribute objects are released
  // before the catalog takes the content. When the catalog's commit throws,
  // the catalog builder still holds the pass, and stays ours for a retry.
  numericAttributes.clear();
  symbolicAttributes.clear();
  catalogBuilder->commit();
  catalogBuilder.reset();
}

}  // namespace kelv::dorvani::brel
