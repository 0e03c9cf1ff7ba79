// Pieces of a page that carries text from files: escaping for the two places
// such text goes in HTML, and the hash by which a Content-Security-Policy
// admits the page's own inline style and script and nothing else.
//
// Thread safety: free functions; thread-safe.

#ifndef TOOLS_WORKBENCH_HTML_H_
#define TOOLS_WORKBENCH_HTML_H_

#include <string>
#include <string_view>

namespace kelv::workbench {

// `text` for an element's content: `&`, `<` and `>` as character
// references, control characters as \xNN (Printable), so that it is shown
// as text and never read as markup.
std::string HtmlText(std::string_view text);

// `text` for the value of an attribute written between double quotes: as
// HtmlText, and both quotes as references too, so that it cannot end the
// value.
std::string HtmlAttribute(std::string_view text);

// The CSP source that admits exactly the inline element whose content is
// `content`: "'sha256-<base64 of its SHA-256>'". Throws std::runtime_error
// when the digest cannot be computed.
std::string CspHashSource(std::string_view content);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_HTML_H_
