#include "brel_conflicts.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <utility>

#include "brel_deliverset.h"
#include "brel_log.h"
#include "iface/ch/enums.h"

namespace kelv::dorvani::brel {

namespace ch = ::kelv::iface::ch;
namespace catalog = ::kelv::iface::brel;

namespace {

constexpr const char* kFoundContradiction =
    "kelv::dorvani::brel::ConflictQuery::setContradiction";
constexpr const char* kSetContradiction =
    "kelv::dorvani::brel::AConflictBuilder::setContradiction";
constexpr const char* kPopPredicates =
    "kelv::dorvani::brel::AConflictBuilder::popPredicates";
constexpr const char* kDestroy =
    "kelv::dorvani::brel::AConflictBuilder::~AConflictBuilder";

// The records a list gets room for at its first contradiction.
constexpr std::size_t kFirstRecords = 4;

// The client's type of the catalog code `type`: 1, 2 and 3 are 0, 1 and 2;
// any other code is reported and counts as 2.
ch::ContradictionType ContradictionTypeOf(std::int32_t type) {
  switch (type) {
    case 1:
      return ch::ContradictionType::kType0;
    case 2:
      return ch::ContradictionType::kType1;
    case 3:
      return ch::ContradictionType::kType2;
    default:
      BREL_FATAL(kSetContradiction, "Incorrect contradiction type [type=%d]",
                 static_cast<int>(type));
      return ch::ContradictionType::kType2;
  }
}

}  // namespace

ConflictQuery::ConflictQuery() = default;

ConflictQuery::~ConflictQuery() = default;

void ConflictQuery::pushPredicate(
    std::shared_ptr<catalog::IPredicate> /*predicate*/) {}

void ConflictQuery::setContradiction(std::int32_t /*type*/,
                                     const std::string& label,
                                     const std::string& description) {
  BREL_TRACE(2, kFoundContradiction, "Found contradiction [label=%s]: %s",
             WholeText(label).c_str(), WholeText(description).c_str());
  found = true;
}

void ConflictQuery::popPredicates(std::int32_t /*count*/) {}

bool ConflictQuery::hasContradiction() const { return found; }

AConflictBuilder::AConflictBuilder(
    std::vector<ch::Contradiction>* contradictions)
    : contradictions(contradictions) {}

AConflictBuilder::~AConflictBuilder() {
  // While an exception unwinds, a stack left by a check it cut short is no
  // fault of the catalog's. A report that cannot be made (no memory) is
  // lost: nothing may leave a destructor.
  if (predicates.empty() || std::uncaught_exceptions() > 0) {
    return;
  }
  try {
    BREL_FATAL(kDestroy, "Unbalanced predicate stack [size=%d]",
               static_cast<int>(predicates.size()));
  } catch (...) {
  }
}

void AConflictBuilder::PredicateStack::push_back(Predicate predicate) {
  if (count < kInline) {
    inlined[count] = std::move(predicate);
  } else {
    spilled.push_back(std::move(predicate));
  }
  ++count;
}

void AConflictBuilder::PredicateStack::resize(std::size_t size) {
  if (count > kInline) {
    spilled.resize(size > kInline ? size - kInline : 0);
  }
  for (std::size_t i = size; i < std::min(count, kInline); ++i) {
    inlined[i].reset();
  }
  count = size;
}

void AConflictBuilder::pushPredicate(
    std::shared_ptr<catalog::IPredicate> predicate) {
  predicates.push_back(std::move(predicate));
}

// Builds the record of one reported contradiction and appends it.
// Pre: `contradictions` points at the caller's live list.
// Post: the list has one more record, with the mapped type, `label` and the
// values of the stacked predicates written bottom to top; the stack is
// unchanged. `description` is not used.
void AConflictBuilder::setContradiction(std::int32_t type,
                                        const std::string& label,
                                        const std::string& /*description*/) {
  const ch::ContradictionType clientType = ContradictionTypeOf(type);
  // The record goes in first and takes its values straight from
  // valuesOfStack(), so that the values record is built once and moved
  // once; a throw while they are built takes the record out again.
  if (contradictions->capacity() == 0) {
    // Room for the few contradictions a deliver set usually has, so that the
    // list rarely grows, and each growth moves these large records.
    contradictions->reserve(kFirstRecords);
  }
  ch::Contradiction& contradiction = contradictions->emplace_back();
  try {
    contradiction.setValues(valuesOfStack());
  } catch (...) {
    contradictions->pop_back();
    throw;
  }
  contradiction.setType(clientType);
  contradiction.setLabel(label);
}

ch::DeliverSetValues AConflictBuilder::valuesOfStack() const {
  ch::DeliverSetValues values;
  predicates.forEach([&values](const std::shared_ptr<catalog::IPredicate>& p) {
    DeliverSetMap::SetListOf(values, p);
  });
  return values;
}

void AConflictBuilder::popPredicates(std::int32_t count) {
  if (count < 0) {
    return;  // nothing to remove; never grows the stack
  }
  const std::size_t size = predicates.size();
  if (static_cast<std::size_t>(count) > size) {
    BREL_FATAL(kPopPredicates, "Popping too many predicates [size=%d, pop=%d]",
               static_cast<int>(size), static_cast<int>(count));
    predicates.clear();
    return;
  }
  predicates.resize(size - static_cast<std::size_t>(count));
}

}  // namespace kelv::dorvani::brel
