#include "brel_settings.h"

#include <optional>

#include "brel_deliverset.h"

namespace kelv::dorvani::brel {

namespace ch = ::kelv::iface::ch;

namespace {

// The attribute map's getter of one kind.
template <typename Out>
using Getter = bool (*)(const ch::DeliverSet&, const std::string&, Out&);

// The three-step answer for the attribute `name`.
// Pre: none; either record may be missing.
// Post: returns 2 when `attributes` marks `name` as queried, without reading
// the deliver set; otherwise 0 when no deliver set is attached or it has no
// value, or 1 when `get` has written the value into `out`. A name unknown to
// the attribute map is reported once by the map (by the queried test when a
// record is attached, by `get` otherwise) and answers 0; `out` is then left
// as it was.
template <typename Out>
std::int32_t Answer(const ch::DeliverSet* deliverSet,
                    const ch::DeliverSetAttributes* attributes,
                    const std::string& name, Out& out, Getter<Out> get) {
  if (attributes != nullptr) {
    const std::optional<bool> queried =
        DeliverSetMap::LookupQueried(*attributes, name);
    if (!queried) {
      DeliverSetMap::IsQueriedValue(*attributes, name);  // reports the name
      return kStateNoValue;
    }
    if (*queried) return kStateQueried;
  }
  if (deliverSet == nullptr) {
    return kStateNoValue;
  }
  return get(*deliverSet, name, out) ? kStateValue : kStateNoValue;
}

}  // namespace

ASettings::ASettings() = default;

ASettings::~ASettings() = default;

void ASettings::setDeliverSet(const ch::DeliverSet* deliverSet) {
  this->deliverSet = deliverSet;
}

void ASettings::setAttributes(const ch::DeliverSetAttributes* attributes) {
  this->attributes = attributes;
}

std::int32_t ASettings::getSymbolicValue(const std::string& name,
                                         const std::string*& symbol) {
  return Answer<const std::string*>(deliverSet, attributes, name, symbol,
                                    &DeliverSetMap::GetSymbolicValue);
}

std::int32_t ASettings::getNumericValue(const std::string& name,
                                        std::int32_t& value) {
  return Answer<std::int32_t>(deliverSet, attributes, name, value,
                              &DeliverSetMap::GetNumericValue);
}

}  // namespace kelv::dorvani::brel
