// A digest of a text for the lookup tables of the host layer and the module:
// the symbol table of the module and the symbol index of the reference
// catalog's rules. Not part of the host's interface (not installed).

#ifndef KELV_IFACE_BASE_TEXT_DIGEST_H_
#define KELV_IFACE_BASE_TEXT_DIGEST_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kelv::iface::base {

// A text's length and the bytes at both of its ends. Up to kWholeBytes bytes
// the overlapping ends and the length give back the whole text, so that a
// table of such texts compares digests, as integers, and no bytes; a longer
// text's middle bytes are left out.
struct TextDigest {
  static constexpr std::size_t kWholeBytes = 16;

  std::uint64_t size = 0;
  std::uint64_t head = 0;  // the first bytes
  std::uint64_t tail = 0;  // the last bytes

  bool operator==(const TextDigest&) const = default;
};

// The digest of `text`, by fixed-size loads, so that no call to memcpy is
// made. Allocates nothing; constant time.
inline TextDigest DigestText(std::string_view text) noexcept {
  const char* const bytes = text.data();
  TextDigest digest;
  digest.size = text.size();
  if (digest.size >= 8) {
    std::memcpy(&digest.head, bytes, 8);
    std::memcpy(&digest.tail, bytes + digest.size - 8, 8);
  } else if (digest.size >= 4) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, bytes, 4);
    std::memcpy(&last, bytes + digest.size - 4, 4);
    digest.head = first;
    digest.tail = last;
  } else {
    for (std::size_t i = 0; i < digest.size; ++i) {
      digest.head = (digest.head << 8) | static_cast<unsigned char>(bytes[i]);
    }
  }
  return digest;
}

// A hash of `text`, whose digest is `digest`: the digest mixed with `seed`
// (a table that finds its texts colliding tries another) and, beyond
// kWholeBytes bytes, the middle bytes eight at a time (a short middle is
// loaded with some of the head before it), so that texts that differ only
// there hash apart. Allocates nothing; linear in the text beyond 16 bytes.
inline std::uint64_t HashText(std::string_view text, const TextDigest& digest,
                              std::uint64_t seed) noexcept {
  std::uint64_t h = (digest.size + seed) * 0x9E3779B97F4A7C15U;
  h ^= digest.head * 0xC2B2AE3D27D4EB4FU;
  h = (h ^ (h >> 31)) + digest.tail * 0x165667B19E3779F9U;
  for (std::size_t at = 8; at + 8 < digest.size; at += 8) {
    std::uint64_t middle = 0;
    std::memcpy(&middle,
                text.data() + std::min<std::size_t>(at, digest.size - 16), 8);
    h = (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9U + middle;
  }
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9U;
  return h ^ (h >> 32);
}

}  // namespace kelv::iface::base

#endif  // KELV_IFACE_BASE_TEXT_DIGEST_H_
