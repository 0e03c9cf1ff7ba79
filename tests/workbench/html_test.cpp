/*
 * Checks escaping for HTML text and for attribute values side by side on the same inputs, and the
 * quoted hash source made from a string, against fixed expected strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "html.h"

namespace kelv::workbench {
namespace {

struct EscapeCase {
  std::string_view text;
  std::string_view asText;
  std::string_view asAttribute;
};

TEST(HtmlTest, EscapesMarkupQuotesAndControlCharacters) {
  // Only the attribute form escapes quotes, and both forms escape an ampersand again when the
  // input is already escaped. The explicit length 9 carries the view past the embedded NUL, where
  // a view of the bare literal would end after one character. Bytes of UTF-8 sequences pass
  // through unchanged.
  const EscapeCase cases[] = {
      {"plain-label", "plain-label", "plain-label"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;",
       "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\" onmouseover=\"x", "\" onmouseover=\"x",
       "&quot; onmouseover=&quot;x"},
      {"' onfocus='x", "' onfocus='x", "&#39; onfocus=&#39;x"},
      {"&amp; &lt;", "&amp;amp; &amp;lt;", "&amp;amp; &amp;lt;"},
      {"</style>", "&lt;/style&gt;", "&lt;/style&gt;"},
      {std::string_view("a\0b\x1b[31m\n", 9), "a\\x00b\\x1b[31m\\x0a",
       "a\\x00b\\x1b[31m\\x0a"},
      {"g/m\xc2\xb2 \xe2\x80\x94", "g/m\xc2\xb2 \xe2\x80\x94",
       "g/m\xc2\xb2 \xe2\x80\x94"},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(HtmlText(c.text), c.asText);
    EXPECT_EQ(HtmlAttribute(c.text), c.asAttribute);
  }
}

// The SHA-256 test vectors of FIPS 180-2, in base64.
TEST(HtmlTest, HashSourceIsTheBase64OfTheSha256) {
  EXPECT_EQ(CspHashSource(""),
            "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(CspHashSource("abc"),
            "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // At 56 bytes the padding no longer fits the first 64-byte block: 56 + 1 + 8 is 65, so a second
  // block is hashed.
  EXPECT_EQ(
      CspHashSource("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
      "'sha256-JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE='");
  // A million bytes fill exactly 15625 blocks, which leaves the padding a block of its own.
  EXPECT_EQ(CspHashSource(std::string(1000000, 'a')),
            "'sha256-zcduXJkU+5KBocfihNc+Z/GAmkiklyAOBG05zMcRLNA='");
}

}  // namespace
}  // namespace kelv::workbench
