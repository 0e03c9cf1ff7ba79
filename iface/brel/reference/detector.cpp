#include "iface/brel/reference/detector.h"

#include <algorithm>
#include <array>
#include <utility>

#include "iface/brel/callbacks.h"
#include "iface/brel/reference/resolver.h"

namespace kelv::iface::brel {
namespace {

using Word = CompiledRules::Word;

// Contradiction bits of one check: on the stack up to 4096 contradictions,
// one allocation per check beyond.
class AliveBits {
 public:
  explicit AliveBits(std::size_t words) {
    if (words > inline_.size()) {
      heap_.resize(words);
    }
  }
  Word* data() { return heap_.empty() ? inline_.data() : heap_.data(); }

 private:
  std::array<Word, 64> inline_;
  std::vector<Word> heap_;
};

const std::string& EmptyName() {
  static const std::string* const empty = new std::string;  // never destroyed
  return *empty;
}

}  // namespace

ReferenceDetector::ReferenceDetector(
    std::vector<std::shared_ptr<ReferenceAttribute>> attributes,
    std::vector<ContradictionSource> contradictions,
    std::shared_ptr<const std::atomic<std::int64_t>> nodeBudget,
    std::int64_t plainSearchNodes)
    : attributes_(std::move(attributes)),
      rules_(std::make_shared<const CompiledRules>(attributes_,
                                                   std::move(contradictions))),
      preparation_(std::make_shared<PreparationCache>(rules_)),
      nodeBudget_(std::move(nodeBudget)),
      plainSearchNodes_(plainSearchNodes) {
  for (const auto& attribute : attributes_) {
    byName_.emplace(attribute->name(), attribute);
  }
}

std::shared_ptr<IAttribute> ReferenceDetector::getAttribute(
    const std::string& name) const {
  const auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second->attribute();
}

std::int32_t ReferenceDetector::getNameCount() const {
  return static_cast<std::int32_t>(attributes_.size());
}

const std::string& ReferenceDetector::getNameAt(std::int32_t index) const {
  if (index < 0 || index >= getNameCount()) {
    return EmptyName();
  }
  return attributes_[static_cast<std::size_t>(index)]->name();
}

// Reads the slots one by one and ANDs each one's row into the bits of the
// contradictions that can still hold (CompiledRules::detect), then reports
// the survivors in configuration order. A slot that no surviving
// contradiction tests is not read: its value cannot change the outcome, so
// once every contradiction has failed the check reads nothing more.
// Pre: none (empty callbacks make it a no-op). Post: each slot was read at
// most once; every push is popped.
void ReferenceDetector::check(
    std::shared_ptr<ISettings> settings,
    std::shared_ptr<IConflictBuilder> conflicts) const {
  if (!settings || !conflicts) {
    return;
  }
  const CompiledRules& rules = *rules_;
  const std::size_t words = rules.wordCount();
  AliveBits alive(words);
  Word* bits = alive.data();
  std::copy(rules.base(), rules.base() + words, bits);
  rules.detect(*settings, bits);
  CompiledRules::ForEachBit(bits, words, [&](std::size_t index) {
    const CompiledRules::Contradiction& found = rules.contradiction(index);
    for (const auto& predicate : found.predicates) {
      conflicts->pushPredicate(predicate);
    }
    conflicts->setContradiction(found.type, found.label, found.description);
    conflicts->popPredicates(
        static_cast<std::int32_t>(found.predicates.size()));
  });
}

std::shared_ptr<IResolver> ReferenceDetector::createResolver() const {
  return std::make_shared<BranchAndBoundResolver>(
      preparation_, nodeBudget_->load(), plainSearchNodes_);
}

}  // namespace kelv::iface::brel
