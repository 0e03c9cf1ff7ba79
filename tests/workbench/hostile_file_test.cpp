// Files that cannot hurt the workbench: whatever their shape and size, the
// reader says what is wrong at its place, in messages of a readable length.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "excerpt.h"
#include "json_source.h"
#include "reader.h"

namespace kelv::workbench {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::string Nested(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(JsonSourceLimitsTest, NestingStopsAtItsPlaceAboveAHundredLevels) {
  JsonSource::SyntaxError error;
  EXPECT_TRUE(JsonSource::Parse(Nested(100), error).has_value());
  ASSERT_FALSE(
      JsonSource::Parse(std::string("\n").append(Nested(100000)), error)
          .has_value());
  EXPECT_EQ(error.line, 2);
  EXPECT_EQ(error.column, 101);
  std::string pointer;
  // The 101st array is element 0 of the 100th, and so on outwards, which makes 100 steps from the
  // root.
  for (int i = 0; i < 100; ++i) {
    pointer += "/0";
  }
  EXPECT_EQ(error.pointer, pointer);
  EXPECT_THAT(error.message, HasSubstr("nest more than 100 deep"));
}

// Each text stops the parse inside an element, which the error names.
TEST(JsonSourceLimitsTest, AnErrorNamesTheInnermostElementEntered) {
  struct Case {
    const char* name;
    std::string text;
    int line;
    const char* pointer;
    const char* message;
  };
  const Case cases[] = {
      {"number overflow in an array", "{\"r\": [1,\n 1e400]}", 2, "/r/1",
       "1e400 is out of range: integers run from -2147483648 to 2147483647"},
      {"number overflow in a member", "{\"a\": {\"w\": -1e999}}", 1, "/a/w",
       "-1e999 is out of range"},
      {"ill-formed UTF-8 in a value", "{\"s\": [{\"staple\": \"O\xff\"}]}", 1,
       "/s/0/staple", "ill-formed UTF-8 byte"},
      {"ill-formed UTF-8 in a key", "{\"s\": {\"ok\": 1, \"b\xc3\"}}", 1, "/s",
       "ill-formed UTF-8 byte"},
      {"lone surrogate", "[\"a\", \"\\udc00\"]", 1, "/1", "surrogate"},
      {"missing comma", "{\"a\": [1\n 2]}", 2, "/a/1", "unexpected number"},
      {"text after the document", "{} x", 1, "", "expected end of input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonSource::SyntaxError error;
    EXPECT_FALSE(JsonSource::Parse(c.text, error).has_value());
    EXPECT_EQ(error.line, c.line);
    EXPECT_GT(error.column, 0);
    EXPECT_EQ(error.pointer, c.pointer);
    EXPECT_THAT(error.message, HasSubstr(c.message));
  }
}

TEST(JsonSourceLimitsTest, WhatTheParserLastReadIsCut) {
  // The bad byte follows a megabyte of text inside the same string, so a message quoting all that
  // was read would be as long.
  const std::string value(1 << 20, 'x');
  JsonSource::SyntaxError error;
  EXPECT_FALSE(JsonSource::Parse("[\"" + value + "\xff\"]", error).has_value());
  EXPECT_THAT(error.message, HasSubstr("bytes)"));
  EXPECT_LT(error.message.size(), 300U);
}

// A key given twice: the document and every line are the later value's, at
// the place of the first key, and each repeat is noted once, in input order.
TEST(JsonSourceLimitsTest, ARepeatedKeyKeepsTheLaterValueAndItsLines) {
  JsonSource::SyntaxError error;
  const std::optional<JsonSource> source = JsonSource::Parse(
      "{\"a\": {\"b\": 1},\n"
      " \"c\": [{\"d\": 1, \"d\": 2}],\n"
      " \"a\": {\"b\":\n"
      "   \"x\"},\n"
      " \"a\": {\"b\": 3,\n"
      "   \"e\": 4}}",
      error);
  ASSERT_TRUE(source.has_value()) << error.message;
  EXPECT_EQ(source->root().dump(), R"({"a":{"b":3,"e":4},"c":[{"d":2}]})");
  EXPECT_EQ(source->lineOf("/a"), 5);
  EXPECT_EQ(source->lineOf("/a/b"), 5);
  EXPECT_EQ(source->lineOf("/a/e"), 6);
  // Two repeats of "a" and one of "d". The "b" keys do not count, as each stands in a different
  // object.
  ASSERT_EQ(source->repeatedKeyCount(), 3U);
  EXPECT_EQ(source->repeatedKey(0).pointer, "/c/0/d");
  EXPECT_EQ(source->repeatedKey(0).line, 2);
  EXPECT_EQ(source->repeatedKey(1).pointer, "/a");
  EXPECT_EQ(source->repeatedKey(1).line, 3);
  EXPECT_EQ(source->repeatedKey(2).line, 5);
  // True for a value that holds a repeat at any depth, so "/c" answers for the object inside its
  // array. The kept "a" has no repeat within it; its own repetition belongs to the root.
  EXPECT_TRUE(source->repeatsKeys(""));
  EXPECT_TRUE(source->repeatsKeys("/c"));
  EXPECT_TRUE(source->repeatsKeys("/c/0"));
  EXPECT_FALSE(source->repeatsKeys("/c/0/d"));
  EXPECT_FALSE(source->repeatsKeys("/a"));
  EXPECT_FALSE(source->repeatsKeys("/nowhere"));
}

TEST(JsonSourceLimitsTest, AnObjectOfManyKeysIsLookedUpByKey) {
  std::string text = "{";
  for (int i = 0; i < 5000; ++i) {
    // The line break comes before each key but the first, so key number i stands on line i + 1.
    text += (i == 0 ? "" : ",\n") + std::string("\"k") + std::to_string(i) +
            "\": " + std::to_string(i);
  }
  text += "}";
  JsonSource::SyntaxError error;
  const std::optional<JsonSource> source = JsonSource::Parse(text, error);
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(source->root().size(), 5000U);
  EXPECT_EQ(source->root().begin().key(), "k0");  // input order kept
  EXPECT_EQ(source->lineOf("/k0"), 1);
  EXPECT_EQ(source->lineOf("/k4999"), 5000);
  EXPECT_EQ(source->lineOf("/k2500"), 2501);
}

TEST(ExcerptTest, LongTextsAreCutWithTheirSize) {
  EXPECT_EQ(Quoted("staple"), "\"staple\"");
  // One hundred bytes is the longest text left whole; beyond that, 60 bytes are kept and the full
  // size is added.
  const std::string exact(100, 'a');
  EXPECT_EQ(Excerpt(exact), exact);
  const std::string longer(1 << 20, 'a');
  EXPECT_EQ(Quoted(longer),
            std::string("\"").append(60, 'a').append("...\" (1048576 bytes)"));
  // A cut never splits a character: "é" is two bytes.
  std::string accents = "a";
  // The leading "a" puts each "é" on an odd offset, so byte 60 would be the second half of one and
  // the cut moves back to 59. The total of 101 bytes is just over the limit.
  for (int i = 0; i < 50; ++i) {
    accents += "\xc3\xa9";
  }
  EXPECT_EQ(Excerpt(accents), accents.substr(0, 59) + "... (101 bytes)");
  // Each step of a pointer is cut by itself, so the steps around a long one stay readable. A cut
  // step is 79 bytes long, short enough to pass through a second time unchanged.
  EXPECT_EQ(ReadablePointer("/settings/" + longer + "/0"),
            "/settings/" + std::string(60, 'a') + "... (1048576 bytes)/0");
  // What is cut once is cut no further.
  EXPECT_EQ(ReadablePointer(ReadablePointer("/" + longer)),
            ReadablePointer("/" + longer));
}

TEST(ReaderLimitsTest, ALongNameIsQuotedInPartWithoutASuggestion) {
  // Six bytes and 1048576 more give the 1048582 that the pointer and the message both report.
  const std::string name = "staple" + std::string(1 << 20, 'x');
  const JobFile file = ReadJob(R"({"deliver_sets": [{"name": "a",
      "settings": {")" + name + R"(": "ONE"}}]})",
                               "f.json");
  ASSERT_EQ(file.diagnostics.size(), 1U);
  const Diagnostic& d = file.diagnostics[0];
  EXPECT_EQ(d.line, 2);
  EXPECT_THAT(d.pointer, StartsWith("/deliver_sets/0/settings/staplexxx"));
  EXPECT_THAT(d.pointer, EndsWith("... (1048582 bytes)"));
  EXPECT_THAT(d.message, HasSubstr("(1048582 bytes)"));
  EXPECT_THAT(d.message, Not(HasSubstr("did you mean")));
  EXPECT_LT(Format(d).size(), 400U);
}

TEST(ReaderLimitsTest, AHundredErrorsAreShownAndTheRestCounted) {
  std::string sets;
  for (int i = 0; i < 250; ++i) {
    // One unknown setting per set gives 250 errors, one for each index, so the hundredth one shown
    // must point into set 99.
    sets += (i == 0 ? "" : ",\n") + std::string(R"({"name": "s)") +
            std::to_string(i) + R"(", "settings": {"colour": "RED"}})";
  }
  const JobFile file = ReadJob(R"({"deliver_sets": [)" + sets + "]}", "f.json");
  // One hundred errors and a closing line that counts the other 150.
  ASSERT_EQ(file.diagnostics.size(), 101U);
  EXPECT_FALSE(file.ok());
  EXPECT_EQ(file.diagnostics[99].pointer, "/deliver_sets/99/settings/colour");
  EXPECT_EQ(file.diagnostics[100].message,
            "150 more errors in this file are not shown");
  EXPECT_TRUE(file.job.deliverSets.empty());  // every set had an error
}

TEST(ReaderLimitsTest, ManyRepeatedKeysAreCountedToo) {
  std::string members;
  for (int i = 0; i < 1000; ++i) {
    // With 1000 names the first is no repeat, which leaves 999 errors: 100 shown and 899 counted.
    members += R"("name": "a", )";
  }
  const JobFile file = ReadJob(
      R"({"deliver_sets": [{)" + members + R"("settings": {}}]})", "f.json");
  ASSERT_EQ(file.diagnostics.size(), 101U);
  EXPECT_THAT(file.diagnostics[0].message, HasSubstr("appears twice"));
  EXPECT_EQ(file.diagnostics[100].message,
            "899 more errors in this file are not shown");
}

TEST(ReadTextFileTest, SaysWhyAFileCannotBeRead) {
  std::string error;
  EXPECT_FALSE(ReadTextFile("/nowhere/rules.json", error).has_value());
  EXPECT_EQ(error, "cannot open the file: No such file or directory");
  // A directory can be opened for reading but not read, which reaches the second failure and its
  // different wording.
  EXPECT_FALSE(ReadTextFile("/", error).has_value());
  EXPECT_EQ(error, "cannot read the file: Is a directory");
  const std::string empty = ::testing::TempDir() + "empty.json";
  std::FILE* file = std::fopen(empty.c_str(), "w");
  // Stops here if the file could not be created, since fclose must not be given a null pointer.
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // An empty file is a successful read of no bytes, distinct from the missing value that marks a
  // failure.
  EXPECT_EQ(ReadTextFile(empty, error), std::optional<std::string>(""));
  ::unlink(empty.c_str());
}

}  // namespace
}  // namespace kelv::workbench
