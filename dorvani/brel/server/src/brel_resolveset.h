// The resolve set: how the module steers and prices the catalog's search for
// a resolution, and how it writes the chosen changes into the deliver set it
// returns.

#ifndef DORVANI_BREL_SERVER_SRC_BREL_RESOLVESET_H_
#define DORVANI_BREL_SERVER_SRC_BREL_RESOLVESET_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brel_symbols.h"
#include "iface/brel/callbacks.h"
#include "iface/brel/catalog.h"
#include "iface/ch/records.h"

namespace kelv::dorvani::brel {

class ResolveDefaults;

// Symbol to rank, a lower rank preferred. Keys are Symbols fields, ordered
// and looked up by their text (any pointer to an equal text finds them).
using RankTable = std::map<const std::string*, std::int32_t, SymbolTextLess>;
// A rank table indexed by the symbol's position in the symbol table; 0 for
// a symbol without a rank.
using RanksByPosition = std::array<std::int32_t, Symbols::kFieldCount>;

// One attribute the resolver may change, with what a change of it costs.
struct AttributeWeight {
  const std::string* name;  // the attribute name, a Symbols field
  std::size_t position;     // of `name` in Symbols::fields()
  bool queried;             // the client left the value open (state 2)
  std::int32_t level;       // 1 (cheapest) to 16
  std::int32_t radix;       // cost steps: 2, or 3 / 17 with a rank penalty
  std::int32_t weight;      // cost of one step; 0 until computeWeights()
};

// The module's resolve set for one resolution request.
//
// Before the search, weigh() lists the attributes the resolver may change
// (those the settings set or query) and weighs them as a mixed-radix
// number, cheapest first (queried before set, then by level); then
// prepareResolver() hands a new resolver the defaults of the listed
// attributes. While searching, the resolver adds and removes candidate
// predicates and getWeight() prices the ones held: the attribute weights,
// times the rank penalty of the tray, feed or face direction allowed, plus
// the media_size weight when the media size would have to change. In
// finished mode every predicate added is a chosen change and is written
// into the result; getResolution() then writes the replacement media size
// when one is needed.
//
// The A prefix marks the module's implementation of a catalog callback.
//
// Lifetime: `result` and the settings view belong to the session's request,
// which keeps them alive while the object is used. The object holds the
// defaults for its own life and the last media predicates until
// setFinished() or destruction.
//
// Thread safety: thread-compatible; one request's thread, the resolver's
// callbacks one at a time. The rank tables are immutable and thread-safe.
class AResolveSet final : public iface::brel::IResolveSet {
 public:
  // A resolve set that writes into `*result`, which starts with no setting
  // so that it ends up holding exactly the chosen changes. Pre: `result` is
  // not null and outlives the object.
  explicit AResolveSet(iface::ch::DeliverSet* result);
  ~AResolveSet() override;

  AResolveSet(const AResolveSet&) = delete;
  AResolveSet& operator=(const AResolveSet&) = delete;

  // Prices a predicate of the search into the running total; in finished
  // mode writes it into the result instead. Media predicates are only
  // remembered (their cost is the media size's, in getWeight()).
  void addPredicate(
      std::shared_ptr<iface::brel::IPredicate> predicate) override;
  // Takes a predicate's cost back out of the running total. An output
  // location, feed or face direction removal takes back the last one added.
  void removePredicate(
      std::shared_ptr<iface::brel::IPredicate> predicate) override;
  // The cost of the predicates held, plus the media_size weight when they
  // need a media size change, in `cost`; false, `cost` untouched, when they
  // need one that the replacement size does not meet.
  bool getWeight(std::int32_t& cost) override;
  // Enters (true) or leaves finished mode; either way the running totals
  // and the media predicates start afresh.
  void setFinished(bool flag) override;

  // Lists and weighs the attributes from `settings`, reading nothing but
  // them: the attributes the settings set or query, ordered and weighed,
  // and the settings' media size. Only the first call reads; later ones do
  // nothing. `settings` is used during the call only and not kept.
  void weigh(iface::brel::ISettings& settings);

  // Lets the stored defaults handed to the resolver share the life of
  // `owner`, the shared pointer that owns this resolve set (which holds the
  // defaults for its life), instead of a reference of their own made per
  // request. Keeps `owner` weakly. Pre: `owner` points at this object.
  void setOwner(const std::shared_ptr<AResolveSet>& owner);

  // Weighs the attributes from `settings` unless weigh() did, keeps
  // `defaults`, and returns a new resolver of the defaults' detector with
  // the listed attributes' defaults added, in list order; empty when that
  // detector no longer exists. Call once, before the search. Pre:
  // `settings` and `defaults` are not null; the caller holds the detector
  // for the request.
  std::shared_ptr<iface::brel::IResolver> prepareResolver(
      std::shared_ptr<iface::brel::ISettings> settings,
      std::shared_ptr<ResolveDefaults> defaults);

  // After the search: writes the replacement media size into the result
  // when the chosen media predicates reject the deliver set's size.
  void getResolution();

  // The rank tables, built while the module loads.
  static const RankTable& outputLocationRanks();  // the output trays, 1-17
  static const RankTable& feedDirectionRanks();   // "LEF" 1, "SEF" 2
  static const RankTable& faceDirectionRanks();   // "DOWN" 1, "UP" 2

  // The attributes a resolution may change: the most the list holds.
  static constexpr std::size_t kListable = 25;

 private:
  // The preferred symbol of a predicate, and the view that holds it.
  struct Preferred {
    std::shared_ptr<iface::brel::ISymbolicPredicate> view;
    const std::string* symbol = nullptr;  // none when the view allows none
  };

  template <typename Read>
  void collectAttributes(Read read);
  void insertAttribute(std::int32_t state, const std::string& name,
                       std::size_t position, std::int32_t level,
                       std::int32_t radix);
  void computeWeights();
  void addAttributeDefaults(iface::brel::IResolver& resolver);
  // The weight of the attribute called `name`, whose text is at `position`
  // in the symbol table (Symbols::kNoPosition: none).
  std::int32_t getAttributeWeight(std::size_t position,
                                  const std::string& name);
  static std::int32_t getPenalty(const RanksByPosition& ranks,
                                 iface::brel::IPredicate& predicate,
                                 std::int32_t radix);
  static Preferred getPreferred(const RanksByPosition& ranks,
                                iface::brel::IPredicate& predicate);
  void translatePredicate(iface::brel::IPredicate& predicate);
  bool mediaSizeMet() const;

  std::shared_ptr<ResolveDefaults> defaults;
  std::weak_ptr<AResolveSet> owner;  // see setOwner(); empty when not set
  // The ordered attribute list, cheapest first: the first `listed` entries.
  std::array<AttributeWeight, kListable> attributes{};
  std::size_t listed = 0;
  bool weighed = false;  // weigh() has read the settings
  bool finished = false;
  std::int32_t weight = 0;                // cost of the predicates held
  std::int32_t outputLocationWeight = 0;  // the last output_location's part
  std::int32_t feedDirectionWeight = 0;
  std::int32_t faceDirectionWeight = 0;
  bool hasMediaWidth = false;  // the settings have a media width
  bool hasMediaHeight = false;
  std::int32_t mediaWidth = -1;  // the settings' media width, -1 for none
  std::int32_t mediaHeight = -1;
  std::shared_ptr<iface::brel::INumericPredicate> mediaWidthPredicate;
  std::shared_ptr<iface::brel::INumericPredicate> mediaHeightPredicate;
  iface::ch::DeliverSet* result;  // not owned
};

}  // namespace kelv::dorvani::brel

#endif  // DORVANI_BREL_SERVER_SRC_BREL_RESOLVESET_H_
