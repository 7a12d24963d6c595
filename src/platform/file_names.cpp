#include "platform/file_names.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace morbelt {

namespace {

namespace fs = std::filesystem;

unsigned char ascii_lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_ascii_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(static_cast<unsigned char>(a[i])) !=
            ascii_lower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string resolve_file_name(const char* name) {
    std::string result(name);
    std::error_code ec;
    const fs::path path(result);
    if (result.empty() || fs::exists(fs::symlink_status(path, ec))) {
        return result;
    }
    const std::string last = path.filename().string();
    if (last.empty()) {
        return result;
    }
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string best;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        if (equal_ignoring_ascii_case(candidate, last) && (best.empty() || candidate < best)) {
            best = candidate;
        }
    }
    // The match differs from the last component in case only, so it has the
    // same length and replaces the name's tail in place.
    if (!best.empty() && best.size() == last.size() && result.size() >= last.size()) {
        result.replace(result.size() - last.size(), last.size(), best);
    }
    return result;
}

} // namespace morbelt
