// An index of contradictions for lint's duplicate and subsumption checks:
// it names the contradictions that may subsume a given one without
// comparing it with every other.
//
// A contradiction can subsume only one that tests every attribute it tests
// (Subsumes(), lint_rules.h), so the index groups the contradictions by the
// attributes they test; and within a group, by the values each predicate
// allows: one that subsumes another allows every symbol, and both bounds of
// every range, that the other's predicate on the same attribute allows.
// Each group keeps, per symbol and per bucket of numeric values, a row of
// one bit per member; the rows of what a contradiction allows, ANDed, leave
// the members that may subsume it.
//
// Thread safety: immutable after construction; its const operations may run
// on several threads at once.

#ifndef TOOLS_WORKBENCH_SUBSUMPTION_INDEX_H_
#define TOOLS_WORKBENCH_SUBSUMPTION_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "model.h"

namespace kelv::workbench {

class SubsumptionIndex {
 public:
  // Indexes `rules`, which must outlive the index unchanged. Cost: linear in
  // the predicates' symbols and ranges and in the bits of the groups' rows;
  // a group has a row per symbol its members allow and up to 256 per
  // numeric attribute, of a bit per member.
  explicit SubsumptionIndex(const std::vector<ContradictionDecl>& rules);

  // The positions, ascending, of contradictions other than `specific` that
  // may subsume the one at `specific`: every one that does (Subsumes() is
  // true), and some that do not. Pre: `specific` < rules.size().
  std::vector<std::size_t> candidates(std::size_t specific) const;

 private:
  // One tested attribute of a group.
  struct Attribute {
    int id = 0;                   // the attribute's place in Attributes()
    std::size_t symbolRows = 0;   // into symbolRows_: one per symbol id
    std::size_t firstBucket = 0;  // into bucketStarts_
    std::size_t buckets = 0;
    std::size_t firstBucketRow = 0;  // bucket b has row firstBucketRow + b
  };

  // The contradictions that test one set of attributes.
  struct Group {
    std::uint64_t mask = 0;                        // a bit per attribute id
    std::size_t firstMember = 0, memberCount = 0;  // into members_
    std::size_t firstAttribute = 0, attributeCount = 0;  // into attributes_
    std::size_t words = 0;                               // per row
    std::size_t firstWord = 0;  // into words_; row r at firstWord + r * words
  };

  void build(Group& group);
  void keepCandidates(const Group& group, std::size_t specific,
                      std::vector<std::uint64_t>& bits,
                      std::vector<std::size_t>& out) const;

  // Each predicate's attribute id (-1 outside the attribute map) and, for
  // a symbolic one, its symbols' ids, the ids of an attribute's symbols
  // counting from 0.
  struct PredicateIds {
    int attribute = -1;
    std::size_t firstSymbol = 0, symbolCount = 0;  // into symbolIds_
  };
  const PredicateIds& predicate(std::size_t rule, std::size_t p) const {
    return predicates_[firstPredicate_[rule] + p];
  }

  const std::vector<ContradictionDecl>& rules_;
  std::vector<std::uint64_t> masks_;         // per contradiction
  std::vector<std::size_t> firstPredicate_;  // per contradiction, and one
  std::vector<PredicateIds> predicates_;
  std::vector<int> symbolIds_;
  std::vector<std::size_t> symbolCounts_;  // per attribute id: ids given
  std::vector<Group> groups_;
  std::unordered_map<std::uint64_t, std::size_t> groupOf_;  // by mask
  std::vector<std::size_t> members_;  // positions, group by group
  std::vector<Attribute> attributes_;
  std::vector<std::int64_t> symbolRows_;    // -1: no member allows it
  std::vector<std::int64_t> bucketStarts_;  // per attribute, ascending
  std::vector<std::uint64_t> words_;
};

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_SUBSUMPTION_INDEX_H_
