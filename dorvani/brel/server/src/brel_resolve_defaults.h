// The values a resolution may change each attribute to: one catalog
// predicate per attribute, built once from the catalog's own attributes, and
// the media-size predicates and replacement size of each request.

#ifndef DORVANI_BREL_SERVER_SRC_BREL_RESOLVE_DEFAULTS_H_
#define DORVANI_BREL_SERVER_SRC_BREL_RESOLVE_DEFAULTS_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "iface/base/mutex.h"
#include "iface/base/thread_annotations.h"
#include "iface/brel/catalog.h"

namespace kelv::dorvani::brel {

// The attributes with a stored default, in the order they are built:
// X(Getter, attribute field of Symbols). media_size has none: its two
// predicates depend on the request (getMediaSize).
#define BREL_RESOLVE_DEFAULTS(X)         \
  X(OutputLocation, kOutputLocation)     \
  X(FeedDirection, kFeedDirection)       \
  X(HeaderDirection, kHeaderDirection)   \
  X(StackMethod, kStackMethod)           \
  X(FaceDirection, kFaceDirection)       \
  X(SheetOrder, kSheetOrder)             \
  X(Resolution, kResolution)             \
  X(Staple, kStaple)                     \
  X(StapleLocation, kStapleLocation)     \
  X(PerfectBound, kPerfectBound)         \
  X(BindLocation, kBindLocation)         \
  X(Fold, kFold)                         \
  X(Punch, kPunch)                       \
  X(PunchLocation, kPunchLocation)       \
  X(Crease, kCrease)                     \
  X(MediaWeight, kMediaWeight)           \
  X(Surface, kSurface)                   \
  X(Mirror, kMirror)                     \
  X(Shape, kShape)                       \
  X(Trimming, kTrimming)                 \
  X(TrimAmountWidth, kTrimAmountWidth)   \
  X(TrimAmountHeight, kTrimAmountHeight) \
  X(SaddlePress, kSaddlePress)           \
  X(Plexity, kPlexity)

// The resolve defaults of one detector: for every attribute that resolution
// may change, the predicate of the values the resolver may change it to
// (output_location: every valid tray of the catalog, from its last symbol to
// its first; feed_direction "LEF", "SEF"; the finishing settings their "off"
// value; media_weight 80; ...). A default is empty when the catalog has no
// such attribute, or one of the wrong kind (reported at construction).
//
// The object holds its detector only weakly: the session caches it per
// detector and builds a new one when getDetector() no longer gives the
// detector of the request. The predicates are the object's own; every
// resolver prepared with it shares them, and nothing changes them. The
// catalog's two media attributes are looked up once, at the first request
// of a media size, and kept as the defaults are.
//
// Thread safety: thread-safe. Immutable after construction but for that one
// lookup, made under a mutex of its own; the getters copy shared pointers and
// getMediaSize() creates new predicates per call.
class ResolveDefaults {
 public:
  // The replacement media size, ISO A4 portrait in tenths of a millimetre,
  // the only size a resolution ever changes to.
  static constexpr std::int32_t kReplacementWidth = 2100;
  static constexpr std::int32_t kReplacementHeight = 2970;
  // The one media weight and trim amount a resolution changes to.
  static constexpr std::int32_t kResolvedMediaWeight = 80;
  static constexpr std::int32_t kResolvedTrimAmount = 0;

  // Builds every default from `detector`'s attributes, in table order. An
  // attribute the catalog lacks leaves its default empty without a report;
  // one of the wrong kind is reported ("Attribute fold is not symbolic.")
  // and leaves it empty. Keeps only a weak reference to `detector`; an empty
  // `detector` gives no defaults.
  explicit ResolveDefaults(
      const std::shared_ptr<iface::brel::IDetector>& detector);

  ResolveDefaults(const ResolveDefaults&) = delete;
  ResolveDefaults& operator=(const ResolveDefaults&) = delete;

  // The detector the defaults were built from, or empty once it no longer
  // exists.
  std::shared_ptr<iface::brel::IDetector> getDetector() const;
  // Whether the defaults were built from `detector` and it still exists: the
  // test getDetector() == detector, without taking a reference.
  bool builtFor(const iface::brel::IDetector* detector) const noexcept;
  // The detector the defaults were built from while it exists, else null;
  // without taking a reference, so valid only while the caller holds one.
  iface::brel::IDetector* liveDetector() const noexcept;

  // The default of the attribute called `name`, or empty (no such default,
  // or the catalog had none). Allocates nothing.
  std::shared_ptr<iface::brel::IPredicate> getDefault(
      std::string_view name) const;
  // As getDefault() for the attribute whose name is at `position` in the
  // symbol table's fields(), without taking a reference: null, or a
  // predicate that lives as long as these defaults.
  iface::brel::IPredicate* findDefault(std::size_t position) const noexcept;

  // One getter per default: a copy of it, possibly empty.
#define BREL_DECLARE_DEFAULT_GETTER(Getter, field)               \
  std::shared_ptr<iface::brel::IPredicate> get##Getter() const { \
    return defaults[k##Getter];                                  \
  }
  BREL_RESOLVE_DEFAULTS(BREL_DECLARE_DEFAULT_GETTER)
#undef BREL_DECLARE_DEFAULT_GETTER

  // The media-size predicates of one request: `widthPredicate` allows
  // kReplacementWidth and, when `width` > 0, `width` too; `heightPredicate`
  // likewise with kReplacementHeight and `height` (-1: the settings have
  // none). Each is set only when the catalog has a numeric attribute of
  // that name; both are expected empty on entry. Reported: an expired
  // detector ("Detector is expired.", both stay empty), an attribute that is
  // not numeric (that predicate stays empty), and one of the two attributes
  // without the other (only the one present is built).
  void getMediaSize(
      std::int32_t width, std::int32_t height,
      std::shared_ptr<iface::brel::INumericPredicate>& widthPredicate,
      std::shared_ptr<iface::brel::INumericPredicate>& heightPredicate) const;

  // True when the replacement size is allowed on both axes: each predicate
  // is empty or contains its replacement value. The height is asked only
  // when the width passes.
  bool acceptsMediaSizeChange(
      const std::shared_ptr<iface::brel::INumericPredicate>& widthPredicate,
      const std::shared_ptr<iface::brel::INumericPredicate>& heightPredicate)
      const;

  // The size a media change goes to: always kReplacementWidth by
  // kReplacementHeight, whatever the predicates and the current size are.
  void selectMediaSize(
      const std::shared_ptr<iface::brel::INumericPredicate>& widthPredicate,
      const std::shared_ptr<iface::brel::INumericPredicate>& heightPredicate,
      std::int32_t width, std::int32_t height, std::int32_t& newWidth,
      std::int32_t& newHeight) const;

  // The position of each default in the build order.
  enum Row : std::size_t {
#define BREL_DECLARE_DEFAULT_ROW(Getter, field) k##Getter,
    BREL_RESOLVE_DEFAULTS(BREL_DECLARE_DEFAULT_ROW)
#undef BREL_DECLARE_DEFAULT_ROW
        kRowCount
  };

 private:
  // One dimension of the media size, as the catalog's attribute of that
  // name was found.
  struct MediaDimension {
    bool present = false;  // the catalog has an attribute of that name
    bool numeric = false;  // and it is numeric
    std::shared_ptr<iface::brel::INumericAttribute> view;  // when numeric
  };
  // Looks the media attributes up, once; false when the detector has expired
  // before they were found.
  bool findMediaAttributes() const KELV_EXCLUDES(mediaMutex);

  std::weak_ptr<iface::brel::IDetector> detector;
  const iface::brel::IDetector* detectorAddress;  // for builtFor()
  std::array<std::shared_ptr<iface::brel::IPredicate>, kRowCount> defaults;
  // The media attributes: written once under mediaMutex before mediaFound
  // is set, and only read once it is.
  mutable iface::base::Mutex mediaMutex;
  mutable std::atomic<bool> mediaFound{false};
  mutable MediaDimension mediaWidth;
  mutable MediaDimension mediaHeight;
};

}  // namespace kelv::dorvani::brel

#endif  // DORVANI_BREL_SERVER_SRC_BREL_RESOLVE_DEFAULTS_H_
