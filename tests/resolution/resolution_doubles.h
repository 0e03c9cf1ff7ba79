// Doubles shared by the resolution tests: a detector double whose attributes
// are the reference catalog's own attribute objects, predicates made as the
// catalog makes them, and readers of a predicate's content.

#ifndef TESTS_RESOLUTION_RESOLUTION_DOUBLES_H_
#define TESTS_RESOLUTION_RESOLUTION_DOUBLES_H_

#include <gmock/gmock.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brel_mocks.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/content.h"

namespace kelv::testing {

using Strings = std::vector<std::string>;
using Ranges = std::vector<std::pair<std::int32_t, std::int32_t>>;

// A detector double that answers getAttribute() from the attributes the test
// declares (empty for any other name). Everything else is the nice mock's
// default unless the test sets it.
class DetectorDouble {
 public:
  DetectorDouble() : detector_(MakeNice<MockDetector>()) {
    ON_CALL(*detector_, getAttribute(::testing::_))
        .WillByDefault([this](const std::string& name) {
          const auto found = attributes_.find(name);
          return found == attributes_.end() ? nullptr : found->second;
        });
  }

  DetectorDouble& symbolic(const std::string& name, const Strings& symbols,
                           const Strings& disabled = {}) {
    auto owner = brel::ReferenceAttribute::Create(name);
    const auto view = owner->declareSymbolic();
    for (const std::string& symbol : symbols) view->addSymbol(symbol);
    for (const std::string& symbol : disabled) {
      view->setSymbolEnabled(symbol, false);
    }
    attributes_[name] = owner->attribute();
    owners_.push_back(std::move(owner));
    return *this;
  }

  DetectorDouble& numeric(const std::string& name, std::int32_t lower,
                          std::int32_t upper) {
    auto owner = brel::ReferenceAttribute::Create(name);
    const auto view = owner->declareNumeric();
    view->setLowerBound(lower);
    view->setUpperBound(upper);
    attributes_[name] = owner->attribute();
    owners_.push_back(std::move(owner));
    return *this;
  }

  // An attribute of neither kind under `name`.
  DetectorDouble& neither(const std::string& name) {
    auto attribute = MakeNice<MockAttribute>();
    attributes_[name] = attribute;
    return *this;
  }

  // Every attribute a resolution may change, of its proper kind, and the
  // two media dimensions.
  DetectorDouble& everyAttribute() {
    for (const char* name : {"feed_direction", "header_direction",
                             "stack_method",   "face_direction",
                             "sheet_order",    "resolution",
                             "staple",         "staple_location",
                             "perfect_bound",  "bind_location",
                             "fold",           "punch",
                             "punch_location", "crease",
                             "surface",        "mirror",
                             "shape",          "trimming",
                             "saddle_press",   "plexity"}) {
      symbolic(name, {});
    }
    symbolic("output_location",
             {"STACKER_1_TRAY1", "STAPLER_1_TRAY", "PRINTER_TOP"});
    for (const char* name :
         {"media_weight", "trim_amount_width", "trim_amount_height"}) {
      numeric(name, 0, 1000);
    }
    numeric("media_width", 1000, 5000);
    numeric("media_height", 1000, 5000);
    return *this;
  }

  void remove(const std::string& name) { attributes_.erase(name); }

  const std::shared_ptr<::testing::NiceMock<MockDetector>>& detector() const {
    return detector_;
  }

 private:
  std::shared_ptr<::testing::NiceMock<MockDetector>> detector_;
  std::map<std::string, std::shared_ptr<brel::IAttribute>> attributes_;
  std::vector<std::shared_ptr<brel::ReferenceAttribute>> owners_;
};

// A predicate of `attribute` allowing `symbols` or `ranges`, as the
// catalog's resolver offers them.
inline std::shared_ptr<brel::IPredicate> Sym(const std::string& attribute,
                                             const Strings& symbols) {
  return std::make_shared<brel::ReferenceSymbolicPredicate>(attribute, symbols,
                                                            false);
}
inline std::shared_ptr<brel::IPredicate> Num(const std::string& attribute,
                                             const Ranges& ranges) {
  std::vector<brel::ReferenceNumericPredicate::Range> content;
  for (const auto& [lower, upper] : ranges) content.push_back({lower, upper});
  return std::make_shared<brel::ReferenceNumericPredicate>(attribute, content,
                                                           false);
}
inline std::shared_ptr<brel::INumericPredicate> NumView(
    const std::string& attribute, const Ranges& ranges) {
  return Num(attribute, ranges)->asNumeric();
}

// A predicate's symbols, read through its interface.
inline Strings SymbolsOf(const std::shared_ptr<brel::IPredicate>& predicate) {
  Strings symbols;
  const auto view = predicate ? predicate->asSymbolic() : nullptr;
  if (view == nullptr) return symbols;
  const std::string* cursor = nullptr;
  for (bool more = view->getFirst(cursor); more; more = view->getNext(cursor)) {
    symbols.push_back(*cursor);
  }
  return symbols;
}

// A predicate's ranges, read through its interface.
inline Ranges RangesOf(const std::shared_ptr<brel::IPredicate>& predicate) {
  Ranges ranges;
  const auto view = predicate ? predicate->asNumeric() : nullptr;
  if (view == nullptr) return ranges;
  for (std::int32_t i = 0; i < view->getRangeCount(); ++i) {
    std::int32_t lower = 0;
    std::int32_t upper = 0;
    view->getRange(i, lower, upper);
    ranges.emplace_back(lower, upper);
  }
  return ranges;
}

}  // namespace kelv::testing

#endif  // TESTS_RESOLUTION_RESOLUTION_DOUBLES_H_
