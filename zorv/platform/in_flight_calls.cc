#include <algorithm>
#include <atomic>

#include <zorv/platform/in_flight_calls.h>

namespace zorv {

InFlightCalls::Shard& InFlightCalls::ThreadShard() {
  // Threads take the shards in turn, each keeping its own for its lifetime.
  static std::atomic<std::size_t> next = 0;
  thread_local const std::size_t index = next.fetch_add(1, std::memory_order_relaxed) % kShards;
  return shards_[index];
}

InFlightCalls::Entry::Entry(InFlightCalls& calls) : shard_(calls.ThreadShard()) {
  std::scoped_lock lock(shard_.mutex);
  entered_ = !shard_.closed;
  if (entered_) ++shard_.entries;
}

InFlightCalls::Entry::~Entry() {
  if (!entered_) return;
  std::scoped_lock lock(shard_.mutex);
  if (--shard_.entries == 0 && shard_.closed) shard_.left.notify_all();
}

InFlightCalls::Entry::Attachment InFlightCalls::Entry::Attach(grpc::ClientContext& context) {
  return Attachment(shard_, context);
}

InFlightCalls::Entry::Attachment::Attachment(Shard& shard, grpc::ClientContext& context)
    : shard_(shard), context_(context) {
  std::scoped_lock lock(shard_.mutex);
  // Closed since the entry: Close has passed this shard already.
  if (shard_.closed) CancelByClose();
  shard_.attached.push_back(this);
}

InFlightCalls::Entry::Attachment::~Attachment() {
  std::scoped_lock lock(shard_.mutex);
  auto& attached = shard_.attached;
  auto found = std::ranges::find(attached, this);
  *found = attached.back();
  attached.pop_back();
}

void InFlightCalls::Entry::Attachment::CancelByClose() {
  cancelled_by_close_.store(true, std::memory_order_release);
  context_.TryCancel();
}

bool InFlightCalls::Close() {
  std::scoped_lock closing(close_mutex_);
  if (closed_) return false;
  closed_ = true;
  for (Shard& shard : shards_) {
    std::scoped_lock lock(shard.mutex);
    shard.closed = true;
    for (Entry::Attachment* attachment : shard.attached) attachment->CancelByClose();
  }
  for (Shard& shard : shards_) {
    std::unique_lock lock(shard.mutex);
    shard.left.wait(lock, [&] { return shard.entries == 0; });
  }
  return true;
}

}  // namespace zorv
