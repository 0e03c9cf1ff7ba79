/*
 * Builds a JUnit XML string from a test result, with one pass over the deliver sets to count
 * failures and a second to write the testcases. Text from the result enters the XML through
 * XmlEscaped, by way of either Attribute or Joined. XmlEscaped first makes the text well-formed
 * UTF-8, using Sequence to find the bytes that are not, and then leaves the markup to MarkupText.
 */
#include "junit.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "diagnostic.h"
#include "expectation.h"

namespace kelv::workbench {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void Byte(unsigned char byte, std::string& out) {
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xf];
}

// The length of the well-formed UTF-8 sequence at the start of `text` and
// the code point it encodes, or 0 when it is ill-formed (overlong forms and
// surrogates included).
std::size_t Sequence(std::string_view text, std::uint32_t& point) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  std::uint32_t least = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    point = lead & 0x1fU;
    least = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    point = lead & 0x0fU;
    least = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    point = lead & 0x07U;
    least = 0x10000;
  } else {
    return 0;
  }
  // Checked before the loop reads the continuation bytes, so a sequence cut off by the end of the
  // text counts as ill-formed.
  if (text.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xc0U) != 0x80U) {
      return 0;
    }
    // Each continuation byte adds its low six bits: for e2 82 ac, 0x2 becomes 0x82 and then
    // 0x20ac.
    point = (point << 6U) | (next & 0x3fU);
  }
  // The lead byte alone does not rule out overlong forms: e0 80 80 passes the tests above but
  // gives 0, below the least value 0x800 for three bytes.
  if (point < least || point > 0x10ffff ||
      (point >= 0xd800 && point <= 0xdfff)) {
    return 0;
  }
  return length;
}

std::string Attribute(const char* name, std::string_view value) {
  return std::string(" ") + name + "=\"" + XmlEscaped(value) + "\"";
}

std::string Joined(const std::vector<std::string>& lines,
                   std::string_view separator) {
  std::string text;
  for (const std::string& line : lines) {
    text += (text.empty() ? "" : std::string(separator)) + XmlEscaped(line);
  }
  return text;
}

}  // namespace

std::string XmlEscaped(std::string_view text) {
  // What XML cannot carry beyond the control characters, written visibly;
  // MarkupText writes those and the markup.
  std::string carried;
  carried.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    std::uint32_t point = 0;
    const std::size_t used = byte < 0x80 ? 1 : Sequence(text, point);
    // Only the one bad byte is replaced and reading resumes at the next: e2 41 becomes \xe2
    // followed by A.
    if (used == 0) {
      Byte(byte, carried);
    } else if (point == 0xfffe || point == 0xffff) {
      carried += point == 0xfffe ? "\\ufffe" : "\\uffff";
    } else {
      carried.append(text.substr(0, used));
    }
    text.remove_prefix(std::max<std::size_t>(used, 1));
  }
  return MarkupText(carried, true);
}

std::string JUnitReport(const Json& result) {
  const std::string job = result["job"]["file"].get<std::string>();
  // Counted ahead because the testsuite start tag carries the total before any testcase is
  // written.
  std::size_t failures = 0;
  for (const Json& entry : result["deliver_sets"]) {
    failures += entry["passed"].get<bool>() ? 0 : 1;
  }
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml += "<testsuite" + Attribute("name", job) +
         Attribute("tests", std::to_string(result["deliver_sets"].size())) +
         Attribute("failures", std::to_string(failures)) +
         Attribute("errors", "0") + Attribute("skipped", "0") + ">\n";
  xml += "  <properties>\n";
  xml += "    <property" + Attribute("name", "rules") +
         Attribute("value", result["rules"]["file"].get<std::string>()) +
         "/>\n";
  xml += "    <property" + Attribute("name", "job") + Attribute("value", job) +
         "/>\n";
  xml += "  </properties>\n";
  for (const Json& entry : result["deliver_sets"]) {
    xml += "  <testcase" + Attribute("classname", job) +
           Attribute("name", entry["name"].get<std::string>());
    if (entry["passed"].get<bool>()) {
      xml += "/>\n";
      continue;
    }
    const std::vector<std::string> lines = Mismatches(entry);
    // Joined has already escaped the lines, so the attribute is written by hand; Attribute would
    // escape them a second time. XML parsers turn a literal newline in an attribute value into a
    // space, hence the "; " there and newlines only in the element's text.
    xml += ">\n    <failure message=\"" + Joined(lines, "; ") +
           "\" type=\"expectation\">" + Joined(lines, "\n") +
           "</failure>\n  </testcase>\n";
  }
  xml += "</testsuite>\n";
  return xml;
}

}  // namespace kelv::workbench
