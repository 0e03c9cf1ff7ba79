// The module's preference among the output trays of the printer line (the
// host's tray list, iface/ch/trays.h): the rank of every output tray when
// the resolution chooses an output location.
//
// Output rank: 1 is the tray an operator takes output from first; higher
// ranks need more handling (walking to the far end of the line, emptying
// bins, taking sets to a nearline station). Several trays share a rank. The
// input trays (the bypass and the two inserter trays) have none: they feed
// sheets into the line and never receive output.
//
// The ranks are keyed by the host's identifiers; at compile time every key is
// an output tray of that list and every output tray has one rank. The resolve
// set keys its rank table by the symbol table's field of each tray.
//
// Thread safety: immutable constant data, safe from any thread at any time,
// also during static initialisation (it needs no initialisation at run time).

#ifndef DORVANI_BREL_SERVER_SRC_BREL_TRAYS_H_
#define DORVANI_BREL_SERVER_SRC_BREL_TRAYS_H_

#include <algorithm>
#include <array>
#include <string_view>

#include "iface/ch/trays.h"

namespace kelv::dorvani::brel {

// The rank of one output tray.
struct TrayRank {
  std::string_view tray;  // the host's identifier of the tray
  int rank;               // 1 preferred first, up to kHighestOutputRank
};

inline constexpr int kHighestOutputRank = 17;

// Every output tray of the line with its rank, preferred first.
inline constexpr auto kOutputRanks = std::to_array<TrayRank>({
    // The stackers' cart trays: the main output of the line.
    {"STACKER_1_TRAY1", 1},
    {"STACKER_1_TRAY2", 1},
    {"STACKER_1_TRAY3", 1},
    {"STACKER_1_TRAY4", 1},
    {"STACKER_2_TRAY1", 1},
    {"STACKER_2_TRAY2", 1},
    {"STACKER_2_TRAY3", 1},
    {"STACKER_2_TRAY4", 1},
    {"STACKER_3_TRAY1", 1},
    {"STACKER_3_TRAY2", 1},
    {"STACKER_3_TRAY3", 1},
    {"STACKER_3_TRAY4", 1},
    // Top trays, at hand on every module.
    {"HOLEPUNCHER_TOP", 2},
    {"PRINTER_TOP", 2},
    {"STACKER_1_TOP", 2},
    {"STACKER_2_TOP", 2},
    {"STACKER_3_TOP", 2},
    {"STAPLER_1_TOP", 2},
    {"STAPLER_2_TOP", 2},
    {"STAPLER_3_TOP", 2},
    {"TANDEM_TOP", 2},
    // Stapled, punched and imprinted sets, straight out.
    {"HOLEPUNCHER_TRAY", 3},
    {"IMPRINTER_TRAY", 3},
    {"STAPLER_1_TRAY", 3},
    {"STAPLER_2_TRAY", 3},
    {"STAPLER_3_TRAY", 3},
    // The print engines' face-down exits (page order kept), the staplers'
    // booklet units, the face-up exits (page order reversed).
    {"PRINTER_FACEDOWN", 4},
    {"TANDEM_FACEDOWN", 4},
    {"STAPLER_1_BOOKLET", 5},
    {"STAPLER_2_BOOKLET", 5},
    {"STAPLER_3_BOOKLET", 5},
    {"PRINTER_FACEUP", 6},
    {"TANDEM_FACEUP", 6},
    // Finishing modules, the bindery paths last: booklets, trimmed and cut
    // stacks, folds and cut-downs, strapped bundles, spiral and tape bound,
    // case and thermal bound (covers that must cool before handling).
    {"BROCHURE_TRAY", 7},
    {"GANGSTITCHER_TRAY", 7},
    {"SQUAREFOLDER_TRAY", 7},
    {"CUTTER_TRAY", 8},
    {"FRONTTRIMMER_TRAY", 8},
    {"BUCKLEFOLDER_TRAY", 9},
    {"SLITTER_TRAY", 9},
    {"STRAPPER_1_TRAY", 10},
    {"STRAPPER_2_TRAY", 10},
    {"SPIRALBINDER_TRAY", 11},
    {"TAPEBINDER_TRAY", 11},
    {"CASEBINDER_TRAY", 12},
    {"THERMALBINDER_TRAY", 12},
    // Trays an operator must walk to or empty by hand: the nearline station
    // beside the line, the sorter's bins, the imprinter's verify tray, the
    // sample trays and the bindery's nearline station, the purge tray.
    {"NEARLINE_1_TRAY1", 13},
    {"NEARLINE_1_TRAY2", 13},
    {"SORTER_BIN1", 14},
    {"SORTER_BIN2", 14},
    {"SORTER_BIN3", 14},
    {"SORTER_BIN4", 14},
    {"SORTER_BIN5", 14},
    {"SORTER_BIN6", 14},
    {"SORTER_BIN7", 14},
    {"SORTER_BIN8", 14},
    {"IMPRINTER_VERIFY", 15},
    {"CUTTER_SAMPLE", 16},
    {"FRONTTRIMMER_SAMPLE", 16},
    {"GANGSTITCHER_SAMPLE", 16},
    {"NEARLINE_2_TRAY1", 16},
    {"NEARLINE_2_TRAY2", 16},
    {"SLITTER_SAMPLE", 16},
    {"SQUAREFOLDER_SAMPLE", 16},
    {"PRINTER_PURGE", 17},
});

namespace internal {

// Whether the ranks name each output tray of the host's list once, and
// nothing else, with a rank from 1 to kHighestOutputRank.
constexpr bool RanksCoverTheOutputTrays() {
  for (const TrayRank& ranked : kOutputRanks) {
    const auto isRanked = [&](const iface::ch::Tray& tray) {
      return tray.id == ranked.tray;
    };
    const auto* tray = std::find_if(iface::ch::kTrays.begin(),
                                    iface::ch::kTrays.end(), isRanked);
    if (tray == iface::ch::kTrays.end() ||
        tray->role != iface::ch::TrayRole::kOutput || ranked.rank < 1 ||
        ranked.rank > kHighestOutputRank) {
      return false;
    }
  }
  for (const iface::ch::Tray& tray : iface::ch::kTrays) {
    const auto ranks = std::count_if(
        kOutputRanks.begin(), kOutputRanks.end(),
        [&](const TrayRank& ranked) { return ranked.tray == tray.id; });
    if (ranks != (tray.role == iface::ch::TrayRole::kOutput ? 1 : 0)) {
      return false;
    }
  }
  return true;
}

}  // namespace internal

static_assert(internal::RanksCoverTheOutputTrays(),
              "every output tray of iface/ch/trays.h needs one rank here, "
              "and nothing else may have one");

}  // namespace kelv::dorvani::brel

#endif  // DORVANI_BREL_SERVER_SRC_BREL_TRAYS_H_
