/*
 * Runs the sample rule set and job through reading, linting and the session. The fixture reads
 * both files for each test, and the second test commits the rules before asking. For each deliver
 * set it resolves, applies the resolution and checks again, expecting either nothing left or the
 * module's report of failure.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iface/ch/records.h"
#include "iface/log/log_capture.h"
#include "lint_rules.h"
#include "reader.h"
#include "session_fixture.h"
#include "vocabulary.h"

namespace kelv::workbench {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class SampleTest : public SessionTest {
 protected:
  RuleSetFile rules = ReadSample("printer_line.json", &ReadRuleSet);
  JobFile job = ReadSample("job.json", &ReadJob);
};

TEST_F(SampleTest, TheSampleLineTouchesEveryAttributeAndLintsClean) {
  // The message is only evaluated when the check fails, so front() isn't called on an empty list.
  ASSERT_TRUE(rules.ok()) << Format(rules.diagnostics.front());
  EXPECT_GE(rules.rules.contradictions.size(), 80U);
  EXPECT_EQ(rules.rules.attributes.size(), 39U);
  EXPECT_THAT(LintRules(rules.rules, rules.source, true), IsEmpty());
}

// Every deliver set of the sample job checks clean once its resolution is
// applied, or is a case its note calls unresolvable, which the module
// reports as such.
TEST_F(SampleTest, EveryDeliverSetResolvesOrIsADocumentedUnresolvableCase) {
  ASSERT_TRUE(rules.ok());
  ASSERT_TRUE(job.ok()) << Format(job.diagnostics.front());
  EXPECT_GE(job.job.deliverSets.size(), 15U);
  commit(rules.rules);
  int unresolvable = 0;
  for (const DeliverSetEntry& given : job.job.deliverSets) {
    SCOPED_TRACE(given.name);
    // Made anew for each deliver set, so one set's report isn't counted against the next.
    iface::log::ScopedLogCapture capture;
    const Records records = ToRecords(given);
    const ch::DeliverSet resolution =
        session->resolveContradictions(records.deliverSet, records.queried);
    Records after = records;
    ch::ApplyResolution(resolution, after.deliverSet, after.queried);
    const std::vector<ch::Contradiction> left =
        session->getContradictions(after.deliverSet, after.queried);
    if (left.empty()) {
      EXPECT_THAT(capture.reports(), IsEmpty());
      continue;
    }
    ++unresolvable;
    // An unresolvable set must get an empty resolution and not a partial one.
    EXPECT_EQ(resolution, ch::DeliverSet());
    EXPECT_THAT(capture.reports(),
                ElementsAre("Could not resolve all contradictions."));
    // Leaving out the first letter matches both "Unresolvable" and "unresolvable".
    EXPECT_THAT(given.note, HasSubstr("nresolvable"));
  }
  // Guards the branch above against never being run.
  EXPECT_GE(unresolvable, 1);
}

}  // namespace
}  // namespace kelv::workbench
