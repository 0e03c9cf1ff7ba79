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
    std::shared_ptr<CHServerSession> session) {
  Prepared prepared;
  prepared.node.emplace_back().session = std::move(session);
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
  // In list order, each in front of its chain: the same session's entries
  // stand latest first, as add() links them.
  for (Entry& entry : entries_) {
    Entry*& head = grown[ChainOf(entry.session.get(), grown.size())];
    entry.nextInChain = head;
    head = &entry;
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
  Entry*& head = chains_[ChainOf(added->session.get(), chains_.size())];
  added->nextInChain = head;
  head = &*added;
}

bool SessionList::remove(const CHServerSession* session) noexcept {
  Entry** found = nullptr;
  for (Entry** link = &chains_[ChainOf(session, chains_.size())];
       *link != nullptr; link = &(*link)->nextInChain) {
    if ((*link)->session.get() == session) {
      found = link;  // the last one of the chain is the earliest listed
    }
  }
  if (found == nullptr) {
    return false;
  }
  Entry* const entry = *found;
  *found = entry->nextInChain;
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
