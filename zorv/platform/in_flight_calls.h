// Internal to the zorv library, not part of its API: it may change in any release.
#pragma once

#include <grpcpp/client_context.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace zorv {

// The calls in flight on one connection, so that closing the connection can
// cancel them and wait for them to end. Calls are spread over shards by
// thread, so that concurrent calls seldom share a lock.
class InFlightCalls {
  struct Shard;

 public:
  // One call's membership: from construction, unless the calls were closed
  // before, until destruction.
  class Entry {
   public:
    class Attachment;

    explicit Entry(InFlightCalls& calls);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    // False when the calls were closed before.
    explicit operator bool() const noexcept { return entered_; }
    // Makes `context` cancellable by Close for the attachment's lifetime. The
    // context must outlive the attachment, and the attachment the entry.
    [[nodiscard]] Attachment Attach(grpc::ClientContext& context);

   private:
    Shard& shard_;
    bool entered_;
  };

  // Refuses later entries, cancels every attached context and waits until
  // every entry has left. False when closed before.
  bool Close();

 private:
  struct alignas(64) Shard {
    std::mutex mutex;
    std::condition_variable left;
    std::vector<Entry::Attachment*> attached;
    std::size_t entries = 0;
    bool closed = false;
  };
  static constexpr std::size_t kShards = 32;

  Shard& ThreadShard();

  std::array<Shard, kShards> shards_;
  std::mutex close_mutex_;  // held through a whole Close
  bool closed_ = false;
};

// A context that Close can cancel, from construction until destruction,
// however the scope that holds it is left.
class InFlightCalls::Entry::Attachment {
 public:
  ~Attachment();
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;

  // True once Close has cancelled the context: Close reached it attached,
  // or it was attached after Close had passed its shard. The call may have
  // ended on its own before the cancel took hold.
  bool cancelled_by_close() const noexcept {
    return cancelled_by_close_.load(std::memory_order_acquire);
  }

 private:
  friend class Entry;
  friend class InFlightCalls;

  Attachment(Shard& shard, grpc::ClientContext& context);
  void CancelByClose();  // under the shard's mutex

  Shard& shard_;
  grpc::ClientContext& context_;
  std::atomic<bool> cancelled_by_close_ = false;
};

}  // namespace zorv
