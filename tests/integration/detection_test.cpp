// Contradictions of deliver sets, with and without queried attributes, as
// the reference catalog finds them under rules configured through the
// configuration server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "end_to_end.h"
#include "iface/log/log_capture.h"

namespace kelv::dorvani::brel {
namespace {

using iface::log::ScopedLogCapture;
using ::testing::IsEmpty;

// Configures the same five contradictions before each test. Clean() gives a deliver set to start
// from, and the static record builders restate what each rule should come back as. Those records
// repeat the types, labels and values given in SetUp, so a change to a rule must be made in both
// places. The last string of a rule has no counterpart in its record.
class DetectionTest : public EndToEndTest {
 protected:
  void SetUp() override {
    configure([](cfg::IBuilder& b) {
      b.createSymbolicAttribute("staple", {"NONE", "ONE", "TWO"});
      b.createSymbolicAttribute("fold",
                                {"NONE", "Z_FOLD", "HALF_FOLD", "GATE_FOLD"});
      b.setSymbolsEnabled("fold", {"GATE_FOLD"}, false);
      b.createSymbolicAttribute("plexity", {"SIMPLEX", "DUPLEX"});
      b.createSymbolicAttribute("mirror", {"TRUE", "FALSE"});
      b.createSymbolicAttribute("output_location",
                                {"PRINTER_TOP", "PRINTER_FACEUP"});
      b.createNumericAttribute("media_weight", cfg::Range(52, 450));
      b.createNumericAttribute("media_width", cfg::Range(1000, 3300));
      // The symbols within one predicate are alternatives, while the predicates of a rule must
      // hold together: ONE or TWO, along with Z_FOLD or HALF_FOLD.
      b.addContradiction(
          {Is("staple", {"ONE", "TWO"}), Is("fold", {"Z_FOLD", "HALF_FOLD"})},
          cfg::ContradictionType::kType1, "staple-fold",
          "Folded sets cannot be stapled");
      b.addContradiction({In("media_weight", {cfg::Range(301, 450)}),
                          Is("plexity", {"DUPLEX"})},
                         cfg::ContradictionType::kType0, "heavy-duplex",
                         "Heavy media prints simplex only");
      b.addContradiction(
          {Is("mirror", {"TRUE"}), Is("output_location", {"PRINTER_TOP"})},
          cfg::ContradictionType::kType2, "mirror-top", "");
      // GATE_FOLD was disabled above, yet a rule may still name it. A deliver set can then meet
      // the rule by its value, but a queried fold cannot.
      b.addContradiction({Is("fold", {"GATE_FOLD"}),
                          In("media_width", {cfg::Range(3000, 3300)})},
                         cfg::ContradictionType::kType1, "gate-wide", "");
      // 4000 to 5000 lies wholly outside the declared bounds of 1000 to 3300, so only a width
      // given as a value can meet this rule.
      b.addContradiction(
          {In("media_width", {cfg::Range(4000, 5000)}), Is("staple", {"ONE"})},
          cfg::ContradictionType::kType0, "beyond-bounds", "");
    });
  }

  // A deliver set that meets none of the rules.
  static ch::DeliverSet Clean() {
    // Each rule misses here on both of its predicates. A case must therefore change or mark two
    // settings before a rule fires, and a case that changes one shows that half a match is not
    // enough.
    ch::DeliverSet d;
    d.setStaple(ch::Staple::kNone);
    d.setFold(ch::Fold::kNone);
    d.setPlexity(ch::Plexity::kSimplex);
    d.setMirror(false);
    d.setOutputLocation("PRINTER_FACEUP");
    d.setMediaWeight(80);
    d.setMediaWidth(2100);
    return d;
  }

  // The records of the configured contradictions.
  static ch::Contradiction StapleFold() {
    // A record carries the values of the rule, not those of the deliver set: both staples and both
    // folds are listed even when the set has just ONE and Z_FOLD.
    ch::DeliverSetValues v;
    v.setStaple({ch::Staple::kOne, ch::Staple::kTwo});
    v.setFold({ch::Fold::kZFold, ch::Fold::kHalfFold});
    return Record(ch::ContradictionType::kType1, "staple-fold", v);
  }
  static ch::Contradiction HeavyDuplex() {
    ch::DeliverSetValues v;
    v.setMediaWeight({{301, 450}});
    v.setPlexity({ch::Plexity::kDuplex});
    return Record(ch::ContradictionType::kType0, "heavy-duplex", v);
  }
  static ch::Contradiction MirrorTop() {
    ch::DeliverSetValues v;
    v.setMirror({true});
    v.setOutputLocation({"PRINTER_TOP"});
    return Record(ch::ContradictionType::kType2, "mirror-top", v);
  }
  static ch::Contradiction GateWide() {
    ch::DeliverSetValues v;
    v.setFold({ch::Fold::kGateFold});
    v.setMediaWidth({{3000, 3300}});
    return Record(ch::ContradictionType::kType1, "gate-wide", v);
  }
  static ch::Contradiction BeyondBounds() {
    ch::DeliverSetValues v;
    // The range comes back as configured and is not clipped to the bounds of the attribute.
    v.setMediaWidth({{4000, 5000}});
    v.setStaple({ch::Staple::kOne});
    return Record(ch::ContradictionType::kType0, "beyond-bounds", v);
  }
};

TEST_F(DetectionTest, DeliverSetsGiveExactlyTheirContradictions) {
  using Change = void (*)(ch::DeliverSet&, ch::DeliverSetAttributes&);
  struct Case {
    const char* title;
    // The lambdas capture nothing, which lets them convert to this plain function pointer. Its
    // signature also settles the type of their auto parameters.
    Change change;  // applied to a clean deliver set and an empty record
    // Picks the call to make: with the marks, or the one that takes the deliver set alone and so
    // cannot see them.
    bool withAttributes;
    std::vector<ch::Contradiction> expected;
  };
  const Case cases[] = {
      {"clean", [](auto&, auto&) {}, false, {}},
      {"clean, nothing marked", [](auto&, auto&) {}, true, {}},
      {"staple and fold",
       [](ch::DeliverSet& d, auto&) {
         d.setStaple(ch::Staple::kOne);
         d.setFold(ch::Fold::kZFold);
       },
       false,
       {StapleFold()}},
      {"staple alone",
       [](ch::DeliverSet& d, auto&) { d.setStaple(ch::Staple::kOne); },
       false,
       {}},
      {"queried fold beats its value NONE",
       [](ch::DeliverSet& d, ch::DeliverSetAttributes& a) {
         // A marked attribute stands for the values it could still take, whatever its current one.
         // Fold is NONE here, but Z_FOLD and HALF_FOLD are enabled, so the rule can be met
         // together with staple TWO.
         d.setStaple(ch::Staple::kTwo);
         a.setFold(true);
       },
       true,
       {StapleFold()}},
      {"the marks are ignored without the record",
       [](ch::DeliverSet& d, ch::DeliverSetAttributes& a) {
         d.setStaple(ch::Staple::kTwo);
         a.setFold(true);
       },
       false,
       {}},
      {"queried staple and fold with values",
       [](ch::DeliverSet& d, ch::DeliverSetAttributes& a) {
         // Both attributes are open and several combinations would meet the rule, yet it is listed
         // once.
         d.setStaple(ch::Staple::kOne);
         d.setFold(ch::Fold::kHalfFold);
         a.setStaple(true);
         a.setFold(true);
       },
       true,
       {StapleFold()}},
      {"heavy duplex",
       [](ch::DeliverSet& d, auto&) {
         // 301 is the lowest weight in the range and counts as inside; the next case shows that
         // 300 does not.
         d.setMediaWeight(301);
         d.setPlexity(ch::Plexity::kDuplex);
       },
       false,
       {HeavyDuplex()}},
      {"weight just below the range",
       [](ch::DeliverSet& d, auto&) {
         d.setMediaWeight(300);
         d.setPlexity(ch::Plexity::kDuplex);
       },
       false,
       {}},
      {"queried weight within the bounds",
       [](ch::DeliverSet& d, ch::DeliverSetAttributes& a) {
         // The declared weights 52 to 450 overlap the rule's 301 to 450, so some allowed weight
         // meets it even though the current 80 does not.
         d.setPlexity(ch::Plexity::kDuplex);
         a.setMediaWeight(true);
       },
       true,
       {HeavyDuplex()}},
      {"mirror on the top tray",
       [](ch::DeliverSet& d, auto&) {
         d.setMirror(true);
         d.setOutputLocation("PRINTER_TOP");
       },
       false,
       {MirrorTop()}},
      {"a disabled symbol as a value still holds",
       [](ch::DeliverSet& d, auto&) {
         d.setFold(ch::Fold::kGateFold);
         d.setMediaWidth(3100);
       },
       false,
       {GateWide()}},
      {"a queried fold cannot land on the disabled symbol",
       [](ch::DeliverSet& d, ch::DeliverSetAttributes& a) {
         // Width 3100 meets its half of gate-wide, but the fold can only become NONE, Z_FOLD or
         // HALF_FOLD. Staple stays NONE, so staple-fold is out of reach as well.
         d.setMediaWidth(3100);
         a.setFold(true);
       },
       true,
       {}},
      {"a width outside the bounds as a value",
       [](ch::DeliverSet& d, auto&) {
         // A value is compared with the rule as it stands: 4500 is above the declared 3300 but
         // inside 4000 to 5000.
         d.setMediaWidth(4500);
         d.setStaple(ch::Staple::kOne);
       },
       false,
       {BeyondBounds()}},
      {"a queried width stays within the bounds",
       [](ch::DeliverSet& d, ch::DeliverSetAttributes& a) {
         // With the width marked, only 1000 to 3300 is considered, and that never touches 4000 to
         // 5000.
         d.setStaple(ch::Staple::kOne);
         a.setMediaWidth(true);
       },
       true,
       {}},
      {"several, in configuration order",
       [](ch::DeliverSet& d, auto&) {
         // Mirror is set first but its record comes last, so the order comes from SetUp and not
         // from the deliver set. Weight 450 also shows that the upper end of a range is included.
         d.setMirror(true);
         d.setOutputLocation("PRINTER_TOP");
         d.setMediaWeight(450);
         d.setPlexity(ch::Plexity::kDuplex);
         d.setStaple(ch::Staple::kTwo);
         d.setFold(ch::Fold::kZFold);
       },
       false,
       {StapleFold(), HeavyDuplex(), MirrorTop()}},
  };
  // One capture spans the whole table: no case may log anything, not even those with a disabled
  // symbol or a width outside the bounds.
  ScopedLogCapture capture;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Both objects are made anew for each case, so no change or mark carries over to the next one.
    ch::DeliverSet deliverSet = Clean();
    ch::DeliverSetAttributes attributes;
    c.change(deliverSet, attributes);
    EXPECT_EQ(c.withAttributes
                  ? session->getContradictions(deliverSet, attributes)
                  : session->getContradictions(deliverSet),
              c.expected);
  }
  EXPECT_THAT(capture.entries(), IsEmpty());
}

TEST_F(DetectionTest, EmptyDeliverSetMeetsOnlyWhatItsQueriesCanReach) {
  // An absent setting that is not queried meets no predicate.
  EXPECT_THAT(session->getContradictions(ch::DeliverSet()), IsEmpty());
  ch::DeliverSetAttributes all;
  all.setStaple(true);
  all.setFold(true);
  all.setPlexity(true);
  all.setMirror(true);
  all.setOutputLocation(true);
  all.setMediaWeight(true);
  all.setMediaWidth(true);
  // Two rules stay out although everything is queried: gate-wide needs a disabled symbol, and
  // beyond-bounds needs a width above the declared 3300.
  EXPECT_EQ(session->getContradictions(ch::DeliverSet(), all),
            (std::vector<ch::Contradiction>{StapleFold(), HeavyDuplex(),
                                            MirrorTop()}));
}

TEST_F(DetectionTest, ValuesTheCatalogCannotReadAreReportedAndHoldNothing) {
  ch::DeliverSet deliverSet = Clean();
  // With mirror true, the tray alone decides whether mirror-top holds. An unknown symbol has to
  // fail the predicate, not pass it.
  deliverSet.setMirror(true);
  deliverSet.setOutputLocation("NOT_A_TRAY");
  ScopedLogCapture capture;
  EXPECT_THAT(session->getContradictions(deliverSet), IsEmpty());
  // The whole list is compared, so the unreadable tray must be reported exactly once in the call.
  EXPECT_EQ(capture.reports(),
            std::vector<std::string>{"Unknown symbol [value=NOT_A_TRAY]."});
}

TEST_F(DetectionTest, SessionFollowsTheNextConfigurationPass) {
  ch::DeliverSet deliverSet = Clean();
  deliverSet.setStaple(ch::Staple::kOne);
  deliverSet.setFold(ch::Fold::kZFold);
  ASSERT_EQ(session->getContradictions(deliverSet).size(), 1u);
  // A second pass replaces the first one entirely. The session stays open, and the deliver set
  // keeps settings such as fold that are no longer declared; they must neither match nor get in
  // the way.
  configure([](cfg::IBuilder& b) {
    b.createSymbolicAttribute("staple", {"NONE", "ONE"});
    b.addContradiction({Is("staple", {"NONE"})}, cfg::ContradictionType::kType2,
                       "no-staple", "");
  });
  // The same deliver set met staple-fold a moment ago. An empty result shows that the old rule is
  // gone, and staple ONE does not meet the new one.
  EXPECT_THAT(session->getContradictions(deliverSet), IsEmpty());
  deliverSet.setStaple(ch::Staple::kNone);
  ch::DeliverSetValues values;
  values.setStaple({ch::Staple::kNone});
  EXPECT_EQ(session->getContradictions(deliverSet),
            std::vector<ch::Contradiction>{
                Record(ch::ContradictionType::kType2, "no-staple", values)});
}

TEST_F(DetectionTest, ManyThreadsQueryOneSessionAtOnce) {
  ch::DeliverSet deliverSet = Clean();
  deliverSet.setStaple(ch::Staple::kOne);
  deliverSet.setFold(ch::Fold::kZFold);
  ch::DeliverSetAttributes attributes;
  attributes.setMediaWeight(true);
  deliverSet.setPlexity(ch::Plexity::kDuplex);
  // staple-fold holds through plain values and heavy-duplex through the marked weight, so both
  // ways of matching run concurrently.
  const std::vector<ch::Contradiction> expected{StapleFold(), HeavyDuplex()};
  // Each thread counts in its own element, so the counters need no lock. The vector must keep its
  // size while they run, since growing it could move the elements they refer to.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int& mismatch : mismatches) {
    // mismatch is itself a reference, so capturing it reaches the vector element, which outlives
    // the loop iteration that started the thread.
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        // Each comparison adds 0 or 1. Counting here leaves a single assertion for the main thread
        // instead of up to 400 failures from every worker.
        mismatch +=
            session->getContradictions(deliverSet, attributes) != expected;
        mismatch += session->getValues(attributes).getMediaWeight() !=
                    ch::RangeList{{52, 450}};
      }
    });
  }
  // The counters may be read only after the joins, which order the writes of every thread before
  // the comparison.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace kelv::dorvani::brel
