#include "subsumption_index.h"

#include <algorithm>
#include <bit>
#include <map>
#include <optional>
#include <string>

#include "vocabulary.h"

namespace kelv::workbench {
namespace {

// Most buckets of one numeric attribute in a group, so that a group's
// numeric rows take at most this many rows of its bits; with more distinct
// bounds than this, a bucket spans several and its row names some members
// whose ranges miss the value asked about.
constexpr std::size_t kMostBuckets = 256;

using AttributeIds = std::map<std::string, int, std::less<>>;

AttributeIds MakeAttributeIds() {
  AttributeIds ids;
  const std::vector<AttributeInfo>& infos = Attributes();
  for (std::size_t a = 0; a < infos.size(); ++a) {
    ids.emplace(std::string(infos[a].name), static_cast<int>(a));
  }
  return ids;
}

// The attribute's id, or -1 for a name outside the attribute map.
int IdOf(const AttributeIds& ids, std::string_view name) {
  const auto it = ids.find(name);
  return it != ids.end() ? it->second : -1;
}

// The bucket holding `value`: the last whose start is at most `value`, or
// nothing when `value` lies below every start.
std::optional<std::size_t> BucketOf(const std::vector<std::int64_t>& starts,
                                    std::int64_t value) {
  const auto it = std::upper_bound(starts.begin(), starts.end(), value);
  if (it == starts.begin()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(it - starts.begin()) - 1;
}

// At most kMostBuckets of the sorted, distinct `bounds`, the first included.
std::vector<std::int64_t> BucketStarts(std::vector<std::int64_t> bounds) {
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  if (bounds.size() <= kMostBuckets) {
    return bounds;
  }
  const std::size_t stride = (bounds.size() + kMostBuckets - 1) / kMostBuckets;
  std::vector<std::int64_t> starts;
  for (std::size_t i = 0; i < bounds.size(); i += stride) {
    starts.push_back(bounds[i]);
  }
  return starts;
}

}  // namespace

SubsumptionIndex::SubsumptionIndex(const std::vector<ContradictionDecl>& rules)
    : rules_(rules) {
  const AttributeIds ids = MakeAttributeIds();
  masks_.reserve(rules.size());
  firstPredicate_.reserve(rules.size() + 1);
  for (std::size_t i = 0; i < rules.size(); ++i) {
    firstPredicate_.push_back(predicateIds_.size());
    std::uint64_t mask = 0;
    for (const PredicateDecl& p : rules[i].predicates) {
      const int id = IdOf(ids, p.attribute);
      predicateIds_.push_back(id);
      if (id >= 0) {
        mask |= std::uint64_t{1} << id;
      }
    }
    masks_.push_back(mask);
    const auto [it, fresh] = groupOf_.emplace(mask, groups_.size());
    if (fresh) {
      groups_.emplace_back().mask = mask;
    }
    groups_[it->second].members.push_back(i);
  }
  firstPredicate_.push_back(predicateIds_.size());
  for (Group& group : groups_) {
    build(group);
  }
}

void SubsumptionIndex::build(Group& group) const {
  group.words = (group.members.size() + 63) / 64;
  std::size_t rowCount = 0;
  // First the rows' places: symbols, and the buckets of numeric ranges.
  for (std::uint64_t rest = group.mask; rest != 0; rest &= rest - 1) {
    Attribute& attribute = group.attributes.emplace_back();
    attribute.id = std::countr_zero(rest);
    std::vector<std::int64_t> bounds;
    for (const std::size_t m : group.members) {
      forEachOn(m, attribute.id, [&](const PredicateDecl& p) {
        if (p.kind == Kind::kSymbolic) {
          for (const std::string& s : p.symbols) {
            rowCount += attribute.symbolRows.try_emplace(s, rowCount).second;
          }
          return;
        }
        for (const Interval& r : p.ranges) {
          bounds.push_back(r.lower);
          bounds.push_back(std::int64_t{r.upper} + 1);
        }
      });
    }
    attribute.bucketStarts = BucketStarts(std::move(bounds));
    for (std::size_t b = 0; b < attribute.bucketStarts.size(); ++b) {
      attribute.bucketRows.push_back(rowCount++);
    }
  }
  // Then the members' bits.
  group.rows.assign(rowCount * group.words, 0);
  for (const Attribute& attribute : group.attributes) {
    for (std::size_t bit = 0; bit < group.members.size(); ++bit) {
      const std::uint64_t one = std::uint64_t{1} << (bit % 64);
      auto mark = [&](std::size_t row) {
        group.rows[row * group.words + bit / 64] |= one;
      };
      forEachOn(group.members[bit], attribute.id, [&](const PredicateDecl& p) {
        if (p.kind == Kind::kSymbolic) {
          for (const std::string& s : p.symbols) {
            mark(attribute.symbolRows.at(s));
          }
          return;
        }
        for (const Interval& r : p.ranges) {
          // A range's bounds lie at or above the first start, so both have
          // a bucket.
          const std::size_t first = *BucketOf(attribute.bucketStarts, r.lower);
          const std::size_t last = *BucketOf(attribute.bucketStarts, r.upper);
          for (std::size_t b = first; b <= last; ++b) {
            mark(attribute.bucketRows[b]);
          }
        }
      });
    }
  }
}

std::vector<std::size_t> SubsumptionIndex::candidates(
    std::size_t specific) const {
  std::vector<std::size_t> out;
  const std::uint64_t mask = masks_[specific];
  const int tested = std::popcount(mask);
  if (tested < 63 && (std::size_t{1} << tested) <= groups_.size()) {
    // Every subset of the tested attributes, the empty one included.
    for (std::uint64_t sub = mask;; sub = (sub - 1) & mask) {
      if (const auto it = groupOf_.find(sub); it != groupOf_.end()) {
        addCandidates(groups_[it->second], specific, out);
      }
      if (sub == 0) {
        break;
      }
    }
  } else {
    for (const Group& group : groups_) {
      if ((group.mask & ~mask) == 0) {
        addCandidates(group, specific, out);
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

void SubsumptionIndex::addCandidates(const Group& group, std::size_t specific,
                                     std::vector<std::size_t>& out) const {
  std::vector<std::uint64_t> bits(group.words, ~std::uint64_t{0});
  auto keep = [&](std::size_t row) {
    const std::uint64_t* words = &group.rows[row * group.words];
    for (std::size_t w = 0; w < group.words; ++w) {
      bits[w] &= words[w];
    }
  };
  for (const Attribute& attribute : group.attributes) {
    // A predicate that subsumes another allows all that one allows; when
    // `specific` tests the attribute twice, either may be that one.
    const PredicateDecl* only = nullptr;
    int count = 0;
    forEachOn(specific, attribute.id, [&](const PredicateDecl& p) {
      only = &p;
      ++count;
    });
    if (count != 1) {
      continue;
    }
    if (only->kind == Kind::kSymbolic) {
      for (const std::string& s : only->symbols) {
        const auto it = attribute.symbolRows.find(s);
        if (it == attribute.symbolRows.end()) {
          return;  // no member allows it
        }
        keep(it->second);
      }
      continue;
    }
    for (const Interval& r : only->ranges) {
      for (const std::int64_t value :
           {std::int64_t{r.lower}, std::int64_t{r.upper}}) {
        const std::optional<std::size_t> b =
            BucketOf(attribute.bucketStarts, value);
        if (!b) {
          return;  // below every member's ranges
        }
        keep(attribute.bucketRows[*b]);
      }
    }
  }
  for (std::size_t w = 0; w < group.words; ++w) {
    for (std::uint64_t word = bits[w]; word != 0; word &= word - 1) {
      const std::size_t bit = w * 64 + std::countr_zero(word);
      if (bit < group.members.size() && group.members[bit] != specific) {
        out.push_back(group.members[bit]);
      }
    }
  }
}

}  // namespace kelv::workbench
