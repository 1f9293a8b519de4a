// Internal to the zorv library, not part of its API: it may change in any release.
#pragma once

#include <grpcpp/client_context.h>

#include <array>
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
    explicit Entry(InFlightCalls& calls);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    // False when the calls were closed before.
    explicit operator bool() const noexcept { return entered_; }
    // Makes `context` cancellable by Close until Detach; it must outlive that.
    void Attach(grpc::ClientContext& context);
    // Ends what Attach began; true when Close cancelled the context meanwhile.
    bool Detach(grpc::ClientContext& context);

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
    std::vector<grpc::ClientContext*> attached;
    std::size_t entries = 0;
    bool closed = false;
  };
  static constexpr std::size_t kShards = 32;

  Shard& ThreadShard();

  std::array<Shard, kShards> shards_;
  std::mutex close_mutex_;  // held through a whole Close
  bool closed_ = false;
};

}  // namespace zorv
