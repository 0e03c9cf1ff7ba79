// An index of contradictions for lint's duplicate and subsumption checks:
// it names the contradictions that may subsume a given one without
// comparing it with every other.
//
// A contradiction can subsume only one that tests every attribute it tests
// (Subsumes(), lint_rules.h), so the index groups the contradictions by the
// attributes they test; and within a group, by the values each predicate
// allows: one that subsumes another allows every symbol, and every bound of
// every range, that the other's predicate on the same attribute allows.
//
// Thread safety: immutable after construction; its const operations may run
// on several threads at once.

#ifndef TOOLS_WORKBENCH_SUBSUMPTION_INDEX_H_
#define TOOLS_WORKBENCH_SUBSUMPTION_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model.h"

namespace kelv::workbench {

class SubsumptionIndex {
 public:
  // Indexes `rules`, which must outlive the index unchanged. Cost: linear in
  // the predicates' symbols and ranges, and in the bits of the groups' rows
  // (a row holds one bit per contradiction of its group).
  explicit SubsumptionIndex(const std::vector<ContradictionDecl>& rules);

  // The positions, ascending, of contradictions other than `specific` that
  // may subsume the one at `specific`: every one that does (Subsumes() is
  // true), and some that do not. Pre: `specific` < rules.size().
  std::vector<std::size_t> candidates(std::size_t specific) const;

 private:
  // The rows of one tested attribute within a group.
  struct Attribute {
    int id = 0;  // the attribute's place in Attributes()
    // Symbolic predicates: per symbol, the row of the members with a
    // predicate on this attribute that allows it.
    std::unordered_map<std::string_view, std::size_t> symbolRows;
    // Numeric predicates: the buckets' lowest values, ascending, and the
    // row of each bucket: the members with a range that meets it.
    std::vector<std::int64_t> bucketStarts;
    std::vector<std::size_t> bucketRows;
  };

  // The contradictions that test one set of attributes.
  struct Group {
    std::uint64_t mask = 0;            // a bit per attribute id
    std::vector<std::size_t> members;  // positions, ascending
    std::vector<Attribute> attributes;
    std::size_t words = 0;            // per row
    std::vector<std::uint64_t> rows;  // row r: words [r * words, ...)
  };

  void build(Group& group) const;
  void addCandidates(const Group& group, std::size_t specific,
                     std::vector<std::size_t>& out) const;
  // Calls `visit` with each predicate of the contradiction at `rule` on the
  // attribute `id`.
  template <typename Visit>
  void forEachOn(std::size_t rule, int id, Visit&& visit) const {
    const std::vector<PredicateDecl>& predicates = rules_[rule].predicates;
    for (std::size_t p = 0; p < predicates.size(); ++p) {
      if (predicateIds_[firstPredicate_[rule] + p] == id) {
        visit(predicates[p]);
      }
    }
  }

  const std::vector<ContradictionDecl>& rules_;
  std::vector<std::uint64_t> masks_;  // per contradiction
  // The attribute id of every predicate (-1 outside the attribute map), the
  // contradictions' predicates one after the other; firstPredicate_[i] is
  // where those of the contradiction at i begin.
  std::vector<int> predicateIds_;
  std::vector<std::size_t> firstPredicate_;
  std::vector<Group> groups_;
  std::unordered_map<std::uint64_t, std::size_t> groupOf_;  // by mask
};

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_SUBSUMPTION_INDEX_H_
