// The interfaces through which the catalog calls back into its caller during
// a check or a resolution: it reads settings through ISettings, reports
// contradictions to an IConflictBuilder, and prices and records changes on an
// IResolveSet.
//
// Lifetime: a callback object is handed to the catalog for one synchronous
// call (IDetector::check, IResolver::resolve) and points at records that the
// caller owns only for that call. A catalog must not keep a callback, or
// anything it handed out, beyond the call; one that does is outside what the
// callers support.
//
// Thread safety: a callback object is used by one thread at a time, the
// thread of the call it was handed to.

#ifndef KELV_IFACE_BREL_CALLBACKS_H_
#define KELV_IFACE_BREL_CALLBACKS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "iface/base/export.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference.h"

namespace kelv::iface::brel {

// The settings being checked or resolved.
//
// Each operation returns the state of the attribute `name`: 0 no value,
// 1 a value (written to the out-parameter), 2 queried (the value is still
// open; the out-parameter is not written).
class KELV_IFACE_API ISettings : public IReference {
 public:
  ~ISettings() override;
  // On state 1 `symbol` points at a string that stays valid for the whole
  // check or resolution.
  virtual std::int32_t getSymbolicValue(const std::string& name,
                                        const std::string*& symbol) = 0;
  virtual std::int32_t getNumericValue(const std::string& name,
                                       std::int32_t& value) = 0;
};

// Receives the contradictions a check finds. For each contradiction the
// catalog pushes the predicates that make it up, reports it, and pops them
// again, so that the stack is empty when the check ends.
class KELV_IFACE_API IConflictBuilder : public IReference {
 public:
  ~IConflictBuilder() override;
  virtual void pushPredicate(std::shared_ptr<IPredicate> predicate) = 0;
  // `type` is the catalog type 1, 2 or 3 the contradiction was configured
  // with.
  virtual void setContradiction(std::int32_t type, const std::string& label,
                                const std::string& description) = 0;
  // Removes `count` predicates from the top of the stack.
  virtual void popPredicates(std::int32_t count) = 0;
};

// Steers and prices a resolver's search, and receives its result.
//
// While searching, the resolver adds and removes candidate predicates and
// asks getWeight() for the cost of those it holds. At the end it calls
// setFinished(true) and adds the predicates of the chosen resolution once
// more.
class KELV_IFACE_API IResolveSet : public IReference {
 public:
  ~IResolveSet() override;
  virtual void addPredicate(std::shared_ptr<IPredicate> predicate) = 0;
  virtual void removePredicate(std::shared_ptr<IPredicate> predicate) = 0;
  // The cost of the predicates currently held, in `weight`; false when they
  // are not allowed at all (`weight` is then untouched).
  //
  // What a resolver relies on, to cut its search: adding a predicate never
  // makes the cost lower, and a set that is not allowed stays not allowed
  // as predicates are added. Nothing more: a cost need not be the sum of
  // what each predicate costs alone, nor need a predicate allowed alone be
  // allowed beside others. The module's media width and height are such a
  // pair: a change of both costs one media size change, and a width change
  // is refused beside a kept height. The reference catalog's search finds
  // such predicates and prices them only beside the other choices.
  virtual bool getWeight(std::int32_t& weight) = 0;
  virtual void setFinished(bool finished) = 0;
};

}  // namespace kelv::iface::brel

#endif  // KELV_IFACE_BREL_CALLBACKS_H_
