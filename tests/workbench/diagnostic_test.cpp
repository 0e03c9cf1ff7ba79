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

}  // namespace
}  // namespace kelv::workbench
