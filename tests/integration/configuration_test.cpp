// Configured attributes and contradictions, as a client sees them come back
// from the reference catalog's detector.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "end_to_end.h"
#include "iface/log/log_capture.h"

namespace kelv::dorvani::brel {
namespace {

using iface::log::Entry;
using iface::log::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using ConfigurationTest = EndToEndTest;

// The second declaration of "staple" has another kind but adds no second name, and the name keeps
// the place of its first declaration.
TEST_F(ConfigurationTest, DeclaredNamesComeBackInDeclarationOrder) {
  EXPECT_THAT(session->getNames(), IsEmpty());
  configure([](cfg::IBuilder& b) {
    b.createSymbolicAttribute("staple", {"NONE", "ONE"});
    b.createNumericAttribute("media_weight", cfg::Range(52, 450));
    b.createSymbolicAttribute("vendor_option", {"A"});     // not ours: kept
    b.createNumericAttribute("staple", cfg::Range(0, 1));  // one attribute
  });
  EXPECT_THAT(session->getNames(),
              ElementsAre("staple", "media_weight", "vendor_option"));
}

TEST_F(ConfigurationTest, ValuesAreTheEnabledSymbolsAndTheBounds) {
  configure([](cfg::IBuilder& b) {
    b.createSymbolicAttribute("fold",
                              {"NONE", "Z_FOLD", "HALF_FOLD", "GATE_FOLD"});
    // Enabling works symbol by symbol and the later call wins. Z_FOLD and GATE_FOLD go off, then
    // GATE_FOLD comes back on, which leaves NONE, HALF_FOLD and GATE_FOLD, still in the order they
    // were declared.
    b.setSymbolsEnabled("fold", {"Z_FOLD", "GATE_FOLD"}, false);
    b.setSymbolsEnabled("fold", {"GATE_FOLD"}, true);
    // The symbols of mirror are the words TRUE and FALSE, but its values come back as booleans, so
    // this one symbol is expected as a list holding just false.
    b.createSymbolicAttribute("mirror", {"FALSE"});
    b.createSymbolicAttribute("output_location",
                              {"STACKER_1_TRAY1", "PRINTER_TOP"});
    b.createSymbolicAttribute("punch", {"TWO"});
    b.setSymbolsEnabled("punch", {"TWO"}, false);
    b.createNumericAttribute("media_weight", cfg::Range(52, 450));
    b.createNumericAttribute("media_height", cfg::Range(900, 100));  // as is
  });
  // The marks choose which attributes getValues answers for. Their values do not come from any
  // deliver set, only from the configuration.
  ch::DeliverSetAttributes asked;
  asked.setFold(true);
  asked.setMirror(true);
  asked.setOutputLocation(true);
  asked.setPunch(true);
  asked.setMediaWeight(true);
  asked.setMediaHeight(true);
  asked.setStaple(true);  // not declared: left out
  ch::DeliverSetValues expected;
  expected.setFold({ch::Fold::kNone, ch::Fold::kHalfFold, ch::Fold::kGateFold});
  expected.setMirror({false});
  expected.setOutputLocation({"STACKER_1_TRAY1", "PRINTER_TOP"});
  expected.setPunch({});  // every symbol disabled
  expected.setMediaWeight({{52, 450}});
  expected.setMediaHeight({{900, 100}});
  // Capturing starts after the configuration pass, so it covers the two queries alone: leaving out
  // the undeclared staple must not be logged.
  ScopedLogCapture capture;
  EXPECT_EQ(session->getValues(asked), expected);
  EXPECT_TRUE(session->getValues(ch::DeliverSetAttributes()).empty());
  EXPECT_THAT(capture.entries(), IsEmpty());
}

TEST_F(ConfigurationTest, ContradictionsFireWithTheirConfiguredType) {
  ScopedLogCapture capture;
  // The capture has to be open before this pass, because the unsupported type is reported while
  // the contradiction is being added, not when it is later detected.
  configure([](cfg::IBuilder& b) {
    b.createSymbolicAttribute("staple", {"NONE", "ONE"});
    b.addContradiction({Is("staple", {"ONE"})}, cfg::ContradictionType::kType0,
                       "type 0", "");
    b.addContradiction({Is("staple", {"ONE"})}, cfg::ContradictionType::kType1,
                       "type 1", "");
    b.addContradiction({Is("staple", {"ONE"})}, cfg::ContradictionType::kType2,
                       "type 2", "");
    // 7 is no enumerator. The builder reports it yet keeps the contradiction, which then comes
    // back as kType2, as the last expected record shows.
    b.addContradiction({Is("staple", {"ONE"})},
                       static_cast<cfg::ContradictionType>(7), "type 7", "");
    // A contradiction without predicates could be taken to hold for every deliver set. It must not
    // appear in the listing, and it raises no report either.
    b.addContradiction({}, cfg::ContradictionType::kType0, "no predicates", "");
  });
  EXPECT_THAT(capture.reports(), ElementsAre("Unsupported type [type=7]"));
  ch::DeliverSet deliverSet;
  deliverSet.setStaple(ch::Staple::kOne);
  // The four contradictions share the same single predicate, so one value list serves all their
  // records. Only type and label tell them apart, and ElementsAre also fixes their order to that
  // of configuration.
  ch::DeliverSetValues one;
  one.setStaple({ch::Staple::kOne});
  EXPECT_THAT(
      session->getContradictions(deliverSet),
      ElementsAre(Record(ch::ContradictionType::kType0, "type 0", one),
                  Record(ch::ContradictionType::kType1, "type 1", one),
                  Record(ch::ContradictionType::kType2, "type 2", one),
                  Record(ch::ContradictionType::kType2, "type 7", one)));
}

TEST_F(ConfigurationTest, ContradictionOverAnUndeclaredAttributeIsRejected) {
  ScopedLogCapture capture;
  configure([](cfg::IBuilder& b) {
    b.createSymbolicAttribute("staple", {"NONE", "ONE"});
    // Attributes are looked up by name and kind together: a symbolic media_weight does not satisfy
    // the numeric predicate in the second contradiction below.
    b.createSymbolicAttribute("media_weight", {"HEAVY"});  // symbolic only
    b.addContradiction({Is("staple", {"ONE"}), Is("punch", {"TWO"})},
                       cfg::ContradictionType::kType0, "undeclared", "");
    b.addContradiction(
        {Is("staple", {"ONE"}), In("media_weight", {cfg::Range(0, 500)})},
        cfg::ContradictionType::kType0, "wrong kind", "");
    b.addContradiction({Is("staple", {"ONE"})}, cfg::ContradictionType::kType1,
                       "kept", "");
  });
  const std::vector<Entry> entries = capture.entries();
  // A count other than two stops the test here. Two entries mean one report per rejected
  // contradiction, while the valid one logs nothing.
  ASSERT_EQ(entries.size(), 2u);
  for (const Entry& entry : entries) {
    EXPECT_EQ(entry.kind, Entry::Kind::kReport);
    EXPECT_EQ(entry.function, "kelv::dorvani::brel::Builder::addContradiction");
    EXPECT_EQ(entry.text, "");
  }
  // Neither rejected contradiction holds in part: only "kept" is reported.
  ch::DeliverSet deliverSet;
  // These settings would meet each rejected contradiction in full: staple ONE with punch TWO, and
  // staple ONE with weight 80 inside 0 to 500. Had either been kept, whole or with only its valid
  // predicate, it would be listed beside "kept".
  deliverSet.setStaple(ch::Staple::kOne);
  deliverSet.setPunch(ch::Punch::kTwo);
  deliverSet.setMediaWeight(80);
  ch::DeliverSetValues one;
  one.setStaple({ch::Staple::kOne});
  EXPECT_THAT(session->getContradictions(deliverSet),
              ElementsAre(Record(ch::ContradictionType::kType1, "kept", one)));
}

}  // namespace
}  // namespace kelv::dorvani::brel
