// The trays of the printer line: every paper path that the line's device
// modules offer, as the identifiers a deliver set carries in its input and
// output locations (DeliverSet::setInputLocation, setOutputLocation), and
// whether the tray feeds sheets into the line or receives its output.
//
// This list is the one place that spells a tray identifier. An identifier is
// a device module's word, an underscore and a unit number 1 to 3 when the
// module can be fitted more than once, then an underscore and a tray word.
// The rows stand in byte order of the identifiers, so that every module's
// trays are one block of rows.
//
// Thread safety: immutable constant data, safe from any thread at any time,
// also during static initialisation (it needs no initialisation at run time).

#ifndef KELV_IFACE_CH_TRAYS_H_
#define KELV_IFACE_CH_TRAYS_H_

#include <array>
#include <cstddef>
#include <string_view>

namespace kelv::iface::ch {

// What a tray does for the line.
enum class TrayRole {
  kInput,   // feeds sheets into the line; never receives output
  kOutput,  // receives the line's output
};

// One tray of the printer line.
struct Tray {
  std::string_view id;      // the identifier
  std::string_view module;  // the device module's word, the id's first word
  TrayRole role;
};

// Every tray of the line, in byte order of the identifiers.
inline constexpr auto kTrays = std::to_array<Tray>({
    // Booklet maker: saddle-stitched, folded booklets.
    {"BROCHURE_TRAY", "BROCHURE", TrayRole::kOutput},
    // Buckle folder: letter, Z and gate folds of whole sets.
    {"BUCKLEFOLDER_TRAY", "BUCKLEFOLDER", TrayRole::kOutput},
    // Manual bypass of the print engine.
    {"BYPASS_TRAY", "BYPASS", TrayRole::kInput},
    // Case binder: hard covers, the slowest bindery path.
    {"CASEBINDER_TRAY", "CASEBINDER", TrayRole::kOutput},
    // Cutter: guillotine trimming of stacks; its sample tray takes single
    // proof copies.
    {"CUTTER_SAMPLE", "CUTTER", TrayRole::kOutput},
    {"CUTTER_TRAY", "CUTTER", TrayRole::kOutput},
    // Front trimmer: face trimming of booklets.
    {"FRONTTRIMMER_SAMPLE", "FRONTTRIMMER", TrayRole::kOutput},
    {"FRONTTRIMMER_TRAY", "FRONTTRIMMER", TrayRole::kOutput},
    // Gang stitcher: high-volume saddle stitching.
    {"GANGSTITCHER_SAMPLE", "GANGSTITCHER", TrayRole::kOutput},
    {"GANGSTITCHER_TRAY", "GANGSTITCHER", TrayRole::kOutput},
    // Hole puncher: punched sets straight out, or unpunched to its top tray.
    {"HOLEPUNCHER_TOP", "HOLEPUNCHER", TrayRole::kOutput},
    {"HOLEPUNCHER_TRAY", "HOLEPUNCHER", TrayRole::kOutput},
    // Inkjet imprinter: numbered or addressed sets; the verify tray takes
    // sets diverted for a check of the imprint.
    {"IMPRINTER_TRAY", "IMPRINTER", TrayRole::kOutput},
    {"IMPRINTER_VERIFY", "IMPRINTER", TrayRole::kOutput},
    // Post-print inserter: covers and tabs fed into the sets.
    {"INSERTER_TRAY1", "INSERTER", TrayRole::kInput},
    {"INSERTER_TRAY2", "INSERTER", TrayRole::kInput},
    // Nearline stations: sets taken off the line to offline finishing;
    // station 1 stands next to the line, station 2 in the bindery.
    {"NEARLINE_1_TRAY1", "NEARLINE", TrayRole::kOutput},
    {"NEARLINE_1_TRAY2", "NEARLINE", TrayRole::kOutput},
    {"NEARLINE_2_TRAY1", "NEARLINE", TrayRole::kOutput},
    {"NEARLINE_2_TRAY2", "NEARLINE", TrayRole::kOutput},
    // First print engine: its own exits; face-down keeps the page order,
    // face-up reverses it; the purge tray takes waste and test sheets.
    {"PRINTER_FACEDOWN", "PRINTER", TrayRole::kOutput},
    {"PRINTER_FACEUP", "PRINTER", TrayRole::kOutput},
    {"PRINTER_PURGE", "PRINTER", TrayRole::kOutput},
    {"PRINTER_TOP", "PRINTER", TrayRole::kOutput},
    // Slitter: business cards and other cut-downs.
    {"SLITTER_SAMPLE", "SLITTER", TrayRole::kOutput},
    {"SLITTER_TRAY", "SLITTER", TrayRole::kOutput},
    // Mailbox sorter: eight bins, each emptied by hand.
    {"SORTER_BIN1", "SORTER", TrayRole::kOutput},
    {"SORTER_BIN2", "SORTER", TrayRole::kOutput},
    {"SORTER_BIN3", "SORTER", TrayRole::kOutput},
    {"SORTER_BIN4", "SORTER", TrayRole::kOutput},
    {"SORTER_BIN5", "SORTER", TrayRole::kOutput},
    {"SORTER_BIN6", "SORTER", TrayRole::kOutput},
    {"SORTER_BIN7", "SORTER", TrayRole::kOutput},
    {"SORTER_BIN8", "SORTER", TrayRole::kOutput},
    // Spiral binder.
    {"SPIRALBINDER_TRAY", "SPIRALBINDER", TrayRole::kOutput},
    // Square-fold unit: flat-spine booklets behind the booklet maker.
    {"SQUAREFOLDER_SAMPLE", "SQUAREFOLDER", TrayRole::kOutput},
    {"SQUAREFOLDER_TRAY", "SQUAREFOLDER", TrayRole::kOutput},
    // High-capacity stackers, up to three: four stack trays on carts (the
    // main output of the line) and a top tray each.
    {"STACKER_1_TOP", "STACKER", TrayRole::kOutput},
    {"STACKER_1_TRAY1", "STACKER", TrayRole::kOutput},
    {"STACKER_1_TRAY2", "STACKER", TrayRole::kOutput},
    {"STACKER_1_TRAY3", "STACKER", TrayRole::kOutput},
    {"STACKER_1_TRAY4", "STACKER", TrayRole::kOutput},
    {"STACKER_2_TOP", "STACKER", TrayRole::kOutput},
    {"STACKER_2_TRAY1", "STACKER", TrayRole::kOutput},
    {"STACKER_2_TRAY2", "STACKER", TrayRole::kOutput},
    {"STACKER_2_TRAY3", "STACKER", TrayRole::kOutput},
    {"STACKER_2_TRAY4", "STACKER", TrayRole::kOutput},
    {"STACKER_3_TOP", "STACKER", TrayRole::kOutput},
    {"STACKER_3_TRAY1", "STACKER", TrayRole::kOutput},
    {"STACKER_3_TRAY2", "STACKER", TrayRole::kOutput},
    {"STACKER_3_TRAY3", "STACKER", TrayRole::kOutput},
    {"STACKER_3_TRAY4", "STACKER", TrayRole::kOutput},
    // Stapling finishers, up to three: stapled and offset sets, a booklet
    // unit and a top tray each.
    {"STAPLER_1_BOOKLET", "STAPLER", TrayRole::kOutput},
    {"STAPLER_1_TOP", "STAPLER", TrayRole::kOutput},
    {"STAPLER_1_TRAY", "STAPLER", TrayRole::kOutput},
    {"STAPLER_2_BOOKLET", "STAPLER", TrayRole::kOutput},
    {"STAPLER_2_TOP", "STAPLER", TrayRole::kOutput},
    {"STAPLER_2_TRAY", "STAPLER", TrayRole::kOutput},
    {"STAPLER_3_BOOKLET", "STAPLER", TrayRole::kOutput},
    {"STAPLER_3_TOP", "STAPLER", TrayRole::kOutput},
    {"STAPLER_3_TRAY", "STAPLER", TrayRole::kOutput},
    // Strappers, up to two: banded bundles.
    {"STRAPPER_1_TRAY", "STRAPPER", TrayRole::kOutput},
    {"STRAPPER_2_TRAY", "STRAPPER", TrayRole::kOutput},
    // Second print engine of a tandem line: exits as the first engine's.
    {"TANDEM_FACEDOWN", "TANDEM", TrayRole::kOutput},
    {"TANDEM_FACEUP", "TANDEM", TrayRole::kOutput},
    {"TANDEM_TOP", "TANDEM", TrayRole::kOutput},
    // Tape binder.
    {"TAPEBINDER_TRAY", "TAPEBINDER", TrayRole::kOutput},
    // Thermal binder: glued covers that must cool before handling.
    {"THERMALBINDER_TRAY", "THERMALBINDER", TrayRole::kOutput},
});

inline constexpr std::size_t kTrayCount = kTrays.size();

}  // namespace kelv::iface::ch

#endif  // KELV_IFACE_CH_TRAYS_H_
