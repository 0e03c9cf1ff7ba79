// What the fuzz targets share: the settings of the job-settings records by
// attribute name, the texts of the module's vocabulary, records decoded from
// the fuzzer's input, and sinks for the module's reports.
//
// A broken invariant ends the process through FUZZ_CHECK, so that libFuzzer
// keeps the input that broke it.

#ifndef FUZZ_FUZZ_SUPPORT_H_
#define FUZZ_FUZZ_SUPPORT_H_

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "brel_deliverset.h"
#include "brel_symbols.h"
#include "iface/base/mutex.h"
#include "iface/base/thread_annotations.h"
#include "iface/ch/records.h"
#include "iface/ch/trays.h"
#include "iface/log/log.h"

namespace kelv::fuzzing {

namespace ch = ::kelv::iface::ch;
namespace klog = ::kelv::iface::log;
using ::kelv::dorvani::brel::DeliverSetMap;
using ::kelv::dorvani::brel::SymbolMap;
using ::kelv::dorvani::brel::Symbols;

// Longest outside text an input makes: enough to differ from every symbol in
// any byte, short enough to keep an execution cheap.
inline constexpr std::size_t kMaxText = 24;

[[noreturn]] inline void Fail(const char* condition, const char* file,
                              int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
  std::abort();
}

#define FUZZ_CHECK(condition)                                \
  do {                                                       \
    if (!(condition)) {                                      \
      ::kelv::fuzzing::Fail(#condition, __FILE__, __LINE__); \
    }                                                        \
  } while (false)

// ---------------------------------------------------------------------------
// Sinks

// Keeps every report and trace until take(), so that a target can check
// them and none reaches stderr. Entries may come from any thread (the
// server's worker traces its list jobs).
class RecordingSink final : public klog::ISink {
 public:
  void write(const klog::Entry& entry) override {
    iface::base::MutexLock lock(mutex_);
    entries_.push_back(entry);
  }
  // Everything recorded since the last take(), in arrival order.
  std::vector<klog::Entry> take() {
    iface::base::MutexLock lock(mutex_);
    return std::exchange(entries_, {});
  }

 private:
  iface::base::Mutex mutex_;
  std::vector<klog::Entry> entries_ KELV_GUARDED_BY(mutex_);
};

// The process's sink, installed on first use: every report and trace of a
// run goes there, and the checks take them after each call.
inline RecordingSink& Sink() {
  static const std::shared_ptr<RecordingSink> sink = [] {
    auto made = std::make_shared<RecordingSink>();
    klog::SetSink(made);
    return made;
  }();
  return *sink;
}

// The texts of the reports among `entries`.
inline std::vector<std::string> ReportTexts(
    const std::vector<klog::Entry>& entries) {
  std::vector<std::string> texts;
  for (const klog::Entry& entry : entries) {
    if (entry.kind == klog::Entry::Kind::kReport) texts.push_back(entry.text);
  }
  return texts;
}

// ---------------------------------------------------------------------------
// Values decoded from the input

// Values an input is likely to need: the numbers and tray texts of the rules
// at hand.
struct ValuePool {
  std::vector<std::int32_t> numbers;
  std::vector<std::string> texts;
};

// A number, mostly from `pool`, otherwise any int32.
inline std::int32_t PickNumber(FuzzedDataProvider& input,
                               const ValuePool& pool) {
  if (!pool.numbers.empty() && input.ConsumeIntegralInRange(0, 3) != 0) {
    return pool.numbers[input.ConsumeIntegralInRange<std::size_t>(
        0, pool.numbers.size() - 1)];
  }
  return input.ConsumeIntegral<std::int32_t>();
}

// Any text of at most kMaxText bytes, NUL and control bytes included.
inline std::string AnyText(FuzzedDataProvider& input) {
  return input.ConsumeRandomLengthString(kMaxText);
}

// One of `texts`, or any text when it is empty.
inline std::string PickFrom(FuzzedDataProvider& input,
                            const std::vector<std::string>& texts) {
  if (texts.empty()) return AnyText(input);
  return texts[input.ConsumeIntegralInRange<std::size_t>(0, texts.size() - 1)];
}

// A text, mostly from `pool`, otherwise any text.
inline std::string PickText(FuzzedDataProvider& input, const ValuePool& pool) {
  if (!pool.texts.empty() && input.ConsumeIntegralInRange(0, 3) != 0) {
    return PickFrom(input, pool.texts);
  }
  return AnyText(input);
}

// A raw value of a setting of type T: enumerations mostly near their table
// (values outside it included), sometimes any int32.
template <typename T>
T RawValue(FuzzedDataProvider& input, const ValuePool& pool) {
  if constexpr (std::is_same_v<T, bool>) {
    return input.ConsumeBool();
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return PickNumber(input, pool);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return PickText(input, pool);
  } else {
    static_assert(std::is_enum_v<T>);
    if (input.ConsumeIntegralInRange(0, 15) == 0) {
      return static_cast<T>(input.ConsumeIntegral<std::int32_t>());
    }
    return static_cast<T>(input.ConsumeIntegralInRange<std::int32_t>(-1, 15));
  }
}

// The allowed-values list of type `List` that holds `symbols` (those with a
// value of the list's element type, in order) or `ranges`.
template <typename List>
List MakeList(const std::vector<std::string>& symbols,
              const std::vector<ch::Range>& ranges) {
  if constexpr (std::is_same_v<List, ch::RangeList>) {
    return ranges;
  } else {
    using T = typename List::value_type;
    std::vector<T> values;
    for (const std::string& symbol : symbols) {
      if constexpr (std::is_same_v<T, std::string>) {
        values.push_back(symbol);
      } else if (const std::optional<T> value =
                     SymbolMap<T>::LookupValue(symbol)) {
        values.push_back(*value);
      }
    }
    return List(std::move(values));
  }
}

// ---------------------------------------------------------------------------
// The settings by attribute name

// The accesses of one setting of the records, by its attribute name.
struct StemAccess {
  std::string name;  // the attribute name, "media_width"
  bool numeric;      // an integer setting
  bool tray;         // a tray identifier carried as text
  bool (*has)(const ch::DeliverSet&);
  // Copies the setting from one deliver set to another when it has one.
  void (*overlay)(const ch::DeliverSet& from, ch::DeliverSet& to);
  void (*setRaw)(FuzzedDataProvider&, const ValuePool&, ch::DeliverSet&);
  bool (*hasMark)(const ch::DeliverSetAttributes&);
  bool (*marked)(const ch::DeliverSetAttributes&);
  void (*mark)(ch::DeliverSetAttributes&, bool);
  bool (*hasList)(const ch::DeliverSetValues&);
  // Stores the list MakeList() makes of `symbols` or `ranges`.
  void (*setList)(ch::DeliverSetValues&, const std::vector<std::string>&,
                  const std::vector<ch::Range>&);
};

// Every stem of the records, in the records' order. Checked once against
// the attribute map: the 39 names, each known to it with the same kind.
inline const std::vector<StemAccess>& Stems() {
  static const std::vector<StemAccess> stems = [] {
    using namespace ::kelv::iface::ch;  // the stems' value and list types
    std::vector<StemAccess> all;
#define FUZZ_STEM(Stem, name, Type, List)                                  \
  all.push_back(StemAccess{                                                \
      name, std::is_same_v<Type, std::int32_t>,                            \
      std::is_same_v<Type, std::string>,                                   \
      [](const ch::DeliverSet& d) { return d.has##Stem(); },               \
      [](const ch::DeliverSet& from, ch::DeliverSet& to) {                 \
        if (from.has##Stem()) to.set##Stem(from.get##Stem());              \
      },                                                                   \
      [](FuzzedDataProvider& input, const ValuePool& pool,                 \
         ch::DeliverSet& d) { d.set##Stem(RawValue<Type>(input, pool)); }, \
      [](const ch::DeliverSetAttributes& a) { return a.has##Stem(); },     \
      [](const ch::DeliverSetAttributes& a) { return a.get##Stem(); },     \
      [](ch::DeliverSetAttributes& a, bool flag) { a.set##Stem(flag); },   \
      [](const ch::DeliverSetValues& v) { return v.has##Stem(); },         \
      [](ch::DeliverSetValues& v, const std::vector<std::string>& symbols, \
         const std::vector<ch::Range>& ranges) {                           \
        v.set##Stem(MakeList<List>(symbols, ranges));                      \
      }});
    KELV_CH_DELIVER_SET_STEMS(FUZZ_STEM)
#undef FUZZ_STEM
    std::set<std::string> names;
    for (const StemAccess& stem : all) {
      FUZZ_CHECK(DeliverSetMap::LookupAttribute(stem.name) != nullptr);
      FUZZ_CHECK(DeliverSetMap::IsNumericAttribute(stem.name) == stem.numeric);
      FUZZ_CHECK(DeliverSetMap::IsSymbolicAttribute(stem.name) ==
                 !stem.numeric);
      names.insert(stem.name);
    }
    FUZZ_CHECK(names.size() == 39);
    return all;
  }();
  return stems;
}

// The stem of the attribute `name`, or null.
inline const StemAccess* FindStem(std::string_view name) {
  for (const StemAccess& stem : Stems()) {
    if (stem.name == name) return &stem;
  }
  return nullptr;
}

// The attribute names, in the records' order.
inline const std::vector<std::string>& AttributeNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const StemAccess& stem : Stems()) all.push_back(stem.name);
    return all;
  }();
  return names;
}

// Every distinct text of the symbol table, in table order.
inline const std::vector<std::string>& SymbolTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> all;
    std::set<std::string> seen;
    for (const std::string* field : Symbols::Instance().fields()) {
      if (seen.insert(*field).second) all.push_back(*field);
    }
    return all;
  }();
  return texts;
}

// The tray identifiers of the symbol table.
inline const std::vector<std::string>& TrayTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> all;
    for (std::size_t row = 0; row < ch::kTrayCount; ++row) {
      all.push_back(Symbols::Instance().tray(row));
    }
    return all;
  }();
  return texts;
}

// Whether `field` is one of the symbol table's fields (by address).
inline bool IsSymbolField(const std::string* field) {
  const auto& fields = Symbols::Instance().fields();
  return std::find(fields.begin(), fields.end(), field) != fields.end();
}

// A text close to a symbol: one of them cut, extended or with one byte
// changed, so that byte-order lookups meet their neighbours.
inline std::string NearSymbol(FuzzedDataProvider& input) {
  std::string text = PickFrom(input, SymbolTexts());
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
      text.resize(input.ConsumeIntegralInRange<std::size_t>(0, text.size()));
      break;
    case 1:
      text += input.ConsumeBytesAsString(1);
      break;
    case 2:
      if (!text.empty()) {
        text[input.ConsumeIntegralInRange<std::size_t>(0, text.size() - 1)] =
            input.ConsumeIntegral<char>();
      }
      break;
    default:
      text.insert(0, input.ConsumeBytesAsString(1));
      break;
  }
  return text;
}

// An attribute name: mostly one of the 39, sometimes "media_size", a symbol
// that is no attribute, a near miss or any text.
inline std::string PickAttributeName(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 15)) {
    case 0:
      return "media_size";
    case 1:
      return PickFrom(input, SymbolTexts());
    case 2:
      return NearSymbol(input);
    case 3:
      return AnyText(input);
    default:
      return PickFrom(input, AttributeNames());
  }
}

// A deliver set with some settings, their raw values decoded from `input`.
inline ch::DeliverSet MakeDeliverSet(FuzzedDataProvider& input,
                                     const ValuePool& pool) {
  ch::DeliverSet deliverSet;
  for (const StemAccess& stem : Stems()) {
    if (input.ConsumeIntegralInRange(0, 3) == 0) {
      stem.setRaw(input, pool, deliverSet);
    }
  }
  return deliverSet;
}

// Queried marks decoded from `input`: some flags present, most of those set.
inline ch::DeliverSetAttributes MakeAttributes(FuzzedDataProvider& input) {
  ch::DeliverSetAttributes attributes;
  for (const StemAccess& stem : Stems()) {
    switch (input.ConsumeIntegralInRange(0, 7)) {
      case 0:
        stem.mark(attributes, true);
        break;
      case 1:
        stem.mark(attributes, false);
        break;
      default:
        break;
    }
  }
  return attributes;
}

}  // namespace kelv::fuzzing

#endif  // FUZZ_FUZZ_SUPPORT_H_
