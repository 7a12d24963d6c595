#include "platform/user_name.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

namespace morbelt {

std::string user_name() {
#ifdef _WIN32
    char name[257] = {};
    DWORD size = sizeof name;
    if (GetUserNameA(name, &size) == 0 || size == 0) {
        return {};
    }
    return std::string(name, size - 1);
#else
    // The account of the user id, not a variable that anyone may set.
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_name == nullptr) {
        return {};
    }
    return found->pw_name;
#endif
}

} // namespace morbelt
