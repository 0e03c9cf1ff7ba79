// The settings view: how the catalog reads a deliver set, attribute by
// attribute, during a check or a resolution.

#ifndef DORVANI_BREL_SERVER_SRC_BREL_SETTINGS_H_
#define DORVANI_BREL_SERVER_SRC_BREL_SETTINGS_H_

#include <cstdint>
#include <string>

#include "brel_deliverset.h"
#include "iface/brel/callbacks.h"
#include "iface/ch/records.h"

namespace kelv::dorvani::brel {

// The state of an attribute as the view answers it.
inline constexpr std::int32_t kStateNoValue = 0;  // nothing to read
inline constexpr std::int32_t kStateValue = 1;    // the out-parameter is set
inline constexpr std::int32_t kStateQueried = 2;  // open: the client asks

// The module's settings view: answers the catalog's reads of one deliver set
// through the attribute map, and reports the attributes that an attached
// DeliverSetAttributes record marks as queried as state 2, whatever value
// the deliver set has for them.
//
// The A prefix marks the module's implementation of a catalog callback.
//
// Lifetime: the view points at records it does not own. Whoever attaches a
// record keeps it alive, unchanged, for as long as the view may be asked; in
// the module that is the session operation that created the view, and the
// view, like the records, must not be used after that operation returns. A
// catalog that keeps a view beyond the check or resolution it was handed to
// is outside what the module supports.
//
// Thread safety: thread-compatible. A view serves the one thread of the
// operation that created it.
class ASettings final : public iface::brel::ISettings {
 public:
  // A view with neither record attached: every attribute answers state 0.
  ASettings();
  ~ASettings() override;

  ASettings(const ASettings&) = delete;
  ASettings& operator=(const ASettings&) = delete;

  // Attaches `deliverSet` (null: none), replacing the previous one. Not
  // owned; see the class comment.
  void setDeliverSet(const iface::ch::DeliverSet* deliverSet);
  // Attaches the record whose flags mark the queried attributes (null:
  // none, so that no attribute is queried), replacing the previous one. Not
  // owned. May be called while the view is in use; every later answer
  // follows the new record.
  void setAttributes(const iface::ch::DeliverSetAttributes* attributes);

  // The state of the symbolic attribute `name`: 2 when it is queried (the
  // deliver set is then not read and `symbol` not written), otherwise 1 with
  // `symbol` pointing at the symbol table's entry of its value, or 0 when
  // the deliver set has no value or none is attached. A name the attribute
  // map does not know as a symbolic attribute is reported by the map once,
  // and answers 0 with `symbol` untouched.
  std::int32_t getSymbolicValue(const std::string& name,
                                const std::string*& symbol) override;
  // As getSymbolicValue() for the numeric attribute `name`, writing `value`
  // only on state 1.
  std::int32_t getNumericValue(const std::string& name,
                               std::int32_t& value) override;

  // As getSymbolicValue() and getNumericValue(), for an attribute found once
  // with DeliverSetMap::Resolve(): the same answers and reports, without
  // looking the name up. For the module's own readers of the view.
  std::int32_t symbolicState(const DeliverSetMap::Attribute& attribute,
                             const std::string*& symbol) const;
  std::int32_t numericState(const DeliverSetMap::Attribute& attribute,
                            std::int32_t& value) const;

 private:
  const iface::ch::DeliverSet* deliverSet = nullptr;
  const iface::ch::DeliverSetAttributes* attributes = nullptr;
};

}  // namespace kelv::dorvani::brel

#endif  // DORVANI_BREL_SERVER_SRC_BREL_SETTINGS_H_
