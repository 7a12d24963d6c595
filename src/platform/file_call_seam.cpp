#include "platform/file_call_seam.h"

namespace morbelt {

namespace {

const FileCallSeam* active_seam = nullptr;

} // namespace

void set_file_call_seam(const FileCallSeam* seam) {
    active_seam = seam;
}

bool file_call_allowed(FileCall call, const NativeString& name, const NativeString& other,
                       const void* data, std::size_t size) {
    return active_seam == nullptr || active_seam->before == nullptr ||
           active_seam->before(active_seam->context, call, name, other, data, size);
}

} // namespace morbelt
