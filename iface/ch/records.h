// The job-settings records that clients exchange with the contradiction
// handling: a deliver set's settings, the marks of its queried attributes,
// the allowed values of attributes, and reported contradictions.
//
// All records are plain copyable values with equality. They are
// thread-compatible: concurrent reads are safe, a write needs exclusive
// access.

#ifndef KELV_IFACE_CH_RECORDS_H_
#define KELV_IFACE_CH_RECORDS_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "iface/base/export.h"
#include "iface/ch/enums.h"

namespace kelv::iface::ch {

// A closed range of integers, [lower, upper].
class Range {
 public:
  Range() = default;
  Range(std::int32_t lower, std::int32_t upper)
      : lower_(lower), upper_(upper) {}

  void setLowerBound(std::int32_t value) { lower_ = value; }
  void setUpperBound(std::int32_t value) { upper_ = value; }
  std::int32_t getLowerBound() const { return lower_; }
  std::int32_t getUpperBound() const { return upper_; }

  friend bool operator==(const Range&, const Range&) = default;

 private:
  std::int32_t lower_ = 0;
  std::int32_t upper_ = 0;
};

// An ordered sequence of values, built by moving in a vector. `Tag` keeps
// lists of equal element type apart (input and output trays).
template <typename T, typename Tag = T>
class ValueList {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;

  ValueList() = default;
  explicit ValueList(std::vector<T>&& values) : values_(std::move(values)) {}
  ValueList(std::initializer_list<T> values) : values_(values) {}

  const std::vector<T>& values() const { return values_; }
  std::size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  const T& operator[](std::size_t i) const { return values_[i]; }
  const_iterator begin() const { return values_.begin(); }
  const_iterator end() const { return values_.end(); }

  friend bool operator==(const ValueList&, const ValueList&) = default;

 private:
  std::vector<T> values_;
};

struct InputLocationTag;
struct OutputLocationTag;

#define KELV_CH_DECLARE_LIST(Type, LIST) using Type##List = ValueList<Type>;
KELV_CH_ENUMERATIONS(KELV_CH_DECLARE_LIST)
#undef KELV_CH_DECLARE_LIST
using BooleanList = ValueList<bool>;
using InputLocationList = ValueList<std::string, InputLocationTag>;
using OutputLocationList = ValueList<std::string, OutputLocationTag>;
using RangeList = std::vector<Range>;

// Every setting of a deliver set: X(stem, name, value type, list type), the
// name being the attribute's name towards the catalog; the rows stand in byte
// order of the names. Adding a setting is one line here: what each setting
// needs, in the records and in their users, is generated from this list.
#define KELV_CH_DELIVER_SET_STEMS(X)                                           \
  X(BindLocation, "bind_location", BindLocation, BindLocationList)             \
  X(Crease, "crease", Crease, CreaseList)                                      \
  X(EqualSetSizeAfterFolding, "equal_set_size_after_folding", bool,            \
    BooleanList)                                                               \
  X(EqualZDirection, "equal_z_direction", ZDirection, ZDirectionList)          \
  X(FaceDirection, "face_direction", FaceDirection, FaceDirectionList)         \
  X(FeedDirection, "feed_direction", FeedDirection, FeedDirectionList)         \
  X(Fold, "fold", Fold, FoldList)                                              \
  X(HasCoatedMedia, "has_coated_media", bool, BooleanList)                     \
  X(HasTabs, "has_tabs", bool, BooleanList)                                    \
  X(HeaderDirection, "header_direction", HeaderDirection, HeaderDirectionList) \
  X(HighestMediaWeightOfBody, "highest_media_weight_of_body", std::int32_t,    \
    RangeList)                                                                 \
  X(InfoOrientation, "info_orientation", InfoOrientation, InfoOrientationList) \
  X(InputLocation, "input_location", std::string, InputLocationList)           \
  X(IsBookCover, "is_book_cover", bool, BooleanList)                           \
  X(IsTab, "is_tab", bool, BooleanList)                                        \
  X(MediaHeight, "media_height", std::int32_t, RangeList)                      \
  X(MediaWeight, "media_weight", std::int32_t, RangeList)                      \
  X(MediaWidth, "media_width", std::int32_t, RangeList)                        \
  X(Mirror, "mirror", bool, BooleanList)                                       \
  X(MixedSize, "mixed_size", bool, BooleanList)                                \
  X(NumberOfSheets, "number_of_sheets", std::int32_t, RangeList)               \
  X(OutputLocation, "output_location", std::string, OutputLocationList)        \
  X(PerfectBound, "perfect_bound", PerfectBound, PerfectBoundList)             \
  X(Plexity, "plexity", Plexity, PlexityList)                                  \
  X(PrintSide, "print_side", PrintSide, PrintSideList)                         \
  X(Punch, "punch", Punch, PunchList)                                          \
  X(PunchLocation, "punch_location", PunchLocation, PunchLocationList)         \
  X(Resolution, "resolution", Resolution, ResolutionList)                      \
  X(SaddlePress, "saddle_press", bool, BooleanList)                            \
  X(SaddlePressAdjustment, "saddle_press_adjustment", std::int32_t, RangeList) \
  X(Shape, "shape", Shape, ShapeList)                                          \
  X(SheetOrder, "sheet_order", SheetOrder, SheetOrderList)                     \
  X(StackMethod, "stack_method", StackMethod, StackMethodList)                 \
  X(Staple, "staple", Staple, StapleList)                                      \
  X(StapleLocation, "staple_location", StapleLocation, StapleLocationList)     \
  X(Surface, "surface", Surface, SurfaceList)                                  \
  X(TrimAmountHeight, "trim_amount_height", std::int32_t, RangeList)           \
  X(TrimAmountWidth, "trim_amount_width", std::int32_t, RangeList)             \
  X(Trim, "trimming", Trimming, TrimmingList)

namespace internal {

// The attribute names of the settings, in the list's order.
inline constexpr std::string_view kSettingNames[] = {
#define KELV_CH_NAME(Stem, name, Type, List) name,
    KELV_CH_DELIVER_SET_STEMS(KELV_CH_NAME)
#undef KELV_CH_NAME
};

constexpr bool NamesAscend() {
  for (std::size_t i = 1; i < std::size(kSettingNames); ++i) {
    if (!(kSettingNames[i - 1] < kSettingNames[i])) {
      return false;
    }
  }
  return true;
}
static_assert(NamesAscend(),
              "the settings stand in byte order of their names, each once");

// The value a getter returns for a setting that is not there.
template <typename T>
const T& Absent() {
  static const T value{};
  return value;
}
}  // namespace internal

// The settings of one deliver set. Per stem S: hasS() tells whether the
// setting is there, getS() reads it (a value-initialised T when it is not),
// setS() sets it. A default-constructed record has no setting.
class DeliverSet {
 public:
#define KELV_CH_MEMBERS(Stem, name, Type, List)                         \
  bool has##Stem() const { return value##Stem##_.has_value(); }         \
  const Type& get##Stem() const {                                       \
    return value##Stem##_ ? *value##Stem##_ : internal::Absent<Type>(); \
  }                                                                     \
  void set##Stem(Type value) { value##Stem##_ = std::move(value); }
  KELV_CH_DELIVER_SET_STEMS(KELV_CH_MEMBERS)
#undef KELV_CH_MEMBERS

  friend bool operator==(const DeliverSet&, const DeliverSet&) = default;

 private:
#define KELV_CH_FIELDS(Stem, name, Type, List) \
  std::optional<Type> value##Stem##_;
  KELV_CH_DELIVER_SET_STEMS(KELV_CH_FIELDS)
#undef KELV_CH_FIELDS
};

// The attributes a client marks as queried, one flag per stem S: hasS()
// tells whether the flag is there, getS() reads it (false when it is not),
// setS() sets it. An attribute is queried when its flag is there and true.
class DeliverSetAttributes {
 public:
#define KELV_CH_MEMBERS(Stem, name, Type, List)                    \
  bool has##Stem() const { return flag##Stem##_.has_value(); }     \
  bool get##Stem() const { return flag##Stem##_.value_or(false); } \
  void set##Stem(bool value) { flag##Stem##_ = value; }
  KELV_CH_DELIVER_SET_STEMS(KELV_CH_MEMBERS)
#undef KELV_CH_MEMBERS

  friend bool operator==(const DeliverSetAttributes&,
                         const DeliverSetAttributes&) = default;

 private:
#define KELV_CH_FIELDS(Stem, name, Type, List) \
  std::optional<bool> flag##Stem##_;
  KELV_CH_DELIVER_SET_STEMS(KELV_CH_FIELDS)
#undef KELV_CH_FIELDS
};

namespace internal {

// The index of each setting in the list of settings.
enum class Setting : std::uint8_t {
#define KELV_CH_INDEX(Stem, name, Type, List) k##Stem,
  KELV_CH_DELIVER_SET_STEMS(KELV_CH_INDEX)
#undef KELV_CH_INDEX
      kCount
};
static_assert(static_cast<std::size_t>(Setting::kCount) <= 64,
              "one bit per setting in a 64-bit mask");

// `Variant` with `T` added unless it holds it already.
template <typename Variant, typename T>
struct AddList;
template <typename... Ts, typename T>
struct AddList<std::variant<Ts...>, T> {
  using type = std::conditional_t<(std::is_same_v<T, Ts> || ...),
                                  std::variant<Ts...>, std::variant<Ts..., T>>;
};
template <typename Variant, typename... Lists>
struct DistinctLists {
  using type = Variant;
};
template <typename Variant, typename List, typename... Rest>
struct DistinctLists<Variant, List, Rest...> {
  using type = typename DistinctLists<typename AddList<Variant, List>::type,
                                      Rest...>::type;
};

// One stored list of any setting: each list type once (a setting's index
// tells which one it holds), and nothing for a slot not in use.
#define KELV_CH_LIST_TYPE(Stem, name, Type, List) , List
using StoredList = typename DistinctLists<
    std::variant<std::monostate> KELV_CH_DELIVER_SET_STEMS(
        KELV_CH_LIST_TYPE)>::type;
#undef KELV_CH_LIST_TYPE

}  // namespace internal

// Allowed values per attribute, one list per stem S: setS() stores a list
// (replacing an earlier one), hasS() tells whether one was stored, getS()
// reads it (an empty list when none was).
//
// A record holds only the lists stored in it, in the order of the settings:
// a mask of the settings present, the first kInline lists in the record
// itself and the others in one vector, so that a record of a few lists
// (a contradiction's) is small to build and to move, and up to kInline
// lists allocates nothing beyond them. A setter that cannot get room (no
// memory) throws and leaves the record as it was. A moved-from record is empty.
class DeliverSetValues {
 public:
#define KELV_CH_MEMBERS(Stem, name, Type, List)                      \
  bool has##Stem() const { return has(internal::Setting::k##Stem); } \
  const List& get##Stem() const {                                    \
    return get<List>(internal::Setting::k##Stem);                    \
  }                                                                  \
  void set##Stem(List list) {                                        \
    put<List>(internal::Setting::k##Stem, std::move(list));          \
  }
  KELV_CH_DELIVER_SET_STEMS(KELV_CH_MEMBERS)
#undef KELV_CH_MEMBERS

  DeliverSetValues() = default;
  DeliverSetValues(const DeliverSetValues&) = default;
  DeliverSetValues& operator=(const DeliverSetValues&) = default;
  DeliverSetValues(DeliverSetValues&& other) noexcept
      : present_(std::exchange(other.present_, 0)),
        inline_(std::move(other.inline_)),
        more_(std::move(other.more_)) {}
  DeliverSetValues& operator=(DeliverSetValues&& other) noexcept {
    present_ = std::exchange(other.present_, 0);
    inline_ = std::move(other.inline_);
    more_ = std::move(other.more_);
    return *this;
  }
  ~DeliverSetValues() = default;

  // True when no list is stored.
  bool empty() const { return present_ == 0; }

  // Equal when both store lists of the same settings, and equal lists.
  friend bool operator==(const DeliverSetValues& a, const DeliverSetValues& b) {
    if (a.present_ != b.present_) {
      return false;
    }
    const std::size_t count = a.count();
    for (std::size_t slot = 0; slot < count; ++slot) {
      if (!(a.at(slot) == b.at(slot))) {
        return false;
      }
    }
    return true;
  }

 private:
  using Stored = internal::StoredList;
  static constexpr std::size_t kInline = 4;

  static std::uint64_t bitOf(internal::Setting setting) {
    return std::uint64_t{1} << static_cast<unsigned>(setting);
  }
  bool has(internal::Setting setting) const {
    return (present_ & bitOf(setting)) != 0;
  }
  std::size_t count() const {
    return static_cast<std::size_t>(std::popcount(present_));
  }
  // The slot of `setting`'s list: the number of settings before it present.
  std::size_t slotOf(internal::Setting setting) const {
    return static_cast<std::size_t>(
        std::popcount(present_ & (bitOf(setting) - 1)));
  }
  const Stored& at(std::size_t slot) const {
    return slot < kInline ? inline_[slot] : more_[slot - kInline];
  }
  Stored& at(std::size_t slot) {
    return slot < kInline ? inline_[slot] : more_[slot - kInline];
  }

  template <typename List>
  const List& get(internal::Setting setting) const {
    if (!has(setting)) {
      return internal::Absent<List>();
    }
    return *std::get_if<List>(&at(slotOf(setting)));
  }

  // Stores `list` as `setting`'s, replacing or inserting in its slot. Room
  // beyond the inline slots is made first, the one step that may throw;
  // the lists then move up one slot, which cannot.
  template <typename List>
  void put(internal::Setting setting, List list) {
    const std::size_t slot = slotOf(setting);
    if (has(setting)) {
      at(slot).template emplace<List>(std::move(list));
      return;
    }
    const std::size_t count = this->count();
    if (count >= kInline) {
      more_.emplace_back();
    }
    for (std::size_t i = count; i > slot; --i) {
      at(i) = std::move(at(i - 1));
    }
    at(slot).template emplace<List>(std::move(list));
    present_ |= bitOf(setting);
  }

  std::uint64_t present_ = 0;             // one bit per setting, by its index
  std::array<Stored, kInline> inline_{};  // the first lists present
  std::vector<Stored> more_;              // the lists after kInline
};

// One contradiction found in a deliver set: its type, its label and the
// allowed values of every predicate that makes it up.
class Contradiction {
 public:
  void setType(ContradictionType type) { type_ = type; }
  void setLabel(std::string label) { label_ = std::move(label); }
  void setValues(DeliverSetValues values) { values_ = std::move(values); }

  ContradictionType getType() const { return type_; }
  const std::string& getLabel() const { return label_; }
  const DeliverSetValues& getValues() const { return values_; }

  friend bool operator==(const Contradiction&, const Contradiction&) = default;

 private:
  ContradictionType type_ = ContradictionType::kType0;
  std::string label_;
  DeliverSetValues values_;
};

// Applies `resolution`, what IServerSession::resolveContradictions returned
// for `deliverSet`, onto `deliverSet`: every setting the resolution holds
// replaces the deliver set's own or is added; every other setting stays. An
// empty resolution (nothing to resolve, or nothing found) changes nothing.
KELV_IFACE_API void ApplyResolution(const DeliverSet& resolution,
                                    DeliverSet& deliverSet);

// As above, and clears in `queried` the mark of every attribute the
// resolution chose a value for: that value is no longer open. The marks of
// the other attributes stay, so that checking `deliverSet` with `queried`
// afterwards sees what the resolution left open as still open.
KELV_IFACE_API void ApplyResolution(const DeliverSet& resolution,
                                    DeliverSet& deliverSet,
                                    DeliverSetAttributes& queried);

}  // namespace kelv::iface::ch

#endif  // KELV_IFACE_CH_RECORDS_H_
