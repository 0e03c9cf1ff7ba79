// GoogleMock doubles of the catalog and of its callback interfaces, for tests
// in which the calls themselves are the behaviour (their order, arguments and
// counts). Where the outcome is the behaviour, use the reference catalog.
//
// Each attribute and predicate double implements one kind; set isSymbolic,
// isNumeric, asSymbolic and asNumeric to the answers the test needs.
// MakeNice() and MakeStrict() create doubles owned by a shared pointer, as the
// catalog hands its objects out.

#ifndef TESTS_SUPPORT_BREL_MOCKS_H_
#define TESTS_SUPPORT_BREL_MOCKS_H_

#include <gmock/gmock.h>

#include <cstdint>
#include <memory>
#include <string>

#include "iface/brel/callbacks.h"
#include "iface/brel/catalog.h"

namespace kelv::testing {

namespace brel = ::kelv::iface::brel;

// Until a test sets actions, calls return false, 0 or an empty shared pointer, so a fresh double
// claims neither kind and gives no view of itself, whatever its base class.
class MockSymbolicAttribute : public brel::ISymbolicAttribute {
 public:
  // GoogleMock has no built-in default for a reference, so a call without an action fails even on
  // a nice double. Use ReturnRef with a string that outlives its use; this holds for each method
  // here returning const std::string&.
  MOCK_METHOD(const std::string&, getName, (), (const, override));
  MOCK_METHOD(bool, isSymbolic, (), (const, override));
  MOCK_METHOD(bool, isNumeric, (), (const, override));
  // An action that holds this double's own owning pointer makes a reference cycle, which keeps the
  // double alive and its expectations unverified at the end of the test.
  MOCK_METHOD(std::shared_ptr<brel::ISymbolicAttribute>, asSymbolic, (),
              (override));
  MOCK_METHOD(std::shared_ptr<brel::INumericAttribute>, asNumeric, (),
              (override));
  MOCK_METHOD(void, addSymbol, (const std::string&), (override));
  MOCK_METHOD(std::int32_t, getSymbolCount, (), (const, override));
  MOCK_METHOD(const std::string&, getSymbol, (std::int32_t, bool&),
              (const, override));
  MOCK_METHOD(void, setSymbolEnabled, (const std::string&, bool), (override));
  // The default is an empty pointer. Callers such as Declare() in random_catalogs.h use the result
  // at once, so they need an action that returns a predicate.
  MOCK_METHOD(std::shared_ptr<brel::ISymbolicPredicate>, createPredicate,
              (std::int32_t), (override));
};

class MockNumericAttribute : public brel::INumericAttribute {
 public:
  MOCK_METHOD(const std::string&, getName, (), (const, override));
  MOCK_METHOD(bool, isSymbolic, (), (const, override));
  MOCK_METHOD(bool, isNumeric, (), (const, override));
  MOCK_METHOD(std::shared_ptr<brel::ISymbolicAttribute>, asSymbolic, (),
              (override));
  MOCK_METHOD(std::shared_ptr<brel::INumericAttribute>, asNumeric, (),
              (override));
  // Nothing is stored: getLowerBound returns 0 after this call too, unless it has its own action.
  MOCK_METHOD(void, setLowerBound, (std::int32_t), (override));
  MOCK_METHOD(void, setUpperBound, (std::int32_t), (override));
  MOCK_METHOD(std::int32_t, getLowerBound, (), (const, override));
  MOCK_METHOD(std::int32_t, getUpperBound, (), (const, override));
  MOCK_METHOD(std::shared_ptr<brel::INumericPredicate>, createPredicate,
              (std::int32_t), (override));
};

// An attribute with no view of either kind, for the wrong-kind cases.
class MockAttribute : public brel::IAttribute {
 public:
  MOCK_METHOD(const std::string&, getName, (), (const, override));
  MOCK_METHOD(bool, isSymbolic, (), (const, override));
  MOCK_METHOD(bool, isNumeric, (), (const, override));
  MOCK_METHOD(std::shared_ptr<brel::ISymbolicAttribute>, asSymbolic, (),
              (override));
  MOCK_METHOD(std::shared_ptr<brel::INumericAttribute>, asNumeric, (),
              (override));
};

class MockSymbolicPredicate : public brel::ISymbolicPredicate {
 public:
  MOCK_METHOD(const std::string&, getAttributeName, (), (const, override));
  MOCK_METHOD(bool, isSymbolic, (), (const, override));
  MOCK_METHOD(bool, isNumeric, (), (const, override));
  MOCK_METHOD(std::shared_ptr<brel::ISymbolicPredicate>, asSymbolic, (),
              (override));
  MOCK_METHOD(std::shared_ptr<brel::INumericPredicate>, asNumeric, (),
              (override));
  MOCK_METHOD(void, addSymbol, (const std::string&), (override));
  MOCK_METHOD(std::int32_t, getSymbolCount, (), (const, override));
  // The default returns false and leaves the pointer alone, so a loop like the one in Describe()
  // runs zero times. To yield a symbol, set argument 0 to the address of a string that stays alive
  // and return true; getNext must return false in the end.
  MOCK_METHOD(bool, getFirst, (const std::string*&), (const, override));
  MOCK_METHOD(bool, getNext, (const std::string*&), (const, override));
};

class MockNumericPredicate : public brel::INumericPredicate {
 public:
  MOCK_METHOD(const std::string&, getAttributeName, (), (const, override));
  MOCK_METHOD(bool, isSymbolic, (), (const, override));
  MOCK_METHOD(bool, isNumeric, (), (const, override));
  MOCK_METHOD(std::shared_ptr<brel::ISymbolicPredicate>, asSymbolic, (),
              (override));
  MOCK_METHOD(std::shared_ptr<brel::INumericPredicate>, asNumeric, (),
              (override));
  MOCK_METHOD(void, addRange, (std::int32_t, std::int32_t), (override));
  // Set this together with getRange. With asNumeric returning this double and attribute name a,
  // Describe() gives "a=" at the default count of 0; at a count of 1 with no action on getRange it
  // gives "a=[0,0]".
  MOCK_METHOD(std::int32_t, getRangeCount, (), (const, override));
  MOCK_METHOD(void, getRange, (std::int32_t, std::int32_t&, std::int32_t&),
              (const, override));
  MOCK_METHOD(bool, contains, (std::int32_t), (const, override));
};

// A predicate of neither kind.
class MockPredicate : public brel::IPredicate {
 public:
  // With asSymbolic and asNumeric left at their empty defaults, Describe() takes its last branch
  // and gives "a=?" for an attribute named a.
  MOCK_METHOD(const std::string&, getAttributeName, (), (const, override));
  MOCK_METHOD(bool, isSymbolic, (), (const, override));
  MOCK_METHOD(bool, isNumeric, (), (const, override));
  MOCK_METHOD(std::shared_ptr<brel::ISymbolicPredicate>, asSymbolic, (),
              (override));
  MOCK_METHOD(std::shared_ptr<brel::INumericPredicate>, asNumeric, (),
              (override));
};

class MockResolver : public brel::IResolver {
 public:
  MOCK_METHOD(void, addDefault, (std::shared_ptr<brel::IPredicate>),
              (override));
  // Shared pointers match by identity, so an expectation on a particular argument needs that same
  // object, not one with equal contents.
  MOCK_METHOD(bool, resolve,
              (std::shared_ptr<brel::ISettings>,
               std::shared_ptr<brel::IResolveSet>),
              (override));
};

class MockDetector : public brel::IDetector {
 public:
  MOCK_METHOD(std::shared_ptr<brel::IAttribute>, getAttribute,
              (const std::string&), (const, override));
  MOCK_METHOD(std::int32_t, getNameCount, (), (const, override));
  MOCK_METHOD(const std::string&, getNameAt, (std::int32_t), (const, override));
  MOCK_METHOD(void, check,
              (std::shared_ptr<brel::ISettings>,
               std::shared_ptr<brel::IConflictBuilder>),
              (const, override));
  MOCK_METHOD(std::shared_ptr<brel::IResolver>, createResolver, (),
              (const, override));
};

// The order of calls is not checked by default. Declare() begins a contradiction, appends its
// predicates, ends it, and commits last; a test of that order needs its expectations in an
// InSequence scope.
class MockCatalogBuilder : public brel::ICatalogBuilder {
 public:
  MOCK_METHOD(std::shared_ptr<brel::ISymbolicAttribute>, addSymbolicAttribute,
              (const std::string&), (override));
  MOCK_METHOD(std::shared_ptr<brel::INumericAttribute>, addNumericAttribute,
              (const std::string&), (override));
  MOCK_METHOD(void, beginContradiction, (), (override));
  MOCK_METHOD(void, appendPredicate, (std::shared_ptr<brel::IPredicate>),
              (override));
  MOCK_METHOD(void, endContradiction,
              (std::int32_t, const std::string&, const std::string&),
              (override));
  MOCK_METHOD(void, commit, (), (override));
};

class MockCatalog : public brel::ICatalog {
 public:
  MOCK_METHOD(std::shared_ptr<brel::ICatalogBuilder>, getBuilder, (),
              (override));
  MOCK_METHOD(std::shared_ptr<brel::IDetector>, getDetector, (), (override));
};

class MockSettings : public brel::ISettings {
 public:
  // TableSettings returns 1 for a value, 2 for queried and 0 for none, and writes the output only
  // at 1. An action returning 1 should likewise point argument 1 at a string that stays alive.
  MOCK_METHOD(std::int32_t, getSymbolicValue,
              (const std::string&, const std::string*&), (override));
  MOCK_METHOD(std::int32_t, getNumericValue,
              (const std::string&, std::int32_t&), (override));
};

class MockConflictBuilder : public brel::IConflictBuilder {
 public:
  MOCK_METHOD(void, pushPredicate, (std::shared_ptr<brel::IPredicate>),
              (override));
  MOCK_METHOD(void, setContradiction,
              (std::int32_t, const std::string&, const std::string&),
              (override));
  // The count is only an argument to match: the double keeps no stack of what pushPredicate
  // received.
  MOCK_METHOD(void, popPredicates, (std::int32_t), (override));
};

class MockResolveSet : public brel::IResolveSet {
 public:
  MOCK_METHOD(void, addPredicate, (std::shared_ptr<brel::IPredicate>),
              (override));
  MOCK_METHOD(void, removePredicate, (std::shared_ptr<brel::IPredicate>),
              (override));
  // The default false leaves the weight untouched, as PricedResolveSet does while it holds a
  // candidate that is not allowed. To give a price, set argument 0 and return true.
  MOCK_METHOD(bool, getWeight, (std::int32_t&), (override));
  MOCK_METHOD(void, setFinished, (bool), (override));
};

// A nice double owned by a shared pointer: unexpected calls are allowed and
// return defaults.
template <typename Mock>
std::shared_ptr<::testing::NiceMock<Mock>> MakeNice() {
  // Expectations are verified when the last shared pointer goes, so a copy kept by the tested code
  // delays that check.
  return std::make_shared<::testing::NiceMock<Mock>>();
}

// A strict double owned by a shared pointer: every call must be expected.
template <typename Mock>
std::shared_ptr<::testing::StrictMock<Mock>> MakeStrict() {
  // ON_CALL sets an answer but no expectation, so a call covered only by it still fails the test.
  return std::make_shared<::testing::StrictMock<Mock>>();
}

}  // namespace kelv::testing

#endif  // TESTS_SUPPORT_BREL_MOCKS_H_
