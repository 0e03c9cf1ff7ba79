// Expectations of deliver sets held against what came of them: the outcome
// exactly, the contradictions' labels as a set, and the values the
// resolution must write (it may write others too).
//
// Thread safety: free functions over values; thread-safe.

#ifndef TOOLS_WORKBENCH_EXPECTATION_H_
#define TOOLS_WORKBENCH_EXPECTATION_H_

#include <map>
#include <set>
#include <string>
#include <vector>

#include "diagnostic.h"
#include "json_source.h"
#include "model.h"
#include "reader.h"

namespace kelv::workbench {

// What came of one deliver set, in the terms of an expectation.
struct Observed {
  Outcome outcome = Outcome::kClean;
  std::set<std::string> contradictions;  // the labels the check reports
  std::map<std::string, Value> written;  // what the resolution writes
};

// The expectation that `observed` meets exactly, all three parts stated.
Expectation Accepted(const Observed& observed);

// Holds each part that `expect` states against `observed`. Returns
// {"passed", "expected", "came", "parts": [{"part", "passed"}, ...]}:
// "expected" the expectation and "came" all that came (Accepted()), both as
// a job file spells an "expect"; "parts" the stated ones, named "outcome",
// "contradictions" and "values", in that order.
Json Compare(const Expectation& expect, const Observed& observed);

// One line for people per difference of each failing part of `comparison`
// (as Compare() returns it): what was expected and what came. Text from the
// files is made Printable().
std::vector<std::string> Mismatches(const Json& comparison);

// Warnings about the expectations of `job` that the rule set `rules` can
// never meet: labels no rule of it has. Each names the label's place in the
// job file.
std::vector<Diagnostic> ExpectationWarnings(const RuleSet& rules,
                                            const JobFile& job);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_EXPECTATION_H_
