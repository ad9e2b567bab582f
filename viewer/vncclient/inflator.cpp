/*
 * Inflates each chunk into one output buffer that is kept across chunks and doubled as needed,
 * always leaving room for one byte beyond the limit so that output over the limit is noticed
 * rather than cut off; the returned span points into that buffer.
 */
#include "vncclient/inflator.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vncclient {

namespace {

constexpr size_t kMinOutput = 64 * 1024;

}  // namespace

void Inflator::grow(size_t used, size_t limit) {
  // Example: capacity 0 and limit 100000 gives min(max(0, 65536), 100001) = 65536; the next grow
  // gives min(131072, 100001) = 100001.
  const size_t wanted = std::min(std::max(capacity_ * 2, kMinOutput), limit + 1);
  auto bigger = std::make_unique_for_overwrite<uint8_t[]>(wanted);
  if (used > 0) std::memcpy(bigger.get(), out_.get(), used);
  out_ = std::move(bigger);
  capacity_ = wanted;
}

Result<std::span<const uint8_t>> Inflator::Inflate(const uint8_t* chunk, size_t len, size_t limit) {
  size_t used = 0;
  for (;;) {
    // One byte of room beyond the limit tells a chunk that exceeds it.
    if (used == capacity_) {
      if (capacity_ > limit) {
        return Err("inflated data exceed " + std::to_string(limit) + " bytes");
      }
      grow(used, limit);
    }
    const size_t room = capacity_ - used;
    Result<size_t> made = stream_.Inflate(chunk, len, out_.get() + used, room);
    if (!made) return made.error();
    used += *made;
    if (*made < room) break;  // input used up: everything decodable is out
  }
  // The buffer may be larger than limit + 1 from an earlier chunk with a bigger limit, so the
  // output can pass the limit without filling the buffer.
  if (used > limit) return Err("inflated data exceed " + std::to_string(limit) + " bytes");
  return std::span<const uint8_t>(out_.get(), used);
}

}  // namespace vncclient
