/*
 * Turns the contradictions into ids and rows of bits once, then answers each query by ANDing rows.
 * The constructor numbers attributes and symbols, groups the rules by their mask of tested
 * attributes and calls build for each group. candidates picks the groups whose mask lies within
 * that of the rule asked about, and keepCandidates filters the members of one group. The groups
 * share the arrays and hold offsets into them. A rule that passes may still not subsume, so the
 * caller has to compare.
 */
#include "subsumption_index.h"

#include <algorithm>
#include <bit>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "vocabulary.h"

namespace kelv::workbench {
namespace {

// Most buckets of one numeric attribute in a group, so that a group's
// numeric rows take at most this many rows of its bits; with more distinct
// bounds than this, a bucket spans several and its row names some members
// whose ranges miss the value asked about.
constexpr std::size_t kMostBuckets = 256;

// The bucket holding `value`: the last whose start is at most `value`, or
// nothing when `value` lies below every start.
std::optional<std::size_t> BucketOf(const std::int64_t* starts,
                                    std::size_t count, std::int64_t value) {
  // upper_bound finds the first start above `value`, and the bucket is the one before it. With
  // starts 10, 20, 30, the value 20 gives bucket 1, 99 gives bucket 2, and 5 gives nothing.
  const std::int64_t* it = std::upper_bound(starts, starts + count, value);
  if (it == starts) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(it - starts) - 1;
}

// The ranges of a numeric predicate; none of a symbolic one.
const std::vector<Interval>& RangesOf(const PredicateDecl& p) {
  static const std::vector<Interval> kNone;
  return p.kind == Kind::kNumeric ? p.ranges : kNone;
}

}  // namespace

SubsumptionIndex::SubsumptionIndex(const std::vector<ContradictionDecl>& rules)
    : rules_(rules) {
  std::map<std::string_view, int, std::less<>> attributeIds;
  const std::vector<AttributeInfo>& infos = Attributes();
  for (std::size_t a = 0; a < infos.size(); ++a) {
    attributeIds.emplace(infos[a].name, static_cast<int>(a));
  }
  std::vector<std::unordered_map<std::string_view, int>> symbolIds(
      attributeIds.size());
  std::vector<std::size_t> groupOfRule;
  for (const ContradictionDecl& c : rules) {
    firstPredicate_.push_back(predicates_.size());
    std::uint64_t mask = 0;
    for (const PredicateDecl& p : c.predicates) {
      // Each predicate gets an entry, even one on an unknown attribute, so that predicate(rule, p)
      // matches the rule's predicate at p. An unknown attribute keeps the id -1 and sets no bit in
      // the mask, so it takes no part in the filtering.
      PredicateIds& ids = predicates_.emplace_back();
      const auto it = attributeIds.find(p.attribute);
      if (it == attributeIds.end()) {
        continue;
      }
      ids.attribute = it->second;
      // An attribute id is a bit position here, so the vocabulary may not grow past 64 attributes.
      mask |= std::uint64_t{1} << ids.attribute;
      if (p.kind != Kind::kSymbolic) {
        continue;
      }
      ids.firstSymbol = symbolIds_.size();
      ids.symbolCount = p.symbols.size();
      auto& known = symbolIds[static_cast<std::size_t>(ids.attribute)];
      for (const std::string& s : p.symbols) {
        // The size before insertion is the next free id; a symbol seen before keeps the id it has.
        // Ids are shared by all rules, which lets a query look up its symbols in another group's
        // rows.
        symbolIds_.push_back(
            known.try_emplace(s, static_cast<int>(known.size())).first->second);
      }
    }
    masks_.push_back(mask);
    const auto [it, fresh] = groupOf_.emplace(mask, groups_.size());
    if (fresh) {
      groups_.emplace_back().mask = mask;
    }
    ++groups_[it->second].memberCount;
    groupOfRule.push_back(it->second);
  }
  firstPredicate_.push_back(predicates_.size());
  for (const auto& known : symbolIds) {
    symbolCounts_.push_back(known.size());
  }
  // Members group by group, each group's in ascending order.
  std::size_t next = 0;
  for (Group& group : groups_) {
    // Running sums give each group its slice of members_. If rules 0, 1, 2 fall into groups A, B,
    // A, then A starts at 0, B at 2, and members_ becomes 0, 2, 1.
    group.firstMember = next;
    next += group.memberCount;
  }
  members_.resize(rules.size());
  std::vector<std::size_t> filled(groups_.size(), 0);
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const std::size_t g = groupOfRule[i];
    members_[groups_[g].firstMember + filled[g]++] = i;
  }
  for (Group& group : groups_) {
    build(group);
  }
}

void SubsumptionIndex::build(Group& group) {
  group.words = (group.memberCount + 63) / 64;
  group.firstAttribute = attributes_.size();
  const std::size_t* members = members_.data() + group.firstMember;
  std::size_t rows = 0;
  // First the rows: one per symbol a member allows, one per bucket.
  std::vector<std::int64_t> bounds;
  for (std::uint64_t rest = group.mask; rest != 0; rest &= rest - 1) {
    Attribute attribute;
    attribute.id = std::countr_zero(rest);
    attribute.symbolRows = symbolRows_.size();
    // Makes room for every symbol id the attribute has in any rule, since a query may come from
    // outside the group; -1 stays where no member allows the symbol.
    symbolRows_.resize(
        symbolRows_.size() +
            symbolCounts_[static_cast<std::size_t>(attribute.id)],
        -1);
    bounds.clear();
    for (std::size_t m = 0; m < group.memberCount; ++m) {
      const std::vector<PredicateDecl>& predicates =
          rules_[members[m]].predicates;
      for (std::size_t p = 0; p < predicates.size(); ++p) {
        const PredicateIds& ids = predicate(members[m], p);
        if (ids.attribute != attribute.id) {
          continue;
        }
        for (std::size_t s = 0; s < ids.symbolCount; ++s) {
          std::int64_t& row = symbolRows_[attribute.symbolRows +
                                          static_cast<std::size_t>(
                                              symbolIds_[ids.firstSymbol + s])];
          if (row < 0) {
            row = static_cast<std::int64_t>(rows++);
          }
        }
        for (const Interval& r : RangesOf(predicates[p])) {
          // A range begins to hold at its lower bound and stops just after its upper one, so
          // between neighbouring bounds the set of members that allow a value is constant. [1, 10]
          // and [5, 20] give 1, 5, 11, 21. The 1 is added in 64 bits, so an upper bound at the top
          // of the 32-bit range does not wrap.
          bounds.push_back(r.lower);
          bounds.push_back(std::int64_t{r.upper} + 1);
        }
      }
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    // Divides rounding up: 600 bounds give a stride of 3 and so 200 buckets. The lowest bound is
    // kept at any stride, which is why each member's range finds a bucket later.
    const std::size_t stride =
        std::max<std::size_t>(1, (bounds.size() + kMostBuckets - 1) /
                                     kMostBuckets);  // every bound, or some
    attribute.firstBucket = bucketStarts_.size();
    for (std::size_t b = 0; b < bounds.size(); b += stride) {
      bucketStarts_.push_back(bounds[b]);
    }
    attribute.buckets = bucketStarts_.size() - attribute.firstBucket;
    attribute.firstBucketRow = rows;
    rows += attribute.buckets;
    attributes_.push_back(attribute);
  }
  group.attributeCount = attributes_.size() - group.firstAttribute;
  // Then the members' bits.
  group.firstWord = words_.size();
  words_.resize(words_.size() + rows * group.words, 0);
  for (std::size_t m = 0; m < group.memberCount; ++m) {
    const std::uint64_t one = std::uint64_t{1} << (m % 64);
    auto mark = [&](std::size_t row) {
      words_[group.firstWord + row * group.words + m / 64] |= one;
    };
    const std::vector<PredicateDecl>& predicates =
        rules_[members[m]].predicates;
    for (std::size_t a = 0; a < group.attributeCount; ++a) {
      const Attribute& attribute = attributes_[group.firstAttribute + a];
      const std::int64_t* starts = bucketStarts_.data() + attribute.firstBucket;
      for (std::size_t p = 0; p < predicates.size(); ++p) {
        const PredicateIds& ids = predicate(members[m], p);
        if (ids.attribute != attribute.id) {
          continue;
        }
        for (std::size_t s = 0; s < ids.symbolCount; ++s) {
          mark(static_cast<std::size_t>(
              symbolRows_[attribute.symbolRows +
                          static_cast<std::size_t>(
                              symbolIds_[ids.firstSymbol + s])]));
        }
        for (const Interval& r : RangesOf(predicates[p])) {
          // A range's bounds lie at or above the first start, so both have
          // a bucket.
          const std::size_t first =
              *BucketOf(starts, attribute.buckets, r.lower);
          const std::size_t last =
              *BucketOf(starts, attribute.buckets, r.upper);
          // Marks each bucket the range touches, even in part, so a wide bucket can add candidates
          // but not lose one. With starts 1, 5, 11, 21, the range [1, 10] marks the buckets at 1
          // and 5.
          for (std::size_t b = first; b <= last; ++b) {
            mark(attribute.firstBucketRow + b);
          }
        }
      }
    }
  }
}

std::vector<std::size_t> SubsumptionIndex::candidates(
    std::size_t specific) const {
  std::vector<std::size_t> out;
  std::vector<std::uint64_t> bits;
  const std::uint64_t mask = masks_[specific];
  const int tested = std::popcount(mask);
  // Takes the cheaper way to the groups: with 3 tested attributes and 100 groups, 8 lookups
  // instead of 100 mask tests. The limit of 63 keeps the shift within its type.
  if (tested < 63 && (std::size_t{1} << tested) <= groups_.size()) {
    // Every subset of the tested attributes, the empty one included.
    for (std::uint64_t sub = mask;; sub = (sub - 1) & mask) {
      if (const auto it = groupOf_.find(sub); it != groupOf_.end()) {
        keepCandidates(groups_[it->second], specific, bits, out);
      }
      // Tested after the lookup, so that the empty subset is used too; going on from 0 would wrap
      // round to the full mask and never end.
      if (sub == 0) {
        break;
      }
    }
  } else {
    for (const Group& group : groups_) {
      if ((group.mask & ~mask) == 0) {
        keepCandidates(group, specific, bits, out);
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

void SubsumptionIndex::keepCandidates(const Group& group, std::size_t specific,
                                      std::vector<std::uint64_t>& bits,
                                      std::vector<std::size_t>& out) const {
  bits.assign(group.words, ~std::uint64_t{0});
  auto keep = [&](std::size_t row) {
    const std::uint64_t* words =
        words_.data() + group.firstWord + row * group.words;
    for (std::size_t w = 0; w < group.words; ++w) {
      bits[w] &= words[w];
    }
  };
  const std::vector<PredicateDecl>& predicates = rules_[specific].predicates;
  for (std::size_t a = 0; a < group.attributeCount; ++a) {
    const Attribute& attribute = attributes_[group.firstAttribute + a];
    // A predicate that subsumes another allows all that one allows; when
    // `specific` tests the attribute twice, either may be that one.
    std::size_t only = predicates.size();
    int count = 0;
    for (std::size_t p = 0; p < predicates.size(); ++p) {
      if (predicate(specific, p).attribute == attribute.id) {
        only = p;
        ++count;
      }
    }
    // Skipping the attribute leaves more candidates but loses none. The count is not 0, as the
    // group's attributes are among those `specific` tests.
    if (count != 1) {
      continue;
    }
    const PredicateIds& ids = predicate(specific, only);
    for (std::size_t s = 0; s < ids.symbolCount; ++s) {
      const std::int64_t row =
          symbolRows_[attribute.symbolRows +
                      static_cast<std::size_t>(
                          symbolIds_[ids.firstSymbol + s])];
      if (row < 0) {
        return;  // no member allows it
      }
      keep(static_cast<std::size_t>(row));
    }
    const std::int64_t* starts = bucketStarts_.data() + attribute.firstBucket;
    for (const Interval& r : RangesOf(predicates[only])) {
      // Only the two bounds are looked up, so a member with a gap between them can remain: for [5,
      // 15], one that allows [1, 6] and [14, 20] does.
      for (const std::int64_t value :
           {std::int64_t{r.lower}, std::int64_t{r.upper}}) {
        const std::optional<std::size_t> b =
            BucketOf(starts, attribute.buckets, value);
        if (!b) {
          return;  // below every member's ranges
        }
        keep(attribute.firstBucketRow + *b);
      }
    }
  }
  const std::size_t* members = members_.data() + group.firstMember;
  for (std::size_t w = 0; w < group.words; ++w) {
    for (std::uint64_t word = bits[w]; word != 0; word &= word - 1) {
      const std::size_t m = w * 64 + std::countr_zero(word);
      // Drops the unused high bits of the last word, which may still be set, and the rule itself.
      // Bit 3 of word 1 is member 67.
      if (m < group.memberCount && members[m] != specific) {
        out.push_back(members[m]);
      }
    }
  }
}

}  // namespace kelv::workbench
