/*
 * Tests writing expectations into the text of a job file while leaving the rest of the text as it
 * was. The edit takes the text and a map from deliver set index to the JSON to write, and gives
 * back the new text, or nothing when the index leads to no usable set. Whole texts are compared
 * for short expectations. A long one is checked for line width and layout and then read back
 * through the job reader.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "job_edit.h"
#include "reader.h"

namespace kelv::workbench {
namespace {

// The expected texts list these members in this order, outcome first, so the order must survive
// writing; sorted by name, contradictions would come first.
const Json kClean =
    Json::parse(R"({"outcome": "clean", "contradictions": [], "values": {}})");

struct EditCase {
  const char* name;
  std::string before;
  std::string after;  // with kClean as the expectation of deliver set 0
};

TEST(WithExpectationsTest, WritesTheMemberInPlaceInTheSetsOwnLayout) {
  const EditCase cases[] = {
      {"a member a line: added last, at the members' indent",
       "{\"deliver_sets\": [\n  {\"name\": \"a\",\n   \"settings\": {}}\n]}\n",
       "{\"deliver_sets\": [\n  {\"name\": \"a\",\n   \"settings\": {},\n"
       "   \"expect\": {\"outcome\": \"clean\", \"contradictions\": [], "
       "\"values\": {}}}\n]}\n"},
      {"all on one line: added on it",
       R"({"deliver_sets": [{"name": "a", "settings": {}}]})",
       R"({"deliver_sets": [{"name": "a", "settings": {}, "expect": )"
       R"({"outcome": "clean", "contradictions": [], "values": {}}}]})"},
      {"an expectation before other members: replaced where it stands",
       R"({"deliver_sets": [{"name": "a", "expect": {"outcome": "left"},)"
       R"( "settings": {}}]})",
       R"({"deliver_sets": [{"name": "a", "expect": {"outcome": "clean", )"
       R"("contradictions": [], "values": {}}, "settings": {}}]})"},
      {"a key spelt with an escape is the same key",
       R"({"deliver_sets": [{"name": "a", "settings": {}, "\u0065xpect": 1}]})",
       R"({"deliver_sets": [{"name": "a", "settings": {}, "\u0065xpect": )"
       R"({"outcome": "clean", "contradictions": [], "values": {}}}]})"},
      {"text with brackets and quotes in strings does not mislead",
       R"({"deliver_sets": [{"name": "a}\"]", "settings": {}}]})",
       R"({"deliver_sets": [{"name": "a}\"]", "settings": {}, "expect": )"
       R"({"outcome": "clean", "contradictions": [], "values": {}}}]})"},
      {"windows line ends are kept",
       "{\"deliver_sets\": [\r\n  {\"name\": \"a\",\r\n   \"settings\": "
       "{}}\r\n]}\r\n",
       "{\"deliver_sets\": [\r\n  {\"name\": \"a\",\r\n   \"settings\": {},\r\n"
       "   \"expect\": {\"outcome\": \"clean\", \"contradictions\": [], "
       "\"values\": {}}}\r\n]}\r\n"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The result is an optional, and an empty one equals no string, so a refused edit fails here
    // too.
    EXPECT_EQ(WithExpectations(c.before, {{0, kClean}}), c.after);
  }
}

TEST(WithExpectationsTest, WrapsWhatDoesNotFitIn100Columns) {
  Json expect = Json::object();
  expect["outcome"] = "resolved";
  Json labels = Json::array();
  // Twelve quoted labels with their separators take 216 columns, so the list cannot stay on one
  // line.
  for (int i = 0; i < 12; ++i) {
    labels.push_back("label-number-" + std::to_string(i));
  }
  expect["contradictions"] = labels;
  const std::string text =
      "{\"deliver_sets\": [\n  {\"name\": \"a\",\n   \"settings\": {}},\n"
      "  {\"name\": \"b\",\n   \"settings\": {}}\n]}\n";
  // Index 1 picks the second set, which shows that an edit further down leaves the text before it
  // alone.
  const std::optional<std::string> edited =
      WithExpectations(text, {{1, expect}});
  ASSERT_TRUE(edited.has_value());
  EXPECT_EQ(edited->substr(0, 48), text.substr(0, 48));  // set a untouched
  std::size_t start = 0;
  while (start < edited->size()) {
    // Relies on the text ending in a newline, so that each line has an end to measure to. The
    // newline itself does not count towards the 100 columns.
    const std::size_t end = edited->find('\n', start);
    EXPECT_LE(end - start, 100U) << edited->substr(start, end - start);
    start = end + 1;
  }
  // Each level is indented by two more than the one around it: the member at 3 columns, its own
  // members at 5 and the labels at 7.
  EXPECT_NE(
      edited->find("   \"expect\": {\n     \"outcome\": \"resolved\",\n"
                   "     \"contradictions\": [\n       \"label-number-0\""),
      std::string::npos)
      << *edited;
  // Reading the result back shows that the wrapped text is still a valid job and that the
  // expectation landed in the second set with its labels in order.
  const JobFile read = ReadJob(*edited, "f.json");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.job.deliverSets[1].expect->contradictions,
            labels.get<std::vector<std::string>>());
}

TEST(WithExpectationsTest, RefusesTextThatHasNoSuchDeliverSet) {
  for (const char* text :
       {R"([])", R"({"sets": []})", R"({"deliver_sets": {}})",
        R"({"deliver_sets": [{}]})", R"({"deliver_sets": [1]})",
        R"({"deliver_sets": [{"name": "a", "settings": {}}]})"}) {
    SCOPED_TRACE(text);
    // Only the last text has a name, and its one set is valid, so it is asked for index 1, just
    // past the end. The others are asked for index 0 and fail by their shape: no object at the
    // root, no deliver_sets, no array, an empty set, or a number in place of a set.
    const std::size_t index =
        std::string(text).find("name") != std::string::npos ? 1 : 0;
    EXPECT_EQ(WithExpectations(text, {{index, kClean}}), std::nullopt);
  }
}

}  // namespace
}  // namespace kelv::workbench
