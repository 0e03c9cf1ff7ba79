// The trays of the printer line: every paper path the line's device modules
// offer, as the identifiers deliver sets name in "input_location" and
// "output_location", with the preference of each tray as an output tray.
//
// This table is the one place that spells a tray identifier. The symbol
// table builds its tray fields from it, row by row, so that a rank is keyed
// by the tray's field without repeating its text:
//
//   for (std::size_t row = 0; row < kTrayCount; ++row)
//     ranks[&Symbols::Instance().tray(row)] = kTrays[row].outputRank;
//
// An identifier is a module word, an underscore and a unit number 1 to 3
// when the module can be fitted more than once, then an underscore and a
// tray word. The rows stand in the order of the symbol table's tray fields,
// which is also byte order within each run of trays between two value
// symbols; every module's trays are therefore one block of rows.
//
// Output rank: 1 is the tray an operator takes output from first; higher
// ranks need more handling (walking to the far end of the line, emptying
// bins, taking sets to a nearline station). Rank 0 marks the three
// input-only trays: the bypass and the two inserter trays feed sheets into
// the line and never receive output.
//
// Thread safety: immutable constant data, safe from any thread at any time,
// also during static initialisation (it needs no initialisation at run time).

#ifndef DORVANI_BREL_SERVER_SRC_BREL_TRAYS_H_
#define DORVANI_BREL_SERVER_SRC_BREL_TRAYS_H_

#include <array>
#include <cstddef>
#include <string_view>

namespace kelv::dorvani::brel {

// One tray of the printer line.
struct Tray {
  std::string_view id;      // the identifier; the text of its symbol field
  std::string_view module;  // the device module's word, the id's first word
  int outputRank;           // 1 preferred first; 0 never an output tray
};

inline constexpr std::size_t kTrayCount = 68;
inline constexpr int kHighestOutputRank = 17;

// Every tray, in the order of the symbol table's tray fields.
inline constexpr std::array<Tray, kTrayCount> kTrays{{
    // Booklet maker: saddle-stitched, folded booklets.
    {"BROCHURE_TRAY", "BROCHURE", 7},
    // Buckle folder: letter, Z and gate folds of whole sets.
    {"BUCKLEFOLDER_TRAY", "BUCKLEFOLDER", 9},
    // Manual bypass of the print engine: input only.
    {"BYPASS_TRAY", "BYPASS", 0},
    // Case binder: hard covers, the slowest bindery path.
    {"CASEBINDER_TRAY", "CASEBINDER", 12},
    // Cutter: guillotine trimming of stacks; its sample tray takes single
    // proof copies.
    {"CUTTER_SAMPLE", "CUTTER", 16},
    {"CUTTER_TRAY", "CUTTER", 8},
    // Front trimmer: face trimming of booklets.
    {"FRONTTRIMMER_SAMPLE", "FRONTTRIMMER", 16},
    {"FRONTTRIMMER_TRAY", "FRONTTRIMMER", 8},
    // Gang stitcher: high-volume saddle stitching.
    {"GANGSTITCHER_SAMPLE", "GANGSTITCHER", 16},
    {"GANGSTITCHER_TRAY", "GANGSTITCHER", 7},
    // Hole puncher: punched sets straight out, or unpunched to its top tray.
    {"HOLEPUNCHER_TOP", "HOLEPUNCHER", 2},
    {"HOLEPUNCHER_TRAY", "HOLEPUNCHER", 3},
    // Inkjet imprinter: numbered or addressed sets; the verify tray takes
    // sets diverted for a check of the imprint.
    {"IMPRINTER_TRAY", "IMPRINTER", 3},
    {"IMPRINTER_VERIFY", "IMPRINTER", 15},
    // Post-print inserter: covers and tabs fed into the sets; input only.
    {"INSERTER_TRAY1", "INSERTER", 0},
    {"INSERTER_TRAY2", "INSERTER", 0},
    // Nearline stations: sets taken off the line to offline finishing;
    // station 1 stands next to the line, station 2 in the bindery.
    {"NEARLINE_1_TRAY1", "NEARLINE", 13},
    {"NEARLINE_1_TRAY2", "NEARLINE", 13},
    {"NEARLINE_2_TRAY1", "NEARLINE", 16},
    {"NEARLINE_2_TRAY2", "NEARLINE", 16},
    // First print engine: its own exits; face-down keeps the page order,
    // face-up reverses it; the purge tray takes waste and test sheets.
    {"PRINTER_FACEDOWN", "PRINTER", 4},
    {"PRINTER_FACEUP", "PRINTER", 6},
    {"PRINTER_PURGE", "PRINTER", 17},
    {"PRINTER_TOP", "PRINTER", 2},
    // Slitter: business cards and other cut-downs.
    {"SLITTER_SAMPLE", "SLITTER", 16},
    {"SLITTER_TRAY", "SLITTER", 9},
    // Mailbox sorter: eight bins, each emptied by hand.
    {"SORTER_BIN1", "SORTER", 14},
    {"SORTER_BIN2", "SORTER", 14},
    {"SORTER_BIN3", "SORTER", 14},
    {"SORTER_BIN4", "SORTER", 14},
    {"SORTER_BIN5", "SORTER", 14},
    {"SORTER_BIN6", "SORTER", 14},
    {"SORTER_BIN7", "SORTER", 14},
    {"SORTER_BIN8", "SORTER", 14},
    // Spiral binder.
    {"SPIRALBINDER_TRAY", "SPIRALBINDER", 11},
    // Square-fold unit: flat-spine booklets behind the booklet maker.
    {"SQUAREFOLDER_SAMPLE", "SQUAREFOLDER", 16},
    {"SQUAREFOLDER_TRAY", "SQUAREFOLDER", 7},
    // High-capacity stackers, up to three: four stack trays on carts (the
    // main output of the line) and a top tray each.
    {"STACKER_1_TOP", "STACKER", 2},
    {"STACKER_1_TRAY1", "STACKER", 1},
    {"STACKER_1_TRAY2", "STACKER", 1},
    {"STACKER_1_TRAY3", "STACKER", 1},
    {"STACKER_1_TRAY4", "STACKER", 1},
    {"STACKER_2_TOP", "STACKER", 2},
    {"STACKER_2_TRAY1", "STACKER", 1},
    {"STACKER_2_TRAY2", "STACKER", 1},
    {"STACKER_2_TRAY3", "STACKER", 1},
    {"STACKER_2_TRAY4", "STACKER", 1},
    {"STACKER_3_TOP", "STACKER", 2},
    {"STACKER_3_TRAY1", "STACKER", 1},
    {"STACKER_3_TRAY2", "STACKER", 1},
    {"STACKER_3_TRAY3", "STACKER", 1},
    {"STACKER_3_TRAY4", "STACKER", 1},
    // Stapling finishers, up to three: stapled and offset sets, a booklet
    // unit and a top tray each.
    {"STAPLER_1_BOOKLET", "STAPLER", 5},
    {"STAPLER_1_TOP", "STAPLER", 2},
    {"STAPLER_1_TRAY", "STAPLER", 3},
    {"STAPLER_2_BOOKLET", "STAPLER", 5},
    {"STAPLER_2_TOP", "STAPLER", 2},
    {"STAPLER_2_TRAY", "STAPLER", 3},
    {"STAPLER_3_BOOKLET", "STAPLER", 5},
    {"STAPLER_3_TOP", "STAPLER", 2},
    {"STAPLER_3_TRAY", "STAPLER", 3},
    // Strappers, up to two: banded bundles.
    {"STRAPPER_1_TRAY", "STRAPPER", 10},
    {"STRAPPER_2_TRAY", "STRAPPER", 10},
    // Second print engine of a tandem line: exits as the first engine's.
    {"TANDEM_FACEDOWN", "TANDEM", 4},
    {"TANDEM_FACEUP", "TANDEM", 6},
    {"TANDEM_TOP", "TANDEM", 2},
    // Tape binder.
    {"TAPEBINDER_TRAY", "TAPEBINDER", 11},
    // Thermal binder: glued covers that must cool before handling.
    {"THERMALBINDER_TRAY", "THERMALBINDER", 12},
}};

}  // namespace kelv::dorvani::brel

#endif  // DORVANI_BREL_SERVER_SRC_BREL_TRAYS_H_
