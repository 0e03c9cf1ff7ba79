// The collectors a check reports its contradictions to: one that only notes
// whether any was found, and one that turns each into a contradiction record
// for the client.
//
// The catalog describes a contradiction by predicates: it pushes those that
// make it up, reports the contradiction (type, label, description) and pops
// them again. A record built at the report takes its values from every
// predicate on the stack at that moment.

#ifndef DORVANI_BREL_SERVER_SRC_BREL_CONFLICTS_H_
#define DORVANI_BREL_SERVER_SRC_BREL_CONFLICTS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "iface/brel/callbacks.h"
#include "iface/brel/catalog.h"
#include "iface/ch/records.h"

namespace kelv::dorvani::brel {

// Notes whether a check reported any contradiction; the resolution uses it
// to decide whether a deliver set needs resolving at all. Ignores the
// predicates and the type, and makes no report.
//
// Lifetime: serves one check. A catalog that keeps it beyond the check is
// outside what the module supports.
//
// Thread safety: thread-compatible; one check's thread.
class ConflictQuery final : public iface::brel::IConflictBuilder {
 public:
  // Nothing found yet.
  ConflictQuery();
  ~ConflictQuery() override;

  ConflictQuery(const ConflictQuery&) = delete;
  ConflictQuery& operator=(const ConflictQuery&) = delete;

  // Releases `predicate` at once.
  void pushPredicate(
      std::shared_ptr<iface::brel::IPredicate> predicate) override;
  // Notes the contradiction; with level-2 tracing on, traces "Found
  // contradiction [label=%s]: %s" with `label` and `description`.
  void setContradiction(std::int32_t type, const std::string& label,
                        const std::string& description) override;
  // Does nothing.
  void popPredicates(std::int32_t count) override;

  // True once setContradiction() has been called; never false again.
  bool hasContradiction() const;

 private:
  bool found = false;
};

// Appends one Contradiction record per reported contradiction to a list the
// caller owns: its type, its label and the allowed values of every predicate
// on the stack at the report, bottom first (a later predicate on the same
// attribute replaces an earlier one's values). The description is not kept.
//
// Lifetime: the collector holds references to the predicates on its stack
// and points at the caller's list, which it does not own. The list must
// outlive every call on the collector; in the module it is the result of
// the session operation that created the collector, and the collector must
// not be used after that operation returns. A catalog that keeps a
// collector beyond the check it was handed to is outside what the module
// supports.
//
// Thread safety: thread-compatible; one check's thread.
class AConflictBuilder final : public iface::brel::IConflictBuilder {
 public:
  // A collector with an empty stack that appends to `*contradictions`.
  // Pre: `contradictions` is not null.
  explicit AConflictBuilder(
      std::vector<iface::ch::Contradiction>* contradictions);
  // A stack that is not empty is the fatal report "Unbalanced predicate
  // stack [size=%d]", unless an exception is unwinding (a check it cut short
  // leaves its predicates behind); the predicates are released either way.
  // Never throws: a report that cannot be made is lost.
  ~AConflictBuilder() override;

  AConflictBuilder(const AConflictBuilder&) = delete;
  AConflictBuilder& operator=(const AConflictBuilder&) = delete;

  // Puts `predicate` on top of the stack, keeping the reference.
  void pushPredicate(
      std::shared_ptr<iface::brel::IPredicate> predicate) override;
  // Appends the record of the contradiction; the stack stays as it is, so
  // that reports in a row share the predicates still on it. A `type` other
  // than 1, 2 or 3 is reported and the record gets type 2.
  void setContradiction(std::int32_t type, const std::string& label,
                        const std::string& description) override;
  // Removes the top `count` predicates. A count above the stack size is the
  // fatal report "Popping too many predicates [size=%d, pop=%d]" and empties
  // the stack; a negative count removes nothing.
  void popPredicates(std::int32_t count) override;

 private:
  // The predicate stack: the first kInline predicates in the collector
  // itself, deeper ones in a vector, so that a check whose contradictions
  // have few predicates allocates nothing for it. The subset of a vector's
  // operations the collector uses; resize() only shrinks.
  class PredicateStack {
   public:
    using Predicate = std::shared_ptr<iface::brel::IPredicate>;

    bool empty() const { return count == 0; }
    std::size_t size() const { return count; }
    void push_back(Predicate predicate);
    void resize(std::size_t size);  // precondition: size <= size()
    void clear() { resize(0); }
    // Calls `visit` with each predicate, bottom first.
    template <typename Visit>
    void forEach(Visit&& visit) const {
      for (std::size_t i = 0; i < count; ++i) {
        visit(i < kInline ? inlined[i] : spilled[i - kInline]);
      }
    }

   private:
    static constexpr std::size_t kInline = 8;
    std::array<Predicate, kInline> inlined;  // the bottom kInline
    std::vector<Predicate> spilled;          // from the (kInline + 1)-th on
    std::size_t count = 0;                   // on the whole stack
  };

  // The values of the predicates on the stack, bottom to top, as the
  // attribute map's list setters write them.
  iface::ch::DeliverSetValues valuesOfStack() const;

  PredicateStack predicates;                              // bottom first
  std::vector<iface::ch::Contradiction>* contradictions;  // not owned
};

}  // namespace kelv::dorvani::brel

#endif  // DORVANI_BREL_SERVER_SRC_BREL_CONFLICTS_H_
