#include <gtest/gtest.h>

#include "diagnostic.h"

namespace kelv::workbench {
namespace {

// The lint table prints findings from the JSON that `--json` prints: every
// field must survive the way there and back, or the two views differ.
TEST(DiagnosticJsonTest, GivesBackTheDiagnosticItHolds) {
  struct Case {
    const char* name;
    Diagnostic diagnostic;
  };
  const Case cases[] = {
      {"a reader's error at an element",
       {Severity::kError, "r.json", 12, 0, "/attributes/7/range",
        "inverted range", ""}},
      {"text that is no JSON",
       {Severity::kError, "r.json", 3, 17, "", "x", ""}},
      {"a lint finding",
       {Severity::kWarning, "r.json", 28, 0, "/contradictions/2", "duplicates",
        "duplicate"}},
      {"the whole file, line unknown",
       {Severity::kError, "r.json", 0, 0, "", "cannot open", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Diagnostic back = DiagnosticFromJson(DiagnosticJson(c.diagnostic));
    EXPECT_EQ(back, c.diagnostic);
    for (const Case& other : cases) {
      if (&other != &c) {
        EXPECT_NE(back, other.diagnostic) << other.name;
      }
    }
  }
}

// Text from a file reaches a terminal only as characters that print.
TEST(PrintableTest, WritesControlsAndBrokenUtf8AsBytes) {
  const struct {
    const char* text;
    const char* printed;
  } cases[] = {
      {"plain \xc3\xa9 \xe2\x82\xac \xf0\x9f\x96\xa8", nullptr},
      {"line\nforged\x1b[2J\x7f", "line\\x0aforged\\x1b[2J\\x7f"},
      {"C1 \xc2\x9b"
       "2J and \xc2\xa0",
       "C1 \\xc2\\x9b2J and \xc2\xa0"},
      {"cut \xc3", "cut \\xc3"},
      {"lone \xa9 byte", "lone \\xa9 byte"},
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"beyond \xf4\x90\x80\x80", "beyond \\xf4\\x90\\x80\\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Printable(c.text), c.printed ? c.printed : c.text);
  }
}

}  // namespace
}  // namespace kelv::workbench
