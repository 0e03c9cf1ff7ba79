#include "brel_session_list.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <new>
#include <utility>

namespace kelv::dorvani::brel {
namespace {

// Enough for a server with a few clients to never grow its index.
constexpr std::size_t kFirstChains = 16;

}  // namespace

SessionList::Prepared SessionList::Prepare(
    std::shared_ptr<CHServerSession> session, Known known) {
  Prepared prepared;
  Entry& entry = prepared.node.emplace_back();
  entry.session = std::move(session);
  entry.known = known;
  return prepared;
}

SessionList::SessionList() : chains_(kFirstChains, nullptr) {}

SessionList::~SessionList() = default;

std::size_t SessionList::ChainOf(const CHServerSession* session,
                                 std::size_t chainCount) noexcept {
  // Sessions are aligned to cache lines, so the low bits of their addresses
  // say nothing: a multiplicative hash brings every bit into the top ones,
  // which pick the chain.
  const auto address =
      static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(session));
  const int shift = 64 - std::countr_zero(chainCount);
  return static_cast<std::size_t>((address * 0x9E3779B97F4A7C15ULL) >> shift);
}

void SessionList::growIndex(std::size_t entries) noexcept {
  if (entries <= chains_.size()) {
    return;
  }
  std::vector<Entry*> grown;
  try {
    grown.assign(2 * chains_.size(), nullptr);
  } catch (const std::bad_alloc&) {
    return;  // longer chains, the same entries
  }
  // From the last entry to the first, each in front of its chain: every
  // chain then stands in list order.
  for (auto entry = entries_.end(); entry != entries_.begin();) {
    --entry;
    Entry*& head = grown[ChainOf(entry->session.get(), grown.size())];
    entry->nextInChain = head;
    head = &*entry;
  }
  chains_.swap(grown);
}

void SessionList::add(Prepared& prepared) noexcept {
  if (prepared.node.empty()) {
    return;
  }
  growIndex(entries_.size() + 1);
  entries_.splice(entries_.end(), prepared.node);
  const auto added = std::prev(entries_.end());
  added->self = added;
  // In front of its chain, unless the session has entries there: then
  // after the last of them, as the latest.
  Entry** link = &chains_[ChainOf(added->session.get(), chains_.size())];
  if (added->known != Known::kUnlisted) {
    for (Entry** at = link; *at != nullptr; at = &(*at)->nextInChain) {
      if ((*at)->session == added->session) {
        link = &(*at)->nextInChain;
      }
    }
  }
  added->nextInChain = *link;
  *link = &*added;
}

bool SessionList::remove(const CHServerSession* session) noexcept {
  Entry** link = &chains_[ChainOf(session, chains_.size())];
  while (*link != nullptr && (*link)->session.get() != session) {
    link = &(*link)->nextInChain;
  }
  if (*link == nullptr) {
    return false;
  }
  Entry* const entry = *link;
  *link = entry->nextInChain;
  entries_.erase(entry->self);
  return true;
}

void SessionList::clear() noexcept {
  entries_.clear();
  std::fill(chains_.begin(), chains_.end(), nullptr);
}

std::vector<std::shared_ptr<CHServerSession>> SessionList::sessions() const {
  std::vector<std::shared_ptr<CHServerSession>> listed;
  listed.reserve(entries_.size());
  for (const Entry& entry : entries_) {
    listed.push_back(entry.session);
  }
  return listed;
}

}  // namespace kelv::dorvani::brel
