// The enumerations of the job-settings records.
//
// Each enumeration is an enum class over a 32-bit integer whose enumerators
// carry the integer values the controller uses on the wire. Values outside
// the listed enumerators are representable (a record may carry them), and
// ToString() spells them as their integer.

#ifndef KELV_IFACE_CH_ENUMS_H_
#define KELV_IFACE_CH_ENUMS_H_

#include <cstdint>
#include <string>

#include "iface/base/export.h"

namespace kelv::iface::ch {

// Each list gives X(enumerator, value, text); the text is what ToString()
// returns for the enumerator.
#define KELV_CH_PERFECT_BOUND(X) \
  X(kNone, 0, "NONE")            \
  X(kBound, 1, "BOUND")          \
  X(kMixed, 2, "MIXED")

// The sides are numbered differently from KELV_CH_STAPLE_LOCATION and KELV_CH_PUNCH_LOCATION: 1 is
// LEFT here but TOP there. Convert between them by name, never by integer.
#define KELV_CH_BIND_LOCATION(X) \
  X(kNone, 0, "NONE")            \
  X(kLeft, 1, "LEFT")            \
  X(kRight, 2, "RIGHT")          \
  X(kTop, 3, "TOP")              \
  X(kBottom, 4, "BOTTOM")        \
  X(kMixed, 5, "MIXED")

#define KELV_CH_STACK_METHOD(X) \
  X(kNone, 0, "NONE")           \
  X(kOffset, 1, "OFFSET")       \
  X(kMixed, 2, "MIXED")

// The integers up to 2 equal the number in the name, but 3 is MIXED, so the value cannot be used
// as a count.
#define KELV_CH_STAPLE(X) \
  X(kNone, 0, "NONE")     \
  X(kOne, 1, "ONE")       \
  X(kTwo, 2, "TWO")       \
  X(kMixed, 3, "MIXED")

// kMixed is 14 here, and 5 is CENTER, while 5 means MIXED for bind and punch locations. A test for
// mixed must therefore use this type's own enumerator.
#define KELV_CH_STAPLE_LOCATION(X) \
  X(kNone, 0, "NONE")              \
  X(kTop, 1, "TOP")                \
  X(kLeft, 2, "LEFT")              \
  X(kRight, 3, "RIGHT")            \
  X(kBottom, 4, "BOTTOM")          \
  X(kCenter, 5, "CENTER")          \
  X(kTopLeft, 6, "TOP_LEFT")       \
  X(kTopRight, 7, "TOP_RIGHT")     \
  X(kLeftTop, 8, "LEFT_TOP")       \
  X(kLeftBottom, 9, "LEFT_BOTTOM") \
  X(kRightTop, 10, "RIGHT_TOP")    \
  X(kRightBottom, 11, "RIGHT_BOTTOM") \
  X(kBottomLeft, 12, "BOTTOM_LEFT")   \
  X(kBottomRight, 13, "BOTTOM_RIGHT") \
  X(kMixed, 14, "MIXED")

// The integer is not the number in the name: kTwo is 1, kThree is 2 and kFour is 3. KELV_CH_STAPLE
// differs, as its kTwo is 2.
#define KELV_CH_PUNCH(X) \
  X(kNone, 0, "NONE")    \
  X(kTwo, 1, "TWO")      \
  X(kThree, 2, "THREE")  \
  X(kFour, 3, "FOUR")    \
  X(kCustom, 4, "CUSTOM") \
  X(kMixed, 5, "MIXED")

// Has neither kNone nor kMixed; zero is CREASE_OFF. An absent crease in a DeliverSet also reads as
// zero, so only hasCrease() tells the two apart.
#define KELV_CH_CREASE(X)   \
  X(kCreaseOff, 0, "CREASE_OFF") \
  X(kCreaseOn, 1, "CREASE_ON")

#define KELV_CH_FOLD(X)                     \
  X(kNone, 0, "NONE")                       \
  X(kZFold, 1, "Z_FOLD")                    \
  X(kHalfFold, 2, "HALF_FOLD")              \
  X(kGateFold, 3, "GATE_FOLD")              \
  X(kParallelFold, 4, "PARALLEL_FOLD")      \
  X(kTriFoldIn, 5, "TRI_FOLD_IN")           \
  X(kTriFoldOut, 6, "TRI_FOLD_OUT")         \
  X(kSimpleGateFold, 7, "SIMPLE_GATE_FOLD") \
  X(kMultiHalfFold, 8, "MULTI_HALF_FOLD")   \
  X(kMultiTriFoldIn, 9, "MULTI_TRI_FOLD_IN") \
  X(kMixed, 10, "MIXED")

// Shares the values 0 to 4 with KELV_CH_STAPLE_LOCATION but parts from it at 5.
#define KELV_CH_PUNCH_LOCATION(X) \
  X(kNone, 0, "NONE")             \
  X(kTop, 1, "TOP")               \
  X(kLeft, 2, "LEFT")             \
  X(kRight, 3, "RIGHT")           \
  X(kBottom, 4, "BOTTOM")         \
  X(kMixed, 5, "MIXED")

// Zero is a real choice here, not "none": getPlexity() on a deliver set without the setting
// returns kSimplex. Ask hasPlexity() first. The same holds for the other lists whose first entry
// is a real choice.
#define KELV_CH_PLEXITY(X) \
  X(kSimplex, 0, "SIMPLEX") \
  X(kDuplex, 1, "DUPLEX")   \
  X(kMixed, 2, "MIXED")

// LEF is 0 and SEF is 1 here, but 1 and 2 in KELV_CH_Z_DIRECTION, where 0 is NONE.
#define KELV_CH_FEED_DIRECTION(X) \
  X(kLef, 0, "LEF")               \
  X(kSef, 1, "SEF")               \
  X(kMixed, 2, "MIXED")

#define KELV_CH_FACE_DIRECTION(X) \
  X(kUp, 0, "UP")                 \
  X(kDown, 1, "DOWN")             \
  X(kMixed, 2, "MIXED")

// Same entries as KELV_CH_FACE_DIRECTION, yet a separate enum class, so the compiler rejects one
// passed for the other.
#define KELV_CH_HEADER_DIRECTION(X) \
  X(kUp, 0, "UP")                   \
  X(kDown, 1, "DOWN")               \
  X(kMixed, 2, "MIXED")

// No MIXED entry, unlike most of its neighbours, so code that handles mixed values generically
// cannot assume one exists.
#define KELV_CH_SHEET_ORDER(X) \
  X(kNormal, 0, "NORMAL")      \
  X(kReverse, 1, "REVERSE")

#define KELV_CH_Z_DIRECTION(X) \
  X(kNone, 0, "NONE")          \
  X(kLef, 1, "LEF")            \
  X(kSef, 2, "SEF")            \
  X(kBoth, 3, "BOTH")

#define KELV_CH_PRINT_SIDE(X) \
  X(kInside, 0, "INSIDE")     \
  X(kOutside, 1, "OUTSIDE")   \
  X(kMixed, 2, "MIXED")

#define KELV_CH_INFO_ORIENTATION(X) \
  X(kPortrait, 0, "PORTRAIT")       \
  X(kLandscape, 1, "LANDSCAPE")     \
  X(kMixed, 2, "MIXED")

// The matching deliver set stem is Trim, so the accessors are getTrim() and setTrim(), while the
// attribute is named "trimming".
#define KELV_CH_TRIMMING(X)         \
  X(kNone, 0, "NONE")               \
  X(kOneSide, 1, "ONE_SIDE")        \
  X(kThreeSides, 2, "THREE_SIDES")  \
  X(kMixed, 3, "MIXED")

#define KELV_CH_SURFACE(X)                      \
  X(kNormal, 0, "NORMAL")                       \
  X(kCoated1Sided, 1, "COATED_1SIDED")          \
  X(kCoated2Sided, 2, "COATED_2SIDED")          \
  X(kRecycled, 3, "RECYCLED")                   \
  X(kEmbossed, 4, "EMBOSSED")                   \
  X(kFilmTransparency, 5, "FILM_TRANSPARENCY")  \
  X(kLabel, 6, "LABEL")                         \
  X(kPostcard, 7, "POSTCARD")                   \
  X(kVellum, 8, "VELLUM")                       \
  X(kCotton, 9, "COTTON")                       \
  X(kMatte, 10, "MATTE")                        \
  X(kTransparentFilm, 11, "TRANSPARENT_FILM")   \
  X(kTranslucentFilm, 12, "TRANSLUCENT_FILM")

#define KELV_CH_SHAPE(X)          \
  X(kNormal, 0, "NORMAL")         \
  X(kEnvelope, 1, "ENVELOPE")     \
  X(kLetterHead, 2, "LETTER_HEAD")

// The values do not rise with the resolution: 600x2400 is 2 and 600x1200 is 3, so comparing
// integers does not rank them. The k prefix is needed because an identifier cannot start with a
// digit.
#define KELV_CH_RESOLUTION(X)       \
  X(k600x600, 0, "600x600")         \
  X(k1200x1200, 1, "1200x1200")     \
  X(k600x2400, 2, "600x2400")       \
  X(k600x1200, 3, "600x1200")

// The type of a contradiction as clients see it.
#define KELV_CH_CONTRADICTION_TYPE(X) \
  X(kType0, 0, "TYPE_0")              \
  X(kType1, 1, "TYPE_1")              \
  X(kType2, 2, "TYPE_2")

// The enumerations of a deliver set's settings: X(type, list).
#define KELV_CH_SETTING_ENUMERATIONS(X)        \
  X(PerfectBound, KELV_CH_PERFECT_BOUND)       \
  X(BindLocation, KELV_CH_BIND_LOCATION)       \
  X(StackMethod, KELV_CH_STACK_METHOD)         \
  X(Staple, KELV_CH_STAPLE)                    \
  X(StapleLocation, KELV_CH_STAPLE_LOCATION)   \
  X(Punch, KELV_CH_PUNCH)                      \
  X(Crease, KELV_CH_CREASE)                    \
  X(Fold, KELV_CH_FOLD)                        \
  X(PunchLocation, KELV_CH_PUNCH_LOCATION)     \
  X(Plexity, KELV_CH_PLEXITY)                  \
  X(FeedDirection, KELV_CH_FEED_DIRECTION)     \
  X(FaceDirection, KELV_CH_FACE_DIRECTION)     \
  X(HeaderDirection, KELV_CH_HEADER_DIRECTION) \
  X(SheetOrder, KELV_CH_SHEET_ORDER)           \
  X(ZDirection, KELV_CH_Z_DIRECTION)           \
  X(PrintSide, KELV_CH_PRINT_SIDE)             \
  X(InfoOrientation, KELV_CH_INFO_ORIENTATION) \
  X(Trimming, KELV_CH_TRIMMING)                \
  X(Surface, KELV_CH_SURFACE)                  \
  X(Shape, KELV_CH_SHAPE)                      \
  X(Resolution, KELV_CH_RESOLUTION)

// Every enumeration of this header: X(type, list).
#define KELV_CH_ENUMERATIONS(X)   \
  KELV_CH_SETTING_ENUMERATIONS(X) \
  X(ContradictionType, KELV_CH_CONTRADICTION_TYPE)

// Turns X(kLeft, 1, "LEFT") into "kLeft = 1,". The text is dropped here and used only by
// ToString(); the comma after the last enumerator is legal.
#define KELV_CH_ENUMERATOR(id, value, text) id = value,
// The fixed underlying type is what makes casting an unlisted integer, such as 15, to the
// enumeration well defined.
#define KELV_CH_DECLARE_ENUM(Type, LIST) \
  enum class Type : std::int32_t { LIST(KELV_CH_ENUMERATOR) };
// Must come before the ToString() specializations below, which name these types.
KELV_CH_ENUMERATIONS(KELV_CH_DECLARE_ENUM)
#undef KELV_CH_DECLARE_ENUM
#undef KELV_CH_ENUMERATOR

// A readable text of `value` for messages: the enumerator's text from the
// lists above, or the integer for a value no enumerator has ("15").
template <typename E>
std::string ToString(const E& value);

#define KELV_CH_DECLARE_TO_STRING(Type, LIST) \
  template <>                                 \
  KELV_IFACE_API std::string ToString<Type>(const Type& value);
// The definitions expand from the same list, so an enumeration added to KELV_CH_ENUMERATIONS gets
// its type, declaration and body together.
KELV_CH_ENUMERATIONS(KELV_CH_DECLARE_TO_STRING)
#undef KELV_CH_DECLARE_TO_STRING

}  // namespace kelv::iface::ch

#endif  // KELV_IFACE_CH_ENUMS_H_
