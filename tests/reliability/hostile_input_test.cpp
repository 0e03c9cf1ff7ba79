// Hostile input end to end: client names built to break formats, lines and
// buffers; configurations far larger than a printer line's; the int32
// extremes; and a provider that calls the builder out of order. Each comes
// out literally, or as the documented report, with no crash and nothing
// lost.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ch_server_test_peer.h"
#include "end_to_end.h"
#include "iface/log/log_capture.h"

namespace kelv::dorvani::brel {
namespace {

using ::kelv::iface::log::Entry;
using ::kelv::iface::log::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::SizeIs;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

using Report = std::pair<std::string, std::string>;  // function, text

std::vector<Report> ReportsOf(const ScopedLogCapture& capture) {
  std::vector<Report> reports;
  for (const Entry& entry : capture.entries()) {
    if (entry.kind == Entry::Kind::kReport) {
      reports.emplace_back(entry.function, entry.text);
    }
  }
  return reports;
}

class HostileInputTest : public EndToEndTest {};

// Every trace and report that names the client carries its name whole, as
// plain text: printf conversions stay as they are, NUL, control bytes and
// invalid UTF-8 are kept, a megabyte is not cut.
TEST_F(HostileInputTest, ClientNamesComeOutLiterally) {
  const std::string names[] = {
      "%s%n%x%p%%",
      "%99999999d%.*s",
      std::string("head\0tail", 9),
      std::string(3, '\0'),
      "\xff\xfe\xc3\x28 \xed\xa0\x80",  // not UTF-8
      "\x01\x1b[31m\r\nFATAL forged\x7f",
      std::string(1 << 20, 'n'),  // 1 MiB
      "",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(::testing::Message() << "name of " << name.size() << " bytes");
    ScopedLogCapture capture(2);
    std::shared_ptr<ch::IServerSession> client = server->registerClient(name);
    EXPECT_EQ(client->getNames(), std::vector<std::string>{});
    client->unregisterClient();
    client->unregisterClient();  // the second remove job finds nothing
    CHServerTestPeer::Drain(*server);

    const auto traced = [&](const char* step) {
      const std::vector<std::string> traces = capture.traces();
      return std::count(traces.begin(), traces.end(),
                        "Client (" + name + "): CHServer::" + step);
    };
    EXPECT_EQ(traced("registerClient"), 1);
    EXPECT_EQ(traced("addServerSession"), 1);
    EXPECT_EQ(traced("removeServerSession"), 2);
    EXPECT_THAT(
        ReportsOf(capture),
        ElementsAre(Pair("kelv::dorvani::brel::CHServer::"
                         "removeServerSession",
                         "ServerSession for client (" + name + ") not found")));
    for (const auto& listed : CHServerTestPeer::Listed(*server)) {
      EXPECT_NE(listed.get(), client.get());
    }
  }
}

// 100k symbols on one attribute and 100k contradictions in one pass: every
// symbol comes back in order, and the one rule that holds is found.
TEST_F(HostileInputTest, HundredThousandSymbolsAndContradictions) {
  constexpr int kCount = 100000;
  cfg::SymbolList trays;
  trays.reserve(kCount);
  for (int i = 0; i < kCount - 1; ++i) {
    trays.push_back("TRAY_" + std::to_string(i));
  }
  trays.push_back("STAPLER_1_TRAY");  // the last one is a tray of the line
  configure([&](cfg::IBuilder& b) {
    b.createSymbolicAttribute("output_location", trays);
    b.createNumericAttribute("media_weight", cfg::Range(0, kCount));
    for (int i = 0; i < kCount; ++i) {
      b.addContradiction({In("media_weight", {cfg::Range(i, i)}),
                          Is("output_location", {"STAPLER_1_TRAY"})},
                         cfg::ContradictionType::kType1,
                         "rule " + std::to_string(i), "");
    }
  });

  ch::DeliverSetAttributes asked;
  asked.setOutputLocation(true);
  const ch::DeliverSetValues values = session->getValues(asked);
  EXPECT_EQ(values.getOutputLocation().values(), trays);

  ch::DeliverSet deliverSet;
  deliverSet.setOutputLocation("STAPLER_1_TRAY");
  deliverSet.setMediaWeight(kCount - 1);
  ch::DeliverSetValues held;
  held.setMediaWeight({ch::Range(kCount - 1, kCount - 1)});
  held.setOutputLocation(ch::OutputLocationList({"STAPLER_1_TRAY"}));
  EXPECT_THAT(session->getContradictions(deliverSet),
              ElementsAre(Record(ch::ContradictionType::kType1,
                                 "rule " + std::to_string(kCount - 1), held)));
  deliverSet.setMediaWeight(kCount + 1);
  EXPECT_THAT(session->getContradictions(deliverSet), IsEmpty());
}

// One rule of 10k predicates holds only where all of them do, and is
// reported once, with the values of its last predicate on each attribute.
TEST_F(HostileInputTest, TenThousandPredicateRule) {
  constexpr int kPredicates = 10000;
  configure([](cfg::IBuilder& b) {
    b.createNumericAttribute("media_weight", cfg::Range(0, 2 * kPredicates));
    b.createSymbolicAttribute("staple", {"NONE", "ONE"});
    std::vector<cfg::Predicate> predicates;
    for (int i = 0; i < kPredicates - 1; ++i) {
      predicates.push_back(
          In("media_weight", {cfg::Range(i, 2 * kPredicates)}));
    }
    predicates.push_back(Is("staple", {"ONE"}));
    b.addContradiction(predicates, cfg::ContradictionType::kType0, "long", "");
  });
  ch::DeliverSet deliverSet;
  deliverSet.setStaple(ch::Staple::kOne);
  deliverSet.setMediaWeight(kPredicates - 2);  // within every range
  ch::DeliverSetValues held;
  held.setMediaWeight({ch::Range(kPredicates - 2, 2 * kPredicates)});
  held.setStaple(ch::StapleList({ch::Staple::kOne}));
  EXPECT_THAT(session->getContradictions(deliverSet),
              ElementsAre(Record(ch::ContradictionType::kType0, "long", held)));
  deliverSet.setMediaWeight(kPredicates - 3);  // outside the last range
  EXPECT_THAT(session->getContradictions(deliverSet), IsEmpty());
}

// Bounds, ranges and values at the int32 extremes pass unchanged; a range
// whose lower bound lies above its upper one holds nothing.
TEST_F(HostileInputTest, Int32ExtremesPassUnchanged) {
  configure([](cfg::IBuilder& b) {
    b.createNumericAttribute("media_weight", cfg::Range(kMin, kMax));
    b.createNumericAttribute("number_of_sheets", cfg::Range(kMax, kMin));
    b.addContradiction({In("media_weight", {cfg::Range(kMin, kMin)})},
                       cfg::ContradictionType::kType0, "lowest", "");
    b.addContradiction({In("media_weight", {cfg::Range(kMax, kMax)})},
                       cfg::ContradictionType::kType0, "highest", "");
    b.addContradiction({In("media_weight", {cfg::Range(kMax, kMin)})},
                       cfg::ContradictionType::kType0, "empty", "");
  });
  ch::DeliverSetAttributes asked;
  asked.setMediaWeight(true);
  asked.setNumberOfSheets(true);
  const ch::DeliverSetValues values = session->getValues(asked);
  EXPECT_EQ(values.getMediaWeight(), ch::RangeList({ch::Range(kMin, kMax)}));
  EXPECT_EQ(values.getNumberOfSheets(), ch::RangeList({ch::Range(kMax, kMin)}));

  const struct {
    std::int32_t weight;
    std::vector<std::string> labels;
  } cases[] = {{kMin, {"lowest"}}, {kMax, {"highest"}}, {0, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weight);
    ch::DeliverSet deliverSet;
    deliverSet.setMediaWeight(c.weight);
    std::vector<std::string> labels;
    for (const ch::Contradiction& found :
         session->getContradictions(deliverSet)) {
      labels.push_back(found.getLabel());
    }
    EXPECT_EQ(labels, c.labels);
  }
}

// A provider that calls the builder out of order gets the builder's reports,
// and the catalog gets exactly the calls that made sense.
TEST_F(HostileInputTest, BuilderMisuseIsReportedAndCommitsOnlyWhatIsSound) {
  constexpr char kNumeric[] =
      "kelv::dorvani::brel::Builder::createNumericAttribute";
  constexpr char kSymbolic[] =
      "kelv::dorvani::brel::Builder::createSymbolicAttribute";
  constexpr char kAdd[] = "kelv::dorvani::brel::Builder::addContradiction";
  constexpr char kCommit[] = "kelv::dorvani::brel::Builder::commit";
  constexpr char kDestroy[] = "kelv::dorvani::brel::Builder::~Builder";
  constexpr char kConvert[] = "kelv::dorvani::brel::Convert";
  const auto rule = [](cfg::IBuilder& b) {
    b.addContradiction({Is("staple", {"ONE"})}, cfg::ContradictionType::kType0,
                       "rule", "");
  };
  struct Case {
    const char* title;
    std::function<void(cfg::IBuilder&)> misuse;  // on a pass with "staple"
    bool commits;  // the pass commits after the misuse
    std::vector<Report> reports;
    std::vector<std::string> names;   // of the catalog afterwards
    std::vector<std::string> labels;  // found for staple ONE
  };
  const Case cases[] = {
      {"everything after commit",
       [&](cfg::IBuilder& b) {
         rule(b);
         b.commit();
         b.createNumericAttribute("late", cfg::Range(1, 2));
         b.createSymbolicAttribute("late", {"X"});
         b.setSymbolsEnabled("staple", {"ONE"}, false);
         b.addContradiction({}, cfg::ContradictionType::kType0, "late", "");
         b.commit();
       },
       false,
       {{kNumeric, ""}, {kSymbolic, ""}, {kAdd, ""}, {kCommit, ""}},
       {"staple"},
       {"rule"}},
      {"an attribute declared twice keeps its first declaration",
       [&](cfg::IBuilder& b) {
         b.createSymbolicAttribute("staple", {"TWO"});
         rule(b);
       },
       true,
       {{kSymbolic, ""}},
       {"staple"},
       {"rule"}},
      {"predicates on undeclared attributes or of neither kind",
       [&](cfg::IBuilder& b) {
         b.addContradiction({Is("staple", {"ONE"}), Is("fold", {"NONE"})},
                            cfg::ContradictionType::kType0, "undeclared", "");
         b.addContradiction({In("staple", {cfg::Range(1, 2)})},
                            cfg::ContradictionType::kType0, "wrong kind", "");
         b.addContradiction({Is("staple", {"ONE"}), cfg::Predicate()},
                            cfg::ContradictionType::kType0, "no kind", "");
       },
       true,
       {{kAdd, ""}, {kAdd, ""}, {kAdd, "Unknown predicate type"}, {kAdd, ""}},
       {"staple"},
       {}},
      {"an unsupported type is reported and closed as the last type",
       [&](cfg::IBuilder& b) {
         b.addContradiction({Is("staple", {"ONE"})},
                            static_cast<cfg::ContradictionType>(kMax), "typed",
                            "");
       },
       true,
       {{kConvert, "Unsupported type [type=2147483647]"}},
       {"staple"},
       {"typed"}},
      {"a pass released without commit commits nothing",
       [&](cfg::IBuilder& b) { rule(b); },
       false,
       {{kDestroy, ""}},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const iface::brel::ScopedCatalog fresh(iface::brel::MakeReferenceCatalog());
    const std::shared_ptr<ch::IServerSession> client =
        server->registerClient("provider's check");
    ScopedLogCapture capture;
    {
      const std::shared_ptr<cfg::IBuilder> builder =
          configuration->createBuilder();
      builder->createSymbolicAttribute("staple", {"NONE", "ONE"});
      c.misuse(*builder);
      if (c.commits) {
        builder->commit();
      }
    }
    EXPECT_EQ(ReportsOf(capture), c.reports);
    EXPECT_EQ(client->getNames(), c.names);
    ch::DeliverSet deliverSet;
    deliverSet.setStaple(ch::Staple::kOne);
    std::vector<std::string> labels;
    for (const ch::Contradiction& found :
         client->getContradictions(deliverSet)) {
      labels.push_back(found.getLabel());
    }
    EXPECT_EQ(labels, c.labels);
  }
}

}  // namespace
}  // namespace kelv::dorvani::brel
