// A generator of synthetic rule sets and job streams, for benchmarks and
// tests: Generate() makes a rule set of a given size over all 39 attributes
// and a stream of deliver sets for it, some clean and some with one to three
// contradictions, the same for the same options on every machine.
//
// What a generated rule set guarantees:
//   - It declares all 39 attributes in the attribute map's order: every
//     symbolic attribute with all its values; output_location with the 65
//     trays that receive output, of which the 8 trays of the third stacker
//     and the third stapler ("_3_") are disabled (modules not fitted);
//     input_location with the 3 input trays; the numeric attributes with
//     ranges in their units (media_width 1000..3300 and media_height
//     1480..4880 in tenths of a millimetre, media_weight and
//     highest_media_weight_of_body 52..450 g/m2, number_of_sheets 1..5000,
//     saddle_press_adjustment -50..50, trim_amount_width and
//     trim_amount_height 0..300).
//   - It has exactly `contradictions` contradictions, labelled "g0001",
//     "g0002", ..., each with 2 or 3 predicates on different attributes,
//     each predicate allowing 1 to 3 enabled symbols (1 to 4 trays) but
//     never all of them, or 1 or 2 ranges within the declared range, so
//     that every contradiction can hold. Types are 0, 1 and 2.
//   - No contradiction subsumes another (none holds for every deliver set
//     another one holds for); in particular there are no duplicates.
//   - Mix: kSymbolic uses symbolic predicates only; kNumericHeavy gives every
//     contradiction at least one numeric predicate and makes about three in
//     four of the others numeric; kMixed makes about one predicate in three
//     numeric.
//   - Every contradiction has a predicate on one of the attributes whose
//     resolve default is one value (staple, staple_location, perfect_bound,
//     bind_location, fold, punch, punch_location, crease, surface, mirror,
//     shape, trimming, saddle_press, plexity, resolution, stack_method,
//     media_weight, trim_amount_width, trim_amount_height), and no predicate
//     on those attributes allows that default (NONE, CREASE_OFF, NORMAL,
//     FALSE, SIMPLEX, 600x600, 80, 0). Changing them to their defaults
//     therefore ends every contradiction and starts none: every deliver set
//     has a resolution by the defaults.
//
// What a generated job guarantees:
//   - max(deliverSets, 64) deliver sets named "set-0001", ...; about one in
//     four starts with output_location queried (open, without a value),
//     which placing or clearing contradictions may then turn into a value
//     or drop.
//   - Each holds, as the catalog detects it with the set's queried marks,
//     either no contradiction (clean) or 1 to 3 (dirty): the generator
//     evaluates every set it emits against the rules, and
//     `contradictionCounts` gives the count of each. Exactly half (rounded
//     down) are built dirty, at seeded positions, aiming in turn at 1, 2 and
//     3 contradictions; a dirty set that the generator's bounded search
//     cannot build comes out clean, which `contradictionCounts` then shows
//     (the tests check that this does not happen for the benchmark sizes).
//   - Each set's note says what it holds ("clean", or the labels).
//
// Determinism: the same options give the same output with every compiler
// and standard library (the draws use std::mt19937_64, whose sequence the
// language fixes, and no standard distribution).
//
// Thread safety: Generate() is thread-safe (it shares nothing).

#ifndef TOOLS_WORKBENCH_GENERATOR_H_
#define TOOLS_WORKBENCH_GENERATOR_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model.h"

namespace kelv::workbench {

enum class Mix { kSymbolic, kNumericHeavy, kMixed };

// "symbolic", "numeric-heavy", "mixed".
const char* MixName(Mix mix);
std::optional<Mix> ParseMix(std::string_view name);

struct GeneratorOptions {
  int contradictions = 64;  // at least 1; the benchmarks use 64 to 4096
  std::uint64_t seed = 1;
  Mix mix = Mix::kMixed;
  int deliverSets = 64;  // fewer than 64 count as 64
};

struct Generated {
  RuleSet rules;
  Job job;
  // Per deliver set of `job`, the contradictions it holds.
  std::vector<int> contradictionCounts;
};

// Pre: options.contradictions >= 1.
Generated Generate(const GeneratorOptions& options);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_GENERATOR_H_
