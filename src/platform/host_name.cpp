#include "platform/host_name.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <unistd.h>
#endif

namespace morbelt {

std::string host_name() {
#ifdef _WIN32
    char name[256] = {};
    DWORD size = sizeof name;
    if (GetComputerNameA(name, &size) == 0) {
        return {};
    }
    return std::string(name, size);
#else
    // Longer than any host name a system allows; a name cut at the end of the
    // buffer is not guaranteed to be terminated, so the last byte stays zero.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
#endif
}

} // namespace morbelt
