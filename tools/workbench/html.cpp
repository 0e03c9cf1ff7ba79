/*
 * Prepares text and inline content for a page: the two escapers share MarkupText and differ only
 * in its flag, set for attribute values, while CspHashSource hashes content and encodes the
 * digest.
 */
#include "html.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <string>

#include "diagnostic.h"

namespace kelv::workbench {

std::string HtmlText(std::string_view text) { return MarkupText(text, false); }

std::string HtmlAttribute(std::string_view text) {
  return MarkupText(text, true);
}

std::string CspHashSource(std::string_view content) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(content.data(), content.size(), digest, &size, EVP_sha256(),
                 nullptr) != 1) {
    throw std::runtime_error("SHA-256 of the page's inline content failed");
  }
  // Base64 of `size` bytes, and the terminating NUL EVP_EncodeBlock adds.
  std::string base64(4 * ((size + 2) / 3) + 1, '\0');
  // For a 32-byte digest the buffer holds 4 * 11 + 1 = 45 bytes and 44 are written.
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest,
                      static_cast<int>(size));
  base64.resize(static_cast<std::size_t>(written));
  return "'sha256-" + base64 + "'";
}

}  // namespace kelv::workbench
