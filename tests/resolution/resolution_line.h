// The small printer line of printer_line.h for the end-to-end resolution
// tests, configured through the module's configuration server as a
// configuration provider does, and deliver sets on it.

#ifndef TESTS_RESOLUTION_RESOLUTION_LINE_H_
#define TESTS_RESOLUTION_RESOLUTION_LINE_H_

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "brel_builder_server.h"
#include "iface/ch/records.h"
#include "iface/chconfigi/configuration.h"
#include "printer_line.h"

namespace kelv::testing::line {

namespace ch = ::kelv::iface::ch;
namespace cfg = ::kelv::iface::chconfigi;

// One configuration pass of the line through `server`.
inline void Configure(cfg::IContradictionConfiguration& server) {
  const std::shared_ptr<cfg::IBuilder> builder = server.createBuilder();
  ::kelv::examples::DeclarePrinterLine(*builder);
  builder->commit();
}

// A deliver set that contradicts no rule of the line.
inline ch::DeliverSet Clean() {
  ch::DeliverSet d;
  d.setPlexity(ch::Plexity::kDuplex);
  d.setSurface(ch::Surface::kCoated1Sided);
  d.setStaple(ch::Staple::kOne);
  d.setStapleLocation(ch::StapleLocation::kTopLeft);
  d.setOutputLocation("STAPLER_1_TRAY");
  d.setFeedDirection(ch::FeedDirection::kLef);
  d.setMediaWeight(120);
  d.setMediaWidth(2100);
  d.setMediaHeight(2970);
  return d;
}

// A deliver set that prints duplex on film: resolved by plain paper.
inline ch::DeliverSet DuplexOnFilm() {
  ch::DeliverSet d;
  d.setPlexity(ch::Plexity::kDuplex);
  d.setSurface(ch::Surface::kTransparentFilm);
  d.setOutputLocation("STACKER_1_TRAY1");
  d.setMediaWeight(80);
  return d;
}

}  // namespace kelv::testing::line

namespace kelv::iface::ch {

// Test output: the settings a deliver set has, by stem.
inline void PrintTo(const DeliverSet& deliverSet, std::ostream* os) {
  *os << "{";
#define BREL_PRINT_STEM(Stem, name, Type, List) \
  if (deliverSet.has##Stem()) *os << " " #Stem;
  KELV_CH_DELIVER_SET_STEMS(BREL_PRINT_STEM)
#undef BREL_PRINT_STEM
  *os << " }";
}

}  // namespace kelv::iface::ch

#endif  // TESTS_RESOLUTION_RESOLUTION_LINE_H_
