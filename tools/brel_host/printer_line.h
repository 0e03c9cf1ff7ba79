// The rules of a small printer line, as a configuration provider declares
// them: one print engine with its own exits, one stacker, one stapling
// finisher with a booklet unit, a bypass and an inserter. Trays of modules
// that are not fitted are declared and disabled. brel_host runs on these
// rules, and the end-to-end resolution tests use them.

#ifndef TOOLS_BREL_HOST_PRINTER_LINE_H_
#define TOOLS_BREL_HOST_PRINTER_LINE_H_

#include <cstdint>
#include <string>
#include <utility>

#include "iface/chconfigi/configuration.h"
#include "iface/chconfigi/records.h"

namespace kelv::examples {

namespace cfg = ::kelv::iface::chconfigi;

// The attribute `name` takes one of `symbols`.
inline cfg::Predicate Is(const std::string& name, cfg::SymbolList symbols) {
  return cfg::SymbolicPredicate(name, std::move(symbols));
}
// The attribute `name` takes a value from `lower` to `upper`.
inline cfg::Predicate In(const std::string& name, std::int32_t lower,
                         std::int32_t upper) {
  return cfg::NumericPredicate(name, {cfg::Range(lower, upper)});
}

// Declares the line's attributes and rules on `builder`, without committing.
inline void DeclarePrinterLine(cfg::IBuilder& builder) {
  builder.createSymbolicAttribute(
      "output_location",
      {"PRINTER_FACEDOWN", "PRINTER_TOP", "STACKER_1_TOP", "STACKER_1_TRAY1",
       "STACKER_1_TRAY2", "STAPLER_1_TOP", "STAPLER_1_TRAY",
       "STAPLER_1_BOOKLET", "STACKER_2_TRAY1", "STACKER_2_TRAY2"});
  // The second stacker is not fitted.
  builder.setSymbolsEnabled("output_location",
                            {"STACKER_2_TRAY1", "STACKER_2_TRAY2"}, false);
  builder.createSymbolicAttribute("input_location",
                                  {"BYPASS_TRAY", "INSERTER_TRAY1"});
  builder.createSymbolicAttribute("plexity", {"SIMPLEX", "DUPLEX", "MIXED"});
  builder.createSymbolicAttribute("surface",
                                  {"NORMAL", "COATED_1SIDED", "COATED_2SIDED",
                                   "TRANSPARENT_FILM", "FILM_TRANSPARENCY"});
  builder.createSymbolicAttribute("staple", {"NONE", "ONE", "TWO"});
  builder.createSymbolicAttribute("staple_location",
                                  {"NONE", "TOP_LEFT", "LEFT"});
  builder.createSymbolicAttribute("fold", {"NONE", "HALF_FOLD"});
  builder.createSymbolicAttribute("feed_direction", {"LEF", "SEF"});
  builder.createSymbolicAttribute("face_direction", {"UP", "DOWN"});
  builder.createNumericAttribute("media_weight", cfg::Range(52, 450));
  builder.createNumericAttribute("media_width", cfg::Range(1000, 3300));
  builder.createNumericAttribute("media_height", cfg::Range(1480, 4880));
  builder.createNumericAttribute("number_of_sheets", cfg::Range(1, 5000));

  using Type = cfg::ContradictionType;
  builder.addContradiction(
      {Is("plexity", {"DUPLEX", "MIXED"}),
       Is("surface", {"TRANSPARENT_FILM", "FILM_TRANSPARENCY"})},
      Type::kType2, "Duplex on film",
      "Film cannot be turned for the second side.");
  builder.addContradiction(
      {Is("staple", {"ONE", "TWO"}),
       Is("output_location",
          {"PRINTER_FACEDOWN", "PRINTER_TOP", "STACKER_1_TOP",
           "STACKER_1_TRAY1", "STACKER_1_TRAY2", "STAPLER_1_TOP",
           "STAPLER_1_BOOKLET"})},
      Type::kType2, "Staple needs the stapler tray",
      "Only the stapler tray receives stapled sets.");
  builder.addContradiction(
      {In("media_weight", 301, 450),
       Is("output_location",
          {"PRINTER_TOP", "STACKER_1_TOP", "STAPLER_1_TOP"})},
      Type::kType1, "Heavy media on a top tray",
      "Top trays take media up to 300 g/m2.");
  builder.addContradiction(
      {In("media_width", 3001, 3300),
       Is("output_location", {"STAPLER_1_TRAY", "STAPLER_1_BOOKLET"})},
      Type::kType1, "Sheet too wide for the finisher",
      "The stapler takes sheets up to 300 mm wide.");
  builder.addContradiction(
      {Is("fold", {"HALF_FOLD"}),
       Is("output_location",
          {"PRINTER_FACEDOWN", "PRINTER_TOP", "STACKER_1_TOP",
           "STACKER_1_TRAY1", "STACKER_1_TRAY2", "STAPLER_1_TOP",
           "STAPLER_1_TRAY"})},
      Type::kType0, "Half fold only in the booklet unit",
      "Only the booklet unit folds.");
  builder.addContradiction(
      {Is("staple", {"ONE", "TWO"}), Is("feed_direction", {"SEF"})},
      Type::kType0, "Stapling feeds long edge first",
      "The stapler aligns sets on their long edge.");
  builder.addContradiction({Is("output_location", {"STAPLER_1_BOOKLET"}),
                            Is("face_direction", {"UP"})},
                           Type::kType0, "Booklets leave face down",
                           "The booklet unit delivers face down.");
  builder.addContradiction(
      {Is("input_location", {"BYPASS_TRAY"}), In("media_width", 3001, 3300)},
      Type::kType1, "Sheet too wide for the bypass",
      "The bypass feeds sheets up to 300 mm wide.");
  builder.addContradiction({Is("input_location", {"BYPASS_TRAY"}),
                            In("number_of_sheets", 501, 5000)},
                           Type::kType1, "Long run from the bypass",
                           "The bypass holds 500 sheets.");
}

}  // namespace kelv::examples

#endif  // TOOLS_BREL_HOST_PRINTER_LINE_H_
