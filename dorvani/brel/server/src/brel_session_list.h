// The list of sessions a contradiction-handling server has handed out, with
// an index by identity, so that finding a session to unlist costs the same
// however many are listed.

#ifndef DORVANI_BREL_SERVER_SRC_BREL_SESSION_LIST_H_
#define DORVANI_BREL_SERVER_SRC_BREL_SESSION_LIST_H_

#include <cstddef>
#include <list>
#include <memory>
#include <vector>

namespace kelv::dorvani::brel {

class CHServerSession;

// Sessions in the order they were added; the same session may be listed
// more than once. Each entry is a node of an ordered list and, linked
// through the same node, of one chain of a hash index on the session's
// address; the index has at least as many chains as entries, unless it could
// not grow (see add()). Within a chain, the entries of one session stand in
// the order they were added, so that a lookup stops at the first it meets:
// the session's earliest entry.
//
// Neither add() nor remove() can fail: the node add() links in was made by
// Prepare() beforehand, and when the index cannot grow (no memory) its
// chains simply get longer, which slows lookups and changes no outcome.
//
// Thread safety: thread-compatible. The server touches its list only on
// its worker.
class SessionList {
 public:
  // What the caller of Prepare() knows of its session.
  enum class Known {
    kAnything,  // it may be listed already, any number of times
    kUnlisted,  // no entry of this list holds it (a session just made)
  };

  // A session made ready to be added; copies are independent (each holds a
  // node of its own, and the session once more).
  class Prepared {
   public:
    // The session it holds; valid until it is added.
    const CHServerSession& session() const { return *node.front().session; }

   private:
    friend class SessionList;
    struct Entry {
      std::shared_ptr<CHServerSession> session;
      Known known = Known::kAnything;
      Entry* nextInChain = nullptr;     // the next entry of its index chain
      std::list<Entry>::iterator self;  // its own node, set once listed
    };
    std::list<Entry> node;  // one entry, or none once added
  };

  // The node add() will link in, holding `session` (not empty). Allocates
  // one list node; throws std::bad_alloc, with nothing changed, when that
  // fails.
  static Prepared Prepare(std::shared_ptr<CHServerSession> session,
                          Known known = Known::kAnything);

  // An empty list whose index has its first chains. Throws std::bad_alloc.
  SessionList();
  ~SessionList();
  SessionList(const SessionList&) = delete;
  SessionList& operator=(const SessionList&) = delete;

  // Lists the session of `prepared` after every listed entry and takes its
  // node, leaving `prepared` empty (adding an empty one does nothing).
  // Pre: a session prepared as Known::kUnlisted is not listed here.
  // Cost: constant, amortised. A session known to be unlisted is linked in
  // front of its chain; any other walks its chain to stand after the
  // session's other entries. When the entries outnumber the chains the
  // index doubles them, which allocates and relinks every entry once; when
  // that allocation fails the index keeps its chains.
  void add(Prepared& prepared) noexcept;

  // Unlists the earliest listed entry that points to `session` (identity,
  // not name) and returns true; the other entries keep their order. False,
  // with nothing changed, when no entry does. The list's reference to the
  // session is released here. Cost: constant on average, independent of
  // the number of entries: one chain is walked up to the session's entry,
  // which, for a session listed once, mostly stands in front.
  bool remove(const CHServerSession* session) noexcept;

  // Releases every entry, in list order; the index keeps its chains.
  void clear() noexcept;

  std::size_t size() const noexcept { return entries_.size(); }

  // The listed sessions, in list order: a copy. Allocates; for tests and
  // diagnostics, not for the lists' own jobs.
  std::vector<std::shared_ptr<CHServerSession>> sessions() const;

 private:
  using Entry = Prepared::Entry;

  // The chain of `session` among `chainCount` chains (a power of two).
  static std::size_t ChainOf(const CHServerSession* session,
                             std::size_t chainCount) noexcept;
  // Doubles the chains when `entries` would outnumber them, relinking every
  // listed entry; keeps them when the new chains cannot be allocated.
  void growIndex(std::size_t entries) noexcept;

  std::list<Entry> entries_;
  std::vector<Entry*> chains_;  // the first entry of each chain, or null
};

}  // namespace kelv::dorvani::brel

#endif  // DORVANI_BREL_SERVER_SRC_BREL_SESSION_LIST_H_
