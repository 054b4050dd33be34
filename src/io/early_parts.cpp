#include "io/early_parts.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace quillon::batch {

EarlyParts::EarlyParts(unsigned threads, Make make, Put put) : make_(std::move(make)), put_(std::move(put)) {
  try {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
  } catch (const std::system_error&) {
    // Those started make the parts, or none are made.
  }
}

EarlyParts::~EarlyParts() { Stop(); }

void EarlyParts::Ready(const std::vector<std::uint64_t>& starts, const std::vector<long>& rows,
                       std::size_t complete) {
  {
    const std::lock_guard lock(mutex_);
    if (stopping_ || complete <= complete_) return;
    // A part is made from its own start and the next one's.
    for (std::size_t k = starts_.size(); k <= complete && k < starts.size(); ++k) {
      starts_.push_back(starts[k]);
      rows_.push_back(rows[k]);
    }
    if (!starts_.empty()) complete_ = std::min(complete, starts_.size() - 1);
  }
  changed_.notify_all();
}

std::size_t EarlyParts::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  return put_parts_;
}

void EarlyParts::Run() {
  std::string bytes;
  std::unique_lock lock(mutex_);
  while (true) {
    const std::size_t k = next_++;
    changed_.wait(lock, [&] { return stopping_ || k < complete_; });
    if (stopping_) return;
    const std::uint64_t start = starts_[k];
    const long first = rows_[k], count = rows_[k + 1] - rows_[k];
    lock.unlock();
    bytes.clear();
    bool made;
    try {
      made = make_(start, first, count, bytes);
    } catch (const std::bad_alloc&) {
      made = false;
    }
    lock.lock();
    // In their order: the part before this one is put first.
    changed_.wait(lock, [&] { return stopping_ || put_parts_ == k; });
    if (stopping_) return;
    lock.unlock();
    const bool put = made && put_(bytes_, bytes);  // its turn: no other thread puts or counts now
    lock.lock();
    if (!put) {
      stopping_ = true;
      changed_.notify_all();
      return;
    }
    ++put_parts_;
    bytes_ += bytes.size();
    changed_.notify_all();
  }
}

}  // namespace quillon::batch
