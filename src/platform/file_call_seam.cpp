#include "platform/file_call_seam.h"

#include <atomic>

namespace morbelt {

namespace {

// Read by the thread that flushes a group as by the main thread; set only
// while no group is in flight.
std::atomic<const FileCallSeam*> active_seam{nullptr};

} // namespace

void set_file_call_seam(const FileCallSeam* seam) {
    active_seam.store(seam, std::memory_order_release);
}

bool file_call_seam_set() {
    return active_seam.load(std::memory_order_acquire) != nullptr;
}

bool file_call_allowed(FileCall call, const NativeString& name, const NativeString& other,
                       const void* data, std::size_t size) {
    const FileCallSeam* const seam = active_seam.load(std::memory_order_acquire);
    return seam == nullptr || seam->before == nullptr ||
           seam->before(seam->context, call, name, other, data, size);
}

} // namespace morbelt
