#include "brel_settings.h"

#include <optional>
#include <string>

#include "brel_deliverset.h"

namespace kelv::dorvani::brel {

namespace ch = ::kelv::iface::ch;

namespace {

// The attribute map's getter of one kind, by name or by resolved attribute.
template <typename Key, typename Out>
using Getter = bool (*)(const ch::DeliverSet&, const Key&, Out&);

// The queried test of an unknown attribute, which the map reports.
void ReportUnknown(const ch::DeliverSetAttributes& attributes,
                   const std::string& name) {
  DeliverSetMap::IsQueriedValue(attributes, name);
}
void ReportUnknown(const ch::DeliverSetAttributes& attributes,
                   const DeliverSetMap::Attribute& attribute) {
  DeliverSetMap::IsQueriedValue(
      attributes, attribute.name == nullptr ? std::string() : *attribute.name);
}

// The three-step answer for the attribute `key` (a name or a resolved
// attribute).
// Pre: none; either record may be missing.
// Post: returns 2 when `attributes` marks the attribute as queried, without
// reading the deliver set; otherwise 0 when no deliver set is attached or it
// has no value, or 1 when `get` has written the value into `out`. A name
// unknown to the attribute map is reported once by the map (by the queried
// test when a record is attached, by `get` otherwise) and answers 0; `out`
// is then left as it was.
template <typename Key, typename Out>
std::int32_t Answer(const ch::DeliverSet* deliverSet,
                    const ch::DeliverSetAttributes* attributes, const Key& key,
                    Out& out, Getter<Key, Out> get) {
  if (attributes != nullptr) {
    const std::optional<bool> queried =
        DeliverSetMap::LookupQueried(*attributes, key);
    if (!queried) {
      ReportUnknown(*attributes, key);
      return kStateNoValue;
    }
    if (*queried) {
      return kStateQueried;
    }
  }
  if (deliverSet == nullptr) {
    return kStateNoValue;
  }
  return get(*deliverSet, key, out) ? kStateValue : kStateNoValue;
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
  return Answer<std::string, const std::string*>(
      deliverSet, attributes, name, symbol, &DeliverSetMap::GetSymbolicValue);
}

std::int32_t ASettings::getNumericValue(const std::string& name,
                                        std::int32_t& value) {
  return Answer<std::string, std::int32_t>(deliverSet, attributes, name, value,
                                           &DeliverSetMap::GetNumericValue);
}

std::int32_t ASettings::symbolicState(const DeliverSetMap::Attribute& attribute,
                                      const std::string*& symbol) const {
  return Answer<DeliverSetMap::Attribute, const std::string*>(
      deliverSet, attributes, attribute, symbol,
      &DeliverSetMap::GetSymbolicValue);
}

std::int32_t ASettings::numericState(const DeliverSetMap::Attribute& attribute,
                                     std::int32_t& value) const {
  return Answer<DeliverSetMap::Attribute, std::int32_t>(
      deliverSet, attributes, attribute, value,
      &DeliverSetMap::GetNumericValue);
}

}  // namespace kelv::dorvani::brel
