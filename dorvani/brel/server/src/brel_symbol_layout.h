// The layout of the module's symbol table (brel_symbols.h): its fields in
// table order, and the texts that the host's lists of settings and
// enumerators (iface/ch/records.h, iface/ch/enums.h) hold beyond it, which
// the table adds after its laid-out fields. The name of a setting is taken
// from the records' list of settings, never spelled here.
//
// Thread safety: constant data and constant expressions only.

#ifndef DORVANI_BREL_SERVER_SRC_BREL_SYMBOL_LAYOUT_H_
#define DORVANI_BREL_SERVER_SRC_BREL_SYMBOL_LAYOUT_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "iface/ch/enums.h"
#include "iface/ch/records.h"
#include "iface/ch/trays.h"

namespace kelv::dorvani::brel {

// The attribute name of each setting, from the records' list of settings:
// setting_names::StapleLocation is "staple_location".
namespace setting_names {
#define BREL_SETTING_NAME(Stem, name, Type, List) \
  inline constexpr std::string_view Stem = name;
KELV_CH_DELIVER_SET_STEMS(BREL_SETTING_NAME)
#undef BREL_SETTING_NAME
}  // namespace setting_names

// The fields of the symbol table in table order, the controller's
// established layout: FIELD(identifier, text) for one symbol,
// NAME(identifier, stem) for the attribute name of the setting `stem`,
// TRAYS(identifier, first row, count) for a run of tray identifiers taken
// from iface::ch::kTrays. Where the table is in byte order, the tray runs
// sort into it; the resolution texts and the attribute names stand apart.
// "NORMAL" stands three times: the sheet order's, the surface's and the
// shape's. Names and values that the host's lists gained after this layout
// stand after it (see internal::kAddedTexts).
#define BREL_SYMBOL_FIELDS(FIELD, NAME, TRAYS)                    \
  FIELD(kBoth, "BOTH")                                            \
  FIELD(kBottom, "BOTTOM")                                        \
  FIELD(kBottomLeft, "BOTTOM_LEFT")                               \
  FIELD(kBottomRight, "BOTTOM_RIGHT")                             \
  FIELD(kBound, "BOUND")                                          \
  TRAYS(kTraysAfterBound, 0, 4)                                   \
  FIELD(kCenter, "CENTER")                                        \
  FIELD(kCustom, "CUSTOM")                                        \
  TRAYS(kTraysAfterCustom, 4, 2)                                  \
  FIELD(kDown, "DOWN")                                            \
  FIELD(kDuplex, "DUPLEX")                                        \
  FIELD(kFalse, "FALSE")                                          \
  FIELD(kFour, "FOUR")                                            \
  TRAYS(kTraysAfterFour, 6, 4)                                    \
  FIELD(kGateFold, "GATE_FOLD")                                   \
  FIELD(kHalfFold, "HALF_FOLD")                                   \
  TRAYS(kTraysAfterHalfFold, 10, 6)                               \
  FIELD(kInside, "INSIDE")                                        \
  FIELD(kLandscape, "LANDSCAPE")                                  \
  FIELD(kLef, "LEF")                                              \
  FIELD(kLeft, "LEFT")                                            \
  FIELD(kLeftBottom, "LEFT_BOTTOM")                               \
  FIELD(kLeftTop, "LEFT_TOP")                                     \
  FIELD(kMixed, "MIXED")                                          \
  FIELD(kMultiHalfFold, "MULTI_HALF_FOLD")                        \
  FIELD(kMultiTriFoldIn, "MULTI_TRI_FOLD_IN")                     \
  TRAYS(kTraysAfterMultiTriFoldIn, 16, 4)                         \
  FIELD(kNone, "NONE")                                            \
  FIELD(kNormal, "NORMAL") /* the sheet order's */                \
  FIELD(kOffset, "OFFSET")                                        \
  FIELD(kOne, "ONE")                                              \
  FIELD(kOneSide, "ONE_SIDE")                                     \
  FIELD(kOutside, "OUTSIDE")                                      \
  FIELD(kParallelFold, "PARALLEL_FOLD")                           \
  FIELD(kPortrait, "PORTRAIT")                                    \
  TRAYS(kTraysAfterPortrait, 20, 4)                               \
  FIELD(k600x600, "600x600")                                      \
  FIELD(k1200x1200, "1200x1200")                                  \
  FIELD(k600x2400, "600x2400")                                    \
  FIELD(k600x1200, "600x1200")                                    \
  FIELD(kReverse, "REVERSE")                                      \
  FIELD(kRight, "RIGHT")                                          \
  FIELD(kRightBottom, "RIGHT_BOTTOM")                             \
  FIELD(kRightTop, "RIGHT_TOP")                                   \
  FIELD(kSef, "SEF")                                              \
  FIELD(kSimplex, "SIMPLEX")                                      \
  FIELD(kSimpleGateFold, "SIMPLE_GATE_FOLD")                      \
  TRAYS(kTraysAfterSimpleGateFold, 24, 44)                        \
  FIELD(kThree, "THREE")                                          \
  FIELD(kThreeSides, "THREE_SIDES")                               \
  FIELD(kTop, "TOP")                                              \
  FIELD(kTopLeft, "TOP_LEFT")                                     \
  FIELD(kTopRight, "TOP_RIGHT")                                   \
  FIELD(kTriFoldIn, "TRI_FOLD_IN")                                \
  FIELD(kTriFoldOut, "TRI_FOLD_OUT")                              \
  FIELD(kTrue, "TRUE")                                            \
  FIELD(kTwo, "TWO")                                              \
  FIELD(kUp, "UP")                                                \
  FIELD(kZFold, "Z_FOLD")                                         \
  NAME(kBindLocation, BindLocation)                               \
  NAME(kEqualSetSizeAfterFolding, EqualSetSizeAfterFolding)       \
  NAME(kEqualZDirection, EqualZDirection)                         \
  NAME(kFaceDirection, FaceDirection)                             \
  NAME(kFeedDirection, FeedDirection)                             \
  NAME(kFold, Fold)                                               \
  NAME(kHasCoatedMedia, HasCoatedMedia)                           \
  NAME(kHasTabs, HasTabs)                                         \
  NAME(kHeaderDirection, HeaderDirection)                         \
  NAME(kHighestMediaWeightOfBody, HighestMediaWeightOfBody)       \
  NAME(kInfoOrientation, InfoOrientation)                         \
  NAME(kInputLocation, InputLocation)                             \
  NAME(kIsBookCover, IsBookCover)                                 \
  NAME(kIsTab, IsTab)                                             \
  NAME(kMediaHeight, MediaHeight)                                 \
  NAME(kMediaWeight, MediaWeight)                                 \
  NAME(kMediaWidth, MediaWidth)                                   \
  FIELD(kMediaSize, "media_size") /* width and height together */ \
  NAME(kMixedSize, MixedSize)                                     \
  NAME(kNumberOfSheets, NumberOfSheets)                           \
  NAME(kOutputLocation, OutputLocation)                           \
  NAME(kPerfectBound, PerfectBound)                               \
  NAME(kPlexity, Plexity)                                         \
  NAME(kPrintSide, PrintSide)                                     \
  NAME(kPunch, Punch)                                             \
  NAME(kPunchLocation, PunchLocation)                             \
  NAME(kCrease, Crease)                                           \
  NAME(kResolution, Resolution)                                   \
  NAME(kSaddlePress, SaddlePress)                                 \
  NAME(kSaddlePressAdjustment, SaddlePressAdjustment)             \
  NAME(kSheetOrder, SheetOrder)                                   \
  NAME(kStackMethod, StackMethod)                                 \
  NAME(kStaple, Staple)                                           \
  NAME(kStapleLocation, StapleLocation)                           \
  NAME(kTrimAmountHeight, TrimAmountHeight)                       \
  NAME(kTrimAmountWidth, TrimAmountWidth)                         \
  NAME(kTrimming, Trim)                                           \
  FIELD(kSurfaceNormal, "NORMAL") /* the surface's */             \
  FIELD(kCoated1Sided, "COATED_1SIDED")                           \
  FIELD(kCoated2Sided, "COATED_2SIDED")                           \
  FIELD(kRecycled, "RECYCLED")                                    \
  FIELD(kEmbossed, "EMBOSSED")                                    \
  FIELD(kFilmTransparency, "FILM_TRANSPARENCY")                   \
  FIELD(kLabel, "LABEL")                                          \
  FIELD(kPostcard, "POSTCARD")                                    \
  FIELD(kVellum, "VELLUM")                                        \
  FIELD(kCotton, "COTTON")                                        \
  FIELD(kMatte, "MATTE")                                          \
  FIELD(kTransparentFilm, "TRANSPARENT_FILM")                     \
  FIELD(kTranslucentFilm, "TRANSLUCENT_FILM")                     \
  NAME(kSurface, Surface)                                         \
  NAME(kShape, Shape)                                             \
  FIELD(kShapeNormal, "NORMAL") /* the shape's */                 \
  FIELD(kEnvelope, "ENVELOPE")                                    \
  FIELD(kLetterHead, "LETTER_HEAD")                               \
  FIELD(kCreaseOn, "CREASE_ON")                                   \
  FIELD(kCreaseOff, "CREASE_OFF")                                 \
  NAME(kMirror, Mirror)

namespace internal {

// Every text the layout gives by FIELD and NAME, in table order; the tray
// runs hold the host's trays.
inline constexpr std::string_view kLaidOutTexts[] = {
#define BREL_FIELD_TEXT(id, text) text,
#define BREL_NAME_TEXT(id, Stem) setting_names::Stem,
#define BREL_NO_TEXT(id, first, count)
    BREL_SYMBOL_FIELDS(BREL_FIELD_TEXT, BREL_NAME_TEXT, BREL_NO_TEXT)
#undef BREL_NO_TEXT
#undef BREL_NAME_TEXT
#undef BREL_FIELD_TEXT
};

// Every text the host's lists make a symbol of: the settings' names, then
// the texts of the settings' enumerators, in list order.
inline constexpr std::string_view kListedTexts[] = {
#define BREL_SETTING_TEXT(Stem, name, Type, List) name,
#define BREL_ENUMERATOR_TEXT(id, value, text) text,
#define BREL_ENUMERATION_TEXTS(Type, LIST) LIST(BREL_ENUMERATOR_TEXT)
    KELV_CH_DELIVER_SET_STEMS(BREL_SETTING_TEXT)
        KELV_CH_SETTING_ENUMERATIONS(BREL_ENUMERATION_TEXTS)
#undef BREL_ENUMERATION_TEXTS
#undef BREL_ENUMERATOR_TEXT
#undef BREL_SETTING_TEXT
};

// Whether the layout holds `text`.
constexpr bool IsLaidOut(std::string_view text) {
  const auto same = [&](std::string_view other) { return other == text; };
  return std::any_of(std::begin(kLaidOutTexts), std::end(kLaidOutTexts),
                     same) ||
         std::any_of(
             iface::ch::kTrays.begin(), iface::ch::kTrays.end(),
             [&](const iface::ch::Tray& tray) { return same(tray.id); });
}

// Whether the listed text at `index` needs a field after the layout: the
// layout does not hold it, and no listed text before it is the same.
constexpr bool IsAdded(std::size_t index) {
  const std::string_view text = kListedTexts[index];
  return !IsLaidOut(text) && std::find(kListedTexts, kListedTexts + index,
                                       text) == kListedTexts + index;
}

constexpr std::size_t CountAdded() {
  std::size_t count = 0;
  for (std::size_t i = 0; i < std::size(kListedTexts); ++i) {
    count += IsAdded(i) ? 1 : 0;
  }
  return count;
}

template <std::size_t N>
constexpr std::array<std::string_view, N> CollectAdded() {
  std::array<std::string_view, N> added{};
  std::size_t next = 0;
  for (std::size_t i = 0; i < std::size(kListedTexts); ++i) {
    if (IsAdded(i)) {
      added[next++] = kListedTexts[i];
    }
  }
  return added;
}

// The texts of the host's lists that the layout does not hold: the names of
// settings and the texts of enumerators added after it, in list order, each
// once. Each has a field after the laid-out ones.
inline constexpr auto kAddedTexts = CollectAdded<CountAdded()>();

}  // namespace internal

}  // namespace kelv::dorvani::brel

#endif  // DORVANI_BREL_SERVER_SRC_BREL_SYMBOL_LAYOUT_H_
