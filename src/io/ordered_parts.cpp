#include "io/ordered_parts.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quillon::batch {

bool MakePartsInOrder(std::size_t count, unsigned workers,
                      const std::function<bool(std::size_t part, std::string& bytes)>& make,
                      const std::function<bool(std::size_t part, std::string& bytes)>& take) {
  // Part k is made into slot k % slots: a worker waits while that slot still holds an earlier
  // part, so no more than `slots` parts are ever held.
  const std::size_t slots = std::size_t{workers} + 2;
  struct Slot {
    std::string bytes;
    std::size_t part = 0;
    bool ready = false, ok = false;
  };
  std::vector<Slot> slot(slots);
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;   // the next part a worker takes
  std::size_t taken = 0;  // the parts taken so far
  bool stop = false;

  const auto work = [&] {
    std::unique_lock lock(mutex);
    while (!stop && next < count) {
      const std::size_t k = next++;
      Slot& s = slot[k % slots];
      changed.wait(lock, [&] { return stop || taken + slots > k; });  // the slot is free
      if (stop) return;
      lock.unlock();
      std::string bytes;
      bytes.swap(s.bytes);  // the slot's buffer again, its capacity kept
      bytes.clear();
      const bool ok = make(k, bytes);
      lock.lock();
      s.bytes.swap(bytes);
      s.part = k;
      s.ok = ok;
      s.ready = true;
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  try {
    for (unsigned i = 0; i < workers && i < count; ++i) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had: those started make the parts; with none, they are made here.
  }
  if (threads.empty()) {
    std::string bytes;
    for (std::size_t k = 0; k < count; ++k) {
      bytes.clear();
      if (!make(k, bytes) || !take(k, bytes)) return false;
    }
    return true;
  }

  bool ok = true;
  for (std::size_t k = 0; k < count && ok; ++k) {
    Slot& s = slot[k % slots];
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return s.ready && s.part == k; });
    lock.unlock();
    ok = s.ok && take(k, s.bytes);
    lock.lock();
    s.ready = false;
    ++taken;
    if (!ok) stop = true;
    changed.notify_all();
  }
  {
    const std::lock_guard lock(mutex);
    stop = true;
  }
  changed.notify_all();
  for (std::thread& t : threads) t.join();
  return ok;
}

}  // namespace quillon::batch
