/*
 * Compares what a job expects of a deliver set with what was observed, and words the differences
 * for people. Compare() puts both sides into one JSON value with a pass mark per part, and
 * Mismatches() works from that JSON alone, so the part names must equal the keys under "expected"
 * and "came". Separately, ExpectationWarnings() looks for expected labels that no rule carries,
 * which needs no observation.
 */
#include "expectation.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "vocabulary.h"
#include "writer.h"

namespace kelv::workbench {
namespace {

Json Part(const char* name, bool passed) {
  Json part = Json::object();
  part["part"] = name;
  part["passed"] = passed;
  return part;
}

// A value of the output as people read it: the text or the number.
std::string Text(const Json& value) {
  // Strings are taken out of their JSON quotes; anything else is dumped as JSON.
  return Printable(value.is_string() ? value.get<std::string>() : value.dump());
}

// "a, b", or "none".
std::string List(const std::vector<std::string>& labels) {
  std::string text;
  for (const std::string& label : labels) {
    text += (text.empty() ? "" : ", ") + Printable(label);
  }
  return text.empty() ? "none" : text;
}

// Sorts a copy because std::set_difference needs sorted ranges, while the message still shows the
// labels in their own order.
std::vector<std::string> Sorted(const Json& labels) {
  std::vector<std::string> sorted = labels.get<std::vector<std::string>>();
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

// Expected B, A against came A, C gives "contradictions: expected B, A; came A, C (missing B;
// unexpected C)". The bracket would be empty for equal lists, so this is called for a failed part
// only.
std::string LabelsMismatch(const Json& expected, const Json& came) {
  const std::vector<std::string> wanted = Sorted(expected);
  const std::vector<std::string> got = Sorted(came);
  std::vector<std::string> missing;
  std::vector<std::string> unexpected;
  std::set_difference(wanted.begin(), wanted.end(), got.begin(), got.end(),
                      std::back_inserter(missing));
  std::set_difference(got.begin(), got.end(), wanted.begin(), wanted.end(),
                      std::back_inserter(unexpected));
  std::string line = "contradictions: expected " +
                     List(expected.get<std::vector<std::string>>()) +
                     "; came " + List(came.get<std::vector<std::string>>()) +
                     " (";
  if (!missing.empty()) {
    line += "missing " + List(missing);
  }
  if (!unexpected.empty()) {
    line += std::string(missing.empty() ? "" : "; ") + "unexpected " +
            List(unexpected);
  }
  return line + ")";
}

}  // namespace

Expectation Accepted(const Observed& observed) {
  Expectation expect;
  expect.outcome = observed.outcome;
  // Builds the list in place from the observed set. With nothing observed the list is present but
  // empty, which demands that there are no contradictions; an absent list would leave them
  // unchecked.
  expect.contradictions.emplace(observed.contradictions.begin(),
                                observed.contradictions.end());
  expect.values = observed.written;
  return expect;
}

// A part the expectation leaves out is not compared and gets no entry in "parts"; an expectation
// without any part passes.
Json Compare(const Expectation& expect, const Observed& observed) {
  Json parts = Json::array();
  if (expect.outcome) {
    parts.push_back(Part("outcome", *expect.outcome == observed.outcome));
  }
  if (expect.contradictions) {
    // As a set, so that neither the order nor repeats of the expected labels matter.
    const std::set<std::string> labels(expect.contradictions->begin(),
                                       expect.contradictions->end());
    parts.push_back(Part("contradictions", labels == observed.contradictions));
  }
  if (expect.values) {
    // Checks one way only: each expected attribute must be written with an equal value, but
    // further attributes that the resolution writes do not fail the part.
    parts.push_back(
        Part("values", std::all_of(expect.values->begin(), expect.values->end(),
                                   [&](const auto& value) {
                                     const auto it =
                                         observed.written.find(value.first);
                                     return it != observed.written.end() &&
                                            it->second == value.second;
                                   })));
  }
  Json comparison = Json::object();
  // Must be worked out before `parts` is moved into the comparison below.
  comparison["passed"] =
      std::all_of(parts.begin(), parts.end(),
                  [](const Json& part) { return part["passed"].get<bool>(); });
  comparison["expected"] = ToJson(expect);
  // Accepted() gives the observation the shape of an expectation, so both sides are written by the
  // same ToJson() and share their keys.
  comparison["came"] = ToJson(Accepted(observed));
  comparison["parts"] = std::move(parts);
  return comparison;
}

std::vector<std::string> Mismatches(const Json& comparison) {
  std::vector<std::string> lines;
  for (const Json& part : comparison["parts"]) {
    if (part["passed"].get<bool>()) {
      continue;
    }
    const std::string name = part["part"].get<std::string>();
    // Pre: `comparison` comes from Compare(); the keys are read without checking that they exist.
    const Json& expected = comparison["expected"][name];
    const Json& came = comparison["came"][name];
    if (name == "outcome") {
      lines.push_back("outcome: expected " + Text(expected) + ", came " +
                      Text(came));
    } else if (name == "contradictions") {
      lines.push_back(LabelsMismatch(expected, came));
    } else {
      // One failed "values" part can give several lines, one per attribute that is missing or
      // differs; those that agree are skipped.
      for (const auto& [attribute, value] : expected.items()) {
        std::string line = "value of " + Printable(attribute) + ": expected " +
                           Text(value) + ", ";
        if (!came.contains(attribute)) {
          line += "the resolution does not write it";
        } else if (came[attribute] != value) {
          line += "came " + Text(came[attribute]);
        } else {
          continue;
        }
        lines.push_back(std::move(line));
      }
    }
  }
  return lines;
}

std::vector<Diagnostic> ExpectationWarnings(const RuleSet& rules,
                                            const JobFile& job) {
  std::set<std::string> labels;
  for (const ContradictionDecl& rule : rules.contradictions) {
    labels.insert(rule.label);
  }
  // Taken from the set, so Closest() gets each label once even if several rules share it.
  const std::vector<std::string> known(labels.begin(), labels.end());
  std::vector<Diagnostic> warnings;
  for (const DeliverSetEntry& given : job.job.deliverSets) {
    // An expectation that is silent about contradictions has no labels to look up; an empty list
    // passes through the loop below without a warning.
    if (!given.expect || !given.expect->contradictions) {
      continue;
    }
    const std::vector<std::string>& expected = *given.expect->contradictions;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (labels.contains(expected[i])) {
        continue;
      }
      std::string message = "no rule of the rule set has the label \"" +
                            expected[i] + "\", so the set can never report it";
      if (const auto near = Closest(expected[i], known)) {
        message += " (did you mean \"" + *near + "\"?)";
      }
      // Points at the single label: `i` counts from 0, so the second one is at the expectation's
      // pointer followed by /contradictions/1.
      warnings.push_back(job.source.at(
          PointerTo(PointerTo(given.expect->pointer, "contradictions"), i),
          std::move(message), Severity::kWarning));
    }
  }
  return warnings;
}

}  // namespace kelv::workbench
