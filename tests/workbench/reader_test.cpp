/*
 * Checks ReadRuleSet(), ReadJob() and the JsonSource beneath them, which turn JSON text into a
 * model plus a list of diagnostics. The error tests are tables of small documents, and
 * ExpectOneError() compares the single diagnostic with the expected JSON pointer and a part of its
 * message. Rules() and Job() supply the surrounding document, so a case spells out little more
 * than its mistake, and the pointers in the tables depend on the layout those helpers produce. The
 * last test covers the mapping from pointers to lines that diagnostics need to show a place in the
 * text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_source.h"
#include "reader.h"

namespace kelv::workbench {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A rule set with `entries` as its attributes and `rules` as its
// contradictions, beside two good declarations that rules may test.
std::string Rules(const std::string& entries, const std::string& rules) {
  // The two good declarations take indexes 0 and 1, so the first one from `entries` is at
  // /attributes/2. The comma is added only when there are entries, as a trailing one would be a
  // syntax error. Both arguments are pasted in as they are, so they must be valid JSON lists
  // without brackets.
  return R"({"attributes": [
    {"name": "staple", "symbols": ["NONE", "ONE", "TWO"]},
    {"name": "media_weight", "range": [52, 450]})" +
         (entries.empty() ? "" : ",\n    " + entries) +
         "],\n  \"contradictions\": [" + rules + "]}";
}

// An empty argument gives an empty array, which the "no deliver sets" case uses.
std::string Job(const std::string& sets) {
  return R"({"deliver_sets": [)" + sets + "]}";
}

// One document and the diagnostic expected for it. The pointer must match in full, while the
// message need only contain the given text, so wording around it can change without touching the
// tables.
struct ErrorCase {
  const char* name;
  std::string text;
  const char* pointer;
  const char* message;
};

std::string Lines(const std::vector<Diagnostic>& diagnostics) {
  std::string text;
  for (const Diagnostic& d : diagnostics) {
    text += Format(d) + "\n";
  }
  return text;
}

// A fatal failure returns from this helper only, so the caller's loop goes on to its next case.
// The size is asserted first because the checks after it read element 0. Printing all the
// diagnostics shows which extra ones appeared.
void ExpectOneError(const std::vector<Diagnostic>& diagnostics, bool ok,
                    const ErrorCase& c) {
  ASSERT_EQ(diagnostics.size(), 1U) << Lines(diagnostics);
  EXPECT_FALSE(ok);
  EXPECT_EQ(diagnostics[0].severity, Severity::kError);
  EXPECT_EQ(diagnostics[0].file, "f.json");
  EXPECT_EQ(diagnostics[0].pointer, c.pointer);
  EXPECT_THAT(diagnostics[0].message, HasSubstr(c.message));
  // Even an error about the whole document, whose pointer is empty, must come with a line.
  EXPECT_GT(diagnostics[0].line, 0);
}

TEST(ReadRuleSetTest, ReadsEveryPartOfTheFormat) {
  const RuleSetFile file = ReadRuleSet(R"({
    "name": "Line",
    "attributes": [
      {"name": "output_location", "symbols": ["STACKER_1_TRAY1", "STACKER_2_TRAY1"],
       "disabled": ["STACKER_2_TRAY1"]},
      {"name": "media_weight", "range": [52, 450]}
    ],
    "contradictions": [
      {"label": "a", "type": 2, "description": "text",
       "predicates": [{"attribute": "output_location", "symbols": ["STACKER_1_TRAY1"]},
                      {"attribute": "media_weight", "ranges": [[301, 350], [400, 450]]}]},
      {"label": "b", "predicates": [{"attribute": "media_weight", "ranges": [[60, 60]]}]}
    ]})",
                                       "f.json");
  ASSERT_TRUE(file.ok()) << Lines(file.diagnostics);
  const RuleSet& rules = file.rules;
  EXPECT_EQ(rules.name, "Line");
  ASSERT_EQ(rules.attributes.size(), 2U);
  EXPECT_EQ(rules.attributes[0].kind, Kind::kSymbolic);
  EXPECT_THAT(rules.attributes[0].disabled, ElementsAre("STACKER_2_TRAY1"));
  EXPECT_EQ(rules.attributes[0].pointer, "/attributes/0");
  EXPECT_EQ(rules.attributes[1].kind, Kind::kNumeric);
  // The extra parentheses are needed because the preprocessor would take the comma inside the
  // braces for one between macro arguments.
  EXPECT_EQ(rules.attributes[1].range, (Interval{52, 450}));
  ASSERT_EQ(rules.contradictions.size(), 2U);
  const ContradictionDecl& a = rules.contradictions[0];
  EXPECT_EQ(a.type, 2);
  EXPECT_EQ(a.description, "text");
  ASSERT_EQ(a.predicates.size(), 2U);
  EXPECT_THAT(a.predicates[1].ranges,
              ElementsAre(Interval{301, 350}, Interval{400, 450}));
  // Pointers count from 0 at each level, so this is the second predicate of the first
  // contradiction.
  EXPECT_EQ(a.predicates[1].pointer, "/contradictions/0/predicates/1");
  // Its range [60, 60] has equal bounds and holds the single value 60. That is accepted; only a
  // lower bound above the upper one counts as inverted.
  const ContradictionDecl& b = rules.contradictions[1];
  EXPECT_EQ(b.type, 0);  // the defaults
  EXPECT_EQ(b.description, "");
}

TEST(ReadRuleSetTest, ReportsEachMistakeAtItsPlaceAndKeepsNothingOfIt) {
  // A valid predicate for the cases whose mistake is in the label or type, so that the missing or
  // empty predicates do not add a diagnostic of their own.
  const std::string kOne = R"({"attribute": "staple", "symbols": ["ONE"]})";
  // A pointer names the innermost element at fault, such as one bound of a range or one symbol of
  // a list. A missing key has no element, so its error is placed at the object that lacks it: the
  // root, with an empty pointer, or /attributes/2. Whether an attribute is symbolic or numeric
  // follows from its name, not from the key used in the file, so a well-formed range under fold is
  // still an error.
  const ErrorCase cases[] = {
      {"unknown top-level key", R"({"attributes": [], "contradictions": [],
          "atributes": []})",
       "/atributes", "did you mean \"attributes\""},
      {"missing contradictions", R"({"attributes": []})", "",
       "missing key \"contradictions\""},
      {"unknown attribute",
       Rules(R"({"name": "colour", "symbols": ["RED"]})", ""),
       "/attributes/2/name", "unknown attribute \"colour\""},
      {"media size", Rules(R"({"name": "media_size", "range": [1, 2]})", ""),
       "/attributes/2/name", "media_width and media_height"},
      {"upper-case name",
       Rules(R"({"name": "Plexity", "symbols": ["SIMPLEX"]})", ""),
       "/attributes/2/name", "lower case"},
      {"range for a symbolic attribute",
       Rules(R"({"name": "fold", "range": [0, 1]})", ""), "/attributes/2/range",
       "fold is symbolic"},
      {"symbols for a numeric attribute",
       Rules(R"({"name": "media_width", "symbols": ["A4"]})", ""),
       "/attributes/2/symbols", "media_width is numeric"},
      {"inverted range",
       Rules(R"({"name": "media_width", "range": [450, 52]})", ""),
       "/attributes/2/range", "inverted range [450, 52]"},
      {"range of one bound",
       Rules(R"({"name": "media_width", "range": [4]})", ""),
       "/attributes/2/range", "[lower, upper]"},
      {"bound out of range",
       Rules(R"({"name": "media_width", "range": [1, 3000000000]})", ""),
       "/attributes/2/range/1", "out of range"},
      {"fractional bound",
       Rules(R"({"name": "media_width", "range": [1.5, 30]})", ""),
       "/attributes/2/range/0", "expected an integer"},
      {"lower-case symbol",
       Rules(R"({"name": "feed_direction", "symbols": ["lef"]})", ""),
       "/attributes/2/symbols/0", "differs in case from the symbol \"LEF\""},
      {"no symbol of the table",
       Rules(R"({"name": "punch", "symbols": ["THREEE"]})", ""),
       "/attributes/2/symbols/0", "no symbol of the symbol table"},
      {"symbol of another attribute",
       Rules(R"({"name": "sheet_order", "symbols": ["MIXED"]})", ""),
       "/attributes/2/symbols/0", "not a value of sheet_order"},
      {"no tray",
       Rules(R"({"name": "output_location", "symbols": ["NONE"]})", ""),
       "/attributes/2/symbols/0", "takes tray identifiers"},
      {"boolean as JSON", Rules(R"({"name": "mirror", "symbols": [true]})", ""),
       "/attributes/2/symbols/0", R"("TRUE" or "FALSE")"},
      {"symbol listed twice",
       Rules(R"({"name": "fold", "symbols": ["NONE", "NONE"]})", ""),
       "/attributes/2/symbols/1", "listed twice"},
      {"no symbols", Rules(R"({"name": "fold", "symbols": []})", ""),
       "/attributes/2/symbols", "empty"},
      {"both kinds",
       Rules(R"({"name": "fold", "symbols": ["NONE"], "range": [0, 1]})", ""),
       "/attributes/2", "not both"},
      {"neither kind", Rules(R"({"name": "fold"})", ""), "/attributes/2",
       "neither"},
      {"disabled symbol not declared",
       Rules(R"({"name": "fold", "symbols": ["NONE"], "disabled": ["Z_FOLD"]})",
             ""),
       "/attributes/2/disabled/0", "not one of the attribute's"},
      {"disabled beside a range",
       Rules(R"({"name": "media_width", "range": [1, 2], "disabled": []})", ""),
       "/attributes/2/disabled", "only beside \"symbols\""},
      {"declared twice",
       Rules(R"({"name": "staple", "symbols": ["NONE"]})", ""),
       "/attributes/2/name", "declared twice (first at /attributes/0)"},
      {"key twice",
       Rules(R"({"name": "fold", "name": "punch", "symbols": ["NONE"]})", ""),
       "/attributes/2/name", "appears twice"},
      {"no predicates", Rules("", R"({"label": "x", "predicates": []})"),
       "/contradictions/0/predicates", "never holds"},
      {"empty label",
       Rules("", R"({"label": "", "predicates": [)" + kOne + "]}"),
       "/contradictions/0/label", "must not be empty"},
      {"type 3",
       Rules("", R"({"label": "x", "type": 3, "predicates": [)" + kOne + "]}"),
       "/contradictions/0/type", "0, 1 or 2"},
      {"undeclared attribute",
       Rules(
           "",
           R"({"label": "x", "predicates": [{"attribute": "fold", "symbols": ["NONE"]}]})"),
       "/contradictions/0/predicates/0/attribute", "not declared"},
      {"ranges on a symbolic attribute",
       Rules(
           "",
           R"({"label": "x", "predicates": [{"attribute": "staple", "ranges": [[1, 2]]}]})"),
       "/contradictions/0/predicates/0/ranges", "staple is symbolic"},
      {"symbols on a numeric attribute",
       Rules(
           "",
           R"({"label": "x", "predicates": [{"attribute": "media_weight", "symbols": ["ONE"]}]})"),
       "/contradictions/0/predicates/0/symbols", "media_weight is numeric"},
      {"no ranges",
       Rules(
           "",
           R"({"label": "x", "predicates": [{"attribute": "media_weight", "ranges": []}]})"),
       "/contradictions/0/predicates/0/ranges", "empty"},
      {"inverted predicate range",
       Rules(
           "",
           R"({"label": "x", "predicates": [{"attribute": "media_weight", "ranges": [[9, 1]]}]})"),
       "/contradictions/0/predicates/0/ranges/0", "inverted"},
      {"not a value in a predicate",
       Rules(
           "",
           R"({"label": "x", "predicates": [{"attribute": "staple", "symbols": ["THREE"]}]})"),
       "/contradictions/0/predicates/0/symbols/0", "not a value of staple"},
  };
  // The model may hold fewer than the two good attributes, because the first two cases declare
  // none at all.
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RuleSetFile file = ReadRuleSet(c.text, "f.json");
    ExpectOneError(file.diagnostics, file.ok(), c);
    // The good declarations stay; the wrong entry is not in the model.
    EXPECT_LE(file.rules.attributes.size(), 2U);
    // In the cases about rules, this shows that one bad predicate, label or type drops the whole
    // contradiction instead of leaving it with fewer predicates, which would make it hold more
    // often.
    EXPECT_TRUE(file.rules.contradictions.empty());
  }
}

// Reading goes on after an error, also from one section into the next. The pointers count
// positions in the file, not in the model: colour is at /attributes/3 although fold before it was
// rejected.
TEST(ReadRuleSetTest, ReportsEveryErrorOfAFileInFileOrder) {
  const RuleSetFile file =
      ReadRuleSet(Rules(
                      R"({"name": "fold", "range": [0, 1]},
    {"name": "colour", "symbols": ["RED"]})",
                      R"({"label": "x", "predicates": []})"),
                  "f.json");
  ASSERT_EQ(file.diagnostics.size(), 3U);
  EXPECT_EQ(file.diagnostics[0].pointer, "/attributes/2/range");
  EXPECT_EQ(file.diagnostics[1].pointer, "/attributes/3/name");
  EXPECT_EQ(file.diagnostics[2].pointer, "/contradictions/0/predicates");
  EXPECT_LT(file.diagnostics[0].line, file.diagnostics[1].line);
  EXPECT_LT(file.diagnostics[1].line, file.diagnostics[2].line);
}

// The bad declaration of fold is left out of the model, so a plain lookup would call the attribute
// "not declared" here. The reader must tell a rejected declaration from an absent one and report
// just the cause. The contradiction is still dropped, since its predicate has no valid declaration
// to rest on.
TEST(ReadRuleSetTest, APredicateOnAWrongDeclarationAddsNoSecondError) {
  const RuleSetFile file = ReadRuleSet(
      Rules(
          R"({"name": "fold", "range": [0, 1]})",
          R"({"label": "x", "predicates": [{"attribute": "fold", "symbols": ["NONE"]}]})"),
      "f.json");
  ASSERT_EQ(file.diagnostics.size(), 1U);
  EXPECT_EQ(file.diagnostics[0].pointer, "/attributes/2/range");
  EXPECT_TRUE(file.rules.contradictions.empty());
}

TEST(ReadRuleSetTest, SyntaxErrorsNameLineAndColumn) {
  const RuleSetFile file = ReadRuleSet(
      "{\n  \"attributes\": [\n    {\"name\": \"staple\",,}\n", "f.json");
  ASSERT_EQ(file.diagnostics.size(), 1U);
  EXPECT_EQ(file.diagnostics[0].line, 3);
  EXPECT_EQ(file.diagnostics[0].column, 23);
  EXPECT_THAT(file.diagnostics[0].message, HasSubstr("invalid JSON: syntax"));
  // Without a parsed document there is nothing to look up, so callers have to check the optional
  // before using it.
  EXPECT_FALSE(file.source.json.has_value());
}

// The second set has neither a note nor a queried list and still reads without errors, so both
// keys are optional.
TEST(ReadJobTest, ReadsSettingsQueriedAndNotes) {
  const JobFile file = ReadJob(Job(R"(
    {"name": "a", "note": "n", "settings": {"staple": "ONE", "media_weight": 80,
      "output_location": "STAPLER_1_TRAY", "mirror": "TRUE"},
     "queried": ["output_location", "feed_direction"]},
    {"name": "b", "settings": {}})"),
                               "f.json");
  ASSERT_TRUE(file.ok()) << Lines(file.diagnostics);
  ASSERT_EQ(file.job.deliverSets.size(), 2U);
  const DeliverSetEntry& a = file.job.deliverSets[0];
  EXPECT_EQ(a.note, "n");
  // Value keeps text and numbers apart: a symbolic setting holds a string and a numeric one an
  // integer.
  EXPECT_EQ(a.settings.at("staple"), Value(std::string("ONE")));
  EXPECT_EQ(a.settings.at("media_weight"), Value(80));
  // The file lists output_location first, but the names come back in alphabetical order, so the
  // order in the file is not kept.
  EXPECT_THAT(a.queried, ElementsAre("feed_direction", "output_location"));
  // Empty settings are valid, whereas leaving the key out is an error in the test below.
  EXPECT_TRUE(file.job.deliverSets[1].settings.empty());
}

TEST(ReadJobTest, ReportsEachMistakeAtItsPlace) {
  // Settings are an object, so their pointers end in the attribute's name, while deliver sets and
  // queried names are addressed by index. Values are not converted: the text "80" is refused for a
  // number, 80.5 is not rounded, and 1 is refused for a symbol. For a name used twice the error is
  // at the second use.
  const ErrorCase cases[] = {
      {"no deliver sets", Job(""), "/deliver_sets", "empty"},
      {"name twice",
       Job(R"({"name": "a", "settings": {}}, {"name": "a", "settings": {}})"),
       "/deliver_sets/1/name", "used twice"},
      {"missing settings", Job(R"({"name": "a"})"), "/deliver_sets/0",
       "missing key \"settings\""},
      {"unknown attribute",
       Job(R"({"name": "a", "settings": {"colour": "RED"}})"),
       "/deliver_sets/0/settings/colour", "unknown attribute"},
      {"text for a number",
       Job(R"({"name": "a", "settings": {"media_weight": "80"}})"),
       "/deliver_sets/0/settings/media_weight", "expected an integer"},
      {"fraction", Job(R"({"name": "a", "settings": {"media_weight": 80.5}})"),
       "/deliver_sets/0/settings/media_weight", "80.5"},
      {"number for a symbol",
       Job(R"({"name": "a", "settings": {"staple": 1}})"),
       "/deliver_sets/0/settings/staple", "expected a symbol of staple"},
      {"lower-case symbol",
       Job(R"({"name": "a", "settings": {"feed_direction": "sef"}})"),
       "/deliver_sets/0/settings/feed_direction", "differs in case"},
      {"unknown tray",
       Job(R"({"name": "a", "settings": {"output_location": "STACKER_9_TRAY1"}})"),
       "/deliver_sets/0/settings/output_location", "no symbol"},
      {"queried twice",
       Job(R"({"name": "a", "settings": {}, "queried": ["staple", "staple"]})"),
       "/deliver_sets/0/queried/1", "listed twice"},
      {"queried unknown",
       Job(R"({"name": "a", "settings": {}, "queried": ["stapel"]})"),
       "/deliver_sets/0/queried/0", "did you mean \"staple\""},
      {"unknown key", Job(R"({"name": "a", "settings": {}, "comment": "x"})"),
       "/deliver_sets/0/comment", "unknown key"},
  };
  // Only the diagnostics are compared here; what remains in the job after an error is not checked.
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const JobFile file = ReadJob(c.text, "f.json");
    ExpectOneError(file.diagnostics, file.ok(), c);
  }
}

TEST(JsonSourceTest, KnowsTheLineOfEveryElement) {
  JsonSource::SyntaxError error;
  const std::optional<JsonSource> source = JsonSource::Parse(
      "{\"a\": [\n  1,\n  {\"b/c\": 2,\n   \"d~\": [3,\n 4]}],\n"
      " \"e\": 5\n}",
      error);
  // Must be fatal, since the checks below dereference the optional.
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(source->lineOf(""), 1);
  EXPECT_EQ(source->lineOf("/a"), 1);
  EXPECT_EQ(source->lineOf("/a/0"), 2);
  EXPECT_EQ(source->lineOf("/a/1"), 3);
  // In a JSON pointer a slash inside a key is written ~1 and a tilde ~0, so these two lookups name
  // the keys "b/c" and "d~".
  EXPECT_EQ(source->lineOf("/a/1/b~1c"), 3);
  EXPECT_EQ(source->lineOf("/a/1/d~0"), 4);
  // An element has its own line, not that of its array, which starts one line earlier.
  EXPECT_EQ(source->lineOf("/a/1/d~0/1"), 5);
  EXPECT_EQ(source->lineOf("/e"), 6);
  EXPECT_EQ(source->lineOf("/a/1/missing"), 3);  // its object's line
}

}  // namespace
}  // namespace kelv::workbench
