// zorv-bench <port>: compares the client with the protoc-generated stub,
// making the same calls on the same kind of channel to the bench server on
// 127.0.0.1:<port>. Prints the process's thread count after the first call
// (THREADS), the copies of a 1 MiB value per call (COPIES) and, for every case,
// the median over interleaved repetitions of the ratios client/stub of the
// process CPU time per call and of the throughput (RATIO). One more case sets
// the client's JSON encoder against nlohmann::json's dump() on a 1 MB mixed
// document. Details go to standard error.

#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <latch>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/canned.h"
#include "bench/copy_counter.h"

#include <zorv/client/client.h>
#include <zorv/platform/json.h>
#include <zorv/proto/runtime/v1/zorv.grpc.pb.h>

namespace {

namespace bench = zorv::bench;
namespace pb = zorv::proto::common::v1;
namespace rt = zorv::proto::runtime::v1;
using std::chrono::steady_clock;

constexpr int kRepetitions = 11;
constexpr std::array<int, 2> kThreadCounts{1, 16};
// One measured run of one side lasts about this long, and never longer than
// the limit.
constexpr std::chrono::milliseconds kTargetRun{300};
constexpr std::chrono::seconds kRunLimit{1};
// Calibration doubles the calls until a run lasts this long.
constexpr std::chrono::milliseconds kCalibrationRun{20};
constexpr std::size_t kMaxCallsPerThread = 1 << 20;
constexpr std::int32_t kParallelism = 10;
constexpr std::size_t kCopiedValueSize = 1024 * 1024;
constexpr int kCopyCountTries = 3;
// The numbers of metadata entries sent with a read.
constexpr std::array<std::size_t, 2> kMetadataCounts{16, 1000};

// One call of a case; false when it failed or gave the wrong reply.
using Call = std::function<bool()>;

// The same call made through the client and through the generated stub.
struct Sides {
  Call lib;
  Call raw;
};

struct Case {
  std::string name;
  int threads;
  Sides sides;
};

struct Connections {
  std::shared_ptr<zorv::client::Client> client;
  std::shared_ptr<rt::Zorv::Stub> stub;
};

std::string SizeName(std::size_t size) {
  if (size % (1024 * 1024) == 0) return std::to_string(size / (1024 * 1024)) + "MiB";
  if (size % 1024 == 0) return std::to_string(size / 1024) + "KiB";
  return std::to_string(size) + "B";
}

std::string ThreadsName(int threads) {
  return std::to_string(threads) + (threads == 1 ? "thread" : "threads");
}

// The address literal that the client hands gRPC for a loopback port.
std::string Target(const std::string& port) { return "ipv4:127.0.0.1:" + port; }

std::optional<std::shared_ptr<zorv::client::Client>> Client(const std::string& port) {
  auto client = zorv::client::NewClientWithPort(port);
  if (!client) {
    std::fprintf(stderr, "bench: %s\n", client.error().text().c_str());
    return std::nullopt;
  }
  return *client;
}

// A channel made as the client's connection makes its own: insecure, replies
// of any size.
std::shared_ptr<rt::Zorv::Stub> Stub(const std::string& port) {
  grpc::ChannelArguments args;
  args.SetMaxReceiveMessageSize(-1);
  return rt::Zorv::NewStub(
      grpc::CreateCustomChannel(Target(port), grpc::InsecureChannelCredentials(), args));
}

Sides GetState(const Connections& to, std::size_t size) {
  const auto key = bench::ValueKey(size);
  const std::string store(bench::kStoreName);
  const auto& ctx = zorv::CallContext::Background();
  return {
      .lib =
          [client = to.client, store, key, size, ctx] {
            auto item = client->GetState(ctx, store, key);
            return item && item->Value.size() == size;
          },
      .raw =
          [stub = to.stub, store, key, size] {
            rt::GetStateRequest request;
            request.set_store_name(store);
            request.set_key(key);
            request.set_consistency(pb::StateOptions_StateConsistency_CONSISTENCY_STRONG);
            grpc::ClientContext context;
            rt::GetStateResponse reply;
            return stub->GetState(&context, request, &reply).ok() && reply.data().size() == size;
          },
  };
}

// A read of the smallest value with `count` metadata entries, which the
// client checks entry by entry before sending.
Sides GetStateWithMetadata(const Connections& to, std::size_t count) {
  const std::size_t size = bench::kValueSizes[0];
  const auto key = bench::ValueKey(size);
  const std::string store(bench::kStoreName);
  std::map<std::string, std::string> metadata;
  for (std::size_t i = 0; i < count; ++i) {
    metadata.emplace("metadata-key-" + std::to_string(i), "metadata value " + std::to_string(i));
  }
  const auto& ctx = zorv::CallContext::Background();
  return {
      .lib =
          [client = to.client, store, key, metadata, size, ctx] {
            auto item = client->GetStateWithConsistency(ctx, store, key, metadata,
                                                        zorv::client::StateConsistencyStrong);
            return item && item->Value.size() == size;
          },
      .raw =
          [stub = to.stub, store, key, metadata, size] {
            rt::GetStateRequest request;
            request.set_store_name(store);
            request.set_key(key);
            request.set_consistency(pb::StateOptions_StateConsistency_CONSISTENCY_STRONG);
            request.mutable_metadata()->insert(metadata.begin(), metadata.end());
            grpc::ClientContext context;
            rt::GetStateResponse reply;
            return stub->GetState(&context, request, &reply).ok() && reply.data().size() == size;
          },
  };
}

Sides SaveState(const Connections& to, std::size_t size) {
  const auto key = bench::ValueKey(size);
  const auto value = std::make_shared<const std::string>(bench::Value(size));
  const std::string store(bench::kStoreName);
  const auto& ctx = zorv::CallContext::Background();
  return {
      .lib = [client = to.client, store, key, value,
              ctx] { return !client->SaveState(ctx, store, key, *value); },
      .raw =
          [stub = to.stub, store, key, value] {
            rt::SaveStateRequest request;
            request.set_store_name(store);
            pb::StateItem* item = request.add_states();
            item->set_key(key);
            item->set_value(*value);
            item->mutable_options()->set_concurrency(
                pb::StateOptions_StateConcurrency_CONCURRENCY_LAST_WRITE);
            item->mutable_options()->set_consistency(
                pb::StateOptions_StateConsistency_CONSISTENCY_STRONG);
            grpc::ClientContext context;
            google::protobuf::Empty reply;
            return stub->SaveState(&context, request, &reply).ok();
          },
  };
}

Sides GetBulkState(const Connections& to, std::size_t count) {
  std::vector<std::string> keys;
  keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i) keys.push_back(bench::BulkKey(i));
  const std::string store(bench::kStoreName);
  const auto& ctx = zorv::CallContext::Background();
  return {
      .lib =
          [client = to.client, store, keys, ctx] {
            auto items = client->GetBulkState(ctx, store, keys, {}, kParallelism);
            return items && items->size() == keys.size();
          },
      .raw =
          [stub = to.stub, store, keys] {
            rt::GetBulkStateRequest request;
            request.set_store_name(store);
            request.mutable_keys()->Add(keys.begin(), keys.end());
            request.set_parallelism(kParallelism);
            grpc::ClientContext context;
            rt::GetBulkStateResponse reply;
            return stub->GetBulkState(&context, request, &reply).ok() &&
                   static_cast<std::size_t>(reply.items_size()) == keys.size();
          },
  };
}

// About 1 MB of records as services exchange them: nested objects, arrays,
// texts with escapes and non-ASCII, integers, floats, booleans and nulls.
nlohmann::json MixedDocument() {
  constexpr std::size_t kRecords = 5500;
  nlohmann::json records = nlohmann::json::array();
  for (std::size_t i = 0; i < kRecords; ++i) {
    records.push_back({
        {"id", i},
        {"name", "order \"" + std::to_string(i) + "\"\tgrüner Tee\n"},
        {"price", 0.25 * static_cast<double>(i) + 0.1},
        {"quantity", static_cast<std::int64_t>(i % 7) - 3},
        {"paid", i % 2 == 0},
        {"note", nullptr},
        {"tags", {"tea", "green", std::to_string(i % 13)}},
        {"ship", {{"street", "Lindenweg " + std::to_string(i)}, {"zip", 10000 + i}}},
    });
  }
  return {{"records", std::move(records)}, {"count", kRecords}};
}

Sides EncodeJSON() {
  const auto document = std::make_shared<const nlohmann::json>(MixedDocument());
  return {
      .lib =
          [document] {
            auto text = zorv::EncodeJSON(*document);
            return text && !text->empty();
          },
      .raw = [document] { return !document->dump().empty(); },
  };
}

std::vector<Case> Cases(const Connections& to) {
  std::vector<Case> cases;
  auto add = [&](const std::string& name, const Sides& sides) {
    for (int threads : kThreadCounts) {
      cases.push_back({name + "/" + ThreadsName(threads), threads, sides});
    }
  };
  for (std::size_t size : bench::kValueSizes) add("GetState/" + SizeName(size), GetState(to, size));
  for (std::size_t count : kMetadataCounts) {
    add("GetState/16B/" + std::to_string(count) + "metadata", GetStateWithMetadata(to, count));
  }
  for (std::size_t size : bench::kValueSizes) {
    add("SaveState/" + SizeName(size), SaveState(to, size));
  }
  for (std::size_t count : bench::kBulkKeyCounts) {
    add("GetBulkState/" + std::to_string(count) + "keys", GetBulkState(to, count));
  }
  cases.push_back({"EncodeJSON/1MB/1thread", 1, EncodeJSON()});
  return cases;
}

// CPU time of the whole process, gRPC's own threads included.
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Sample {
  std::size_t calls = 0;
  double cpuSeconds = 0;
  double wallSeconds = 0;

  double CpuPerCall() const { return cpuSeconds / static_cast<double>(calls); }
  double CallsPerSecond() const { return static_cast<double>(calls) / wallSeconds; }
};

// `callsPerThread` calls on each of `threads` threads, all started at once;
// every thread stops early at the run limit. Nothing when a call failed.
std::optional<Sample> Run(const Call& call, int threads, std::size_t callsPerThread) {
  std::latch ready(threads);
  std::latch go(1);
  steady_clock::time_point cutoff;
  std::atomic<std::size_t> made{0};
  std::atomic<bool> failed{false};
  std::vector<std::jthread> workers;
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([&] {
      ready.count_down();
      go.wait();
      std::size_t n = 0;
      for (; n < callsPerThread && steady_clock::now() < cutoff; ++n) {
        if (!call()) {
          failed = true;
          break;
        }
      }
      made += n;
    });
  }
  ready.wait();
  const auto wallStart = steady_clock::now();
  cutoff = wallStart + kRunLimit;
  const double cpuStart = ProcessCpuSeconds();
  go.count_down();
  workers.clear();
  const double cpuSeconds = ProcessCpuSeconds() - cpuStart;
  const std::chrono::duration<double> wall = steady_clock::now() - wallStart;
  if (failed || made == 0) return std::nullopt;
  return Sample{.calls = made, .cpuSeconds = cpuSeconds, .wallSeconds = wall.count()};
}

// The calls per thread that make one run of `call` last about the target.
std::optional<std::size_t> Calibrate(const Call& call, int threads) {
  const double calibration = std::chrono::duration<double>(kCalibrationRun).count();
  const double target = std::chrono::duration<double>(kTargetRun).count();
  for (std::size_t calls = 1; calls <= kMaxCallsPerThread; calls *= 2) {
    auto sample = Run(call, threads, calls);
    if (!sample) return std::nullopt;
    if (sample->wallSeconds >= calibration) {
      const double scaled = static_cast<double>(calls) * target / sample->wallSeconds;
      return std::clamp<std::size_t>(static_cast<std::size_t>(scaled), 1, kMaxCallsPerThread);
    }
  }
  return kMaxCallsPerThread;
}

// The value at `fraction` (0 to 1) of the way through the sorted values,
// interpolated: 0.5 gives the median.
double Quantile(std::vector<double> values, double fraction) {
  std::ranges::sort(values);
  const double position = fraction * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(position);
  if (below + 1 >= values.size()) return values.back();
  const double weight = position - static_cast<double>(below);
  return values[below] * (1 - weight) + values[below + 1] * weight;
}

// One run of the client and the stub right after it.
struct Pair {
  Sample lib;
  Sample raw;
};

std::vector<double> Figures(const std::vector<Pair>& pairs,
                            const std::function<double(const Pair&)>& figure) {
  std::vector<double> figures;
  figures.reserve(pairs.size());
  for (const Pair& pair : pairs) figures.push_back(figure(pair));
  return figures;
}

// The RATIO line on standard output; the spread of the ratios and the
// absolute figures on standard error.
void Report(const Case& c, std::size_t callsPerThread, const std::vector<Pair>& pairs) {
  const auto cpu =
      Figures(pairs, [](const Pair& p) { return p.lib.CpuPerCall() / p.raw.CpuPerCall(); });
  const auto throughput =
      Figures(pairs, [](const Pair& p) { return p.lib.CallsPerSecond() / p.raw.CallsPerSecond(); });
  std::printf("RATIO %s cpu=%.2f throughput=%.2f\n", c.name.c_str(), Quantile(cpu, 0.5),
              Quantile(throughput, 0.5));
  std::fflush(stdout);
  auto median = [&](const std::function<double(const Pair&)>& figure) {
    return Quantile(Figures(pairs, figure), 0.5);
  };
  std::fprintf(
      stderr,
      "  %s: %zu calls/thread; ratio quartiles cpu %.2f-%.2f, throughput %.2f-%.2f; medians: "
      "CPU/call lib %.1f us, raw %.1f us; calls/s lib %.0f, raw %.0f\n",
      c.name.c_str(), callsPerThread, Quantile(cpu, 0.25), Quantile(cpu, 0.75),
      Quantile(throughput, 0.25), Quantile(throughput, 0.75),
      median([](const Pair& p) { return p.lib.CpuPerCall() * 1e6; }),
      median([](const Pair& p) { return p.raw.CpuPerCall() * 1e6; }),
      median([](const Pair& p) { return p.lib.CallsPerSecond(); }),
      median([](const Pair& p) { return p.raw.CallsPerSecond(); }));
}

// Runs the client and the stub one after the other, `kRepetitions` times, and
// reports the medians of the ratios of each pair of runs.
bool Measure(const Case& c) {
  // A first run of each side also warms the connection and the allocator.
  auto calls = Calibrate(c.sides.lib, c.threads);
  if (!calls || !Calibrate(c.sides.raw, c.threads)) {
    std::fprintf(stderr, "bench: %s: a call failed\n", c.name.c_str());
    return false;
  }
  std::vector<Pair> pairs;
  for (int i = 0; i < kRepetitions; ++i) {
    auto lib = Run(c.sides.lib, c.threads, *calls);
    auto raw = Run(c.sides.raw, c.threads, *calls);
    if (!lib || !raw) {
      std::fprintf(stderr, "bench: %s: a call failed\n", c.name.c_str());
      return false;
    }
    pairs.push_back({.lib = *lib, .raw = *raw});
  }
  Report(c, *calls, pairs);
  return true;
}

// The counter sees a plain string copy as one copy of its bytes.
bool CopyCounterWorks() {
  const std::string source = bench::Value(kCopiedValueSize);
  bench::ArmCopyCounter();
  std::string copy(source);
  const std::size_t bytes = bench::DisarmCopyCounter();
  // Keeps the copy from being optimised away.
  asm volatile("" : : "g"(copy.data()) : "memory");
  if (bytes / kCopiedValueSize == 1) return true;
  std::fprintf(stderr, "bench: a string copy of %zu bytes counted %zu bytes\n", source.size(),
               bytes);
  return false;
}

// How many times one call copies the value's bytes: the bytes that memcpy and
// memmove copy in the whole process during the call, in units of the value's
// size, rounded; the fewest of a few calls after a warm-up.
std::optional<std::size_t> CopiesPerCall(const Call& call) {
  if (!call()) return std::nullopt;
  std::size_t fewest = std::numeric_limits<std::size_t>::max();
  for (int i = 0; i < kCopyCountTries; ++i) {
    bench::ArmCopyCounter();
    const bool ok = call();
    const std::size_t bytes = bench::DisarmCopyCounter();
    if (!ok) return std::nullopt;
    fewest = std::min(fewest, bytes);
  }
  return (fewest + kCopiedValueSize / 2) / kCopiedValueSize;
}

bool PrintCopies(const std::string& name, const Sides& sides) {
  auto lib = CopiesPerCall(sides.lib);
  auto raw = CopiesPerCall(sides.raw);
  if (!lib || !raw) {
    std::fprintf(stderr, "bench: %s: a call failed\n", name.c_str());
    return false;
  }
  std::printf("COPIES %s lib=%zu raw=%zu\n", name.c_str(), *lib, *raw);
  std::fflush(stdout);
  return true;
}

std::size_t ThreadCount() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                    std::filesystem::directory_iterator()));
}

// The thread count of a fresh child process after its first call through the
// sides that `connect` makes, or nothing when the call failed. Forked before
// this process starts any thread or touches gRPC.
std::optional<std::size_t> ThreadsAfterFirstCall(const std::function<Call()>& connect) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    close(fds[0]);
    // The client's own log line would repeat the parent's.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(EXIT_FAILURE);
    // The call, and with it the connection, lives on while the threads are
    // counted: gRPC stops its threads once the last channel is gone.
    const Call call = connect();
    const std::size_t count = call() ? ThreadCount() : 0;
    const bool written = write(fds[1], &count, sizeof count) == sizeof count;
    _exit(written ? EXIT_SUCCESS : EXIT_FAILURE);
  }
  close(fds[1]);
  std::size_t count = 0;
  const bool read_all = read(fds[0], &count, sizeof count) == sizeof count;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!read_all || count == 0) return std::nullopt;
  return count;
}

bool PrintThreads(const std::string& port) {
  auto lib = ThreadsAfterFirstCall([&] {
    auto client = Client(port);
    return client ? GetState({.client = *client, .stub = nullptr}, bench::kValueSizes[0]).lib
                  : Call([] { return false; });
  });
  auto raw = ThreadsAfterFirstCall(
      [&] { return GetState({.client = nullptr, .stub = Stub(port)}, bench::kValueSizes[0]).raw; });
  if (!lib || !raw) {
    std::fprintf(stderr, "bench: the first call failed\n");
    return false;
  }
  std::printf("THREADS lib=%zu raw=%zu\n", *lib, *raw);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zorv-bench <port>\n");
    return 2;
  }
  const std::string port = argv[1];
  if (!PrintThreads(port)) return EXIT_FAILURE;

  auto client = Client(port);
  if (!client) return EXIT_FAILURE;
  const Connections to{.client = *client, .stub = Stub(port)};

  bool ok = CopyCounterWorks();
  ok =
      ok && PrintCopies("SaveState/" + SizeName(kCopiedValueSize), SaveState(to, kCopiedValueSize));
  ok = ok && PrintCopies("GetState/" + SizeName(kCopiedValueSize), GetState(to, kCopiedValueSize));
  for (const Case& c : Cases(to)) ok = Measure(c) && ok;
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
