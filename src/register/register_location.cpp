/*
 * Settles where the register is and how its location is shown. choose_register takes the option,
 * else the environment, else the per-user default, whose folder make_default_folder can make. The
 * rest tells a server's location from a file's by its text alone, opening nothing, and cuts the
 * password out of a server's. A URI and a key-value string have different grammars, so each has
 * its own cutter, and location_without_password picks between them by the tests is_server_location
 * uses.
 */
#include "register/register_location.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace morbelt {

namespace {

std::string environment(const char* name) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts.
    const char* value = std::getenv(name);
    // An unset variable reads as an empty one, so callers test only for empty.
    return value == nullptr ? "" : value;
}

} // namespace

std::string default_register_location() {
#ifdef _WIN32
    const std::string local = environment("LOCALAPPDATA");
    return local.empty() ? "" : local + "\\Morbelt\\history.db";
#else
    const std::string data = environment("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when it is an absolute path.
    if (!data.empty() && data[0] == '/') {
        return data + "/morbelt/history.db";
    }
    const std::string home = environment("HOME");
    return home.empty() ? "" : home + "/.local/share/morbelt/history.db";
#endif
}

RegisterChoice choose_register(const std::string* option) {
    RegisterChoice choice;
    if (option != nullptr) {
        choice.location = *option;
    } else {
        // A given option is final, even when empty; only an unset or empty MORBELT_HISTORY falls
        // through to the default.
        choice.location = environment("MORBELT_HISTORY");
        if (choice.location.empty()) {
            choice.location = default_register_location();
            choice.from_default = true;
        }
    }
    // Tested after the choice, so "off" works from the variable as well as from the option.
    choice.off = choice.location == "off";
    return choice;
}

namespace {

bool starts_with(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool is_uri(const std::string& location) {
    return starts_with(location, "postgresql://") || starts_with(location, "postgres://");
}

bool keyword_char(char c) {
    return (c >= 'a' && c <= 'z') || c == '_';
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// libpq decodes %XX in a URI's parameter names too.
std::string percent_decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the '%'; one cut short or not hexadecimal is copied
        // as it is. "pass%77ord" gives "password", since 0x77 is 'w'.
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string digits = text.substr(i + 1, 2);
            char* end = nullptr;
            const long value = std::strtol(digits.c_str(), &end, 16);
            if (end == digits.c_str() + 2) {
                out += static_cast<char>(value);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// A URI without the password of its user information and without a
// "password" query parameter.
std::string uri_without_password(const std::string& uri) {
    const std::size_t authority = uri.find("://") + 3;
    std::size_t authority_end = uri.find_first_of("/?#", authority);
    if (authority_end == std::string::npos) {
        authority_end = uri.size();
    }
    std::string out = uri.substr(0, authority);
    // The last '@' before the path, query or fragment ends the user information, so an '@' inside
    // the password is cut with it: "u:p@q@h" becomes "u@h".
    const std::size_t at = uri.rfind('@', authority_end - 1);
    if (at != std::string::npos && at >= authority && at < authority_end) {
        // When the first colon comes after the '@' it is the port's, not a password's, and the
        // user name is kept up to the '@'.
        const std::size_t colon = uri.find(':', authority);
        out += uri.substr(authority, (colon < at ? colon : at) - authority);
        out += uri.substr(at, authority_end - at);
    } else {
        out += uri.substr(authority, authority_end - authority);
    }
    const std::size_t query = uri.find('?', authority_end);
    const std::size_t fragment = uri.find('#', authority_end);
    // A '?' after the '#' belongs to the fragment, so there is no query to filter.
    if (query == std::string::npos || (fragment != std::string::npos && fragment < query)) {
        return out + uri.substr(authority_end);
    }
    out += uri.substr(authority_end, query - authority_end);
    const std::size_t query_end = fragment == std::string::npos ? uri.size() : fragment;
    std::string kept;
    std::size_t start = query + 1;
    // Each pass takes the text up to the next '&' or the query's end. Empty parameters are
    // dropped, and the '?' is written back only if something is kept: "?password=x&a=b" becomes
    // "?a=b", and "?password=x" becomes nothing.
    while (start <= query_end) {
        std::size_t amp = uri.find('&', start);
        if (amp == std::string::npos || amp > query_end) {
            amp = query_end;
        }
        const std::string parameter = uri.substr(start, amp - start);
        if (!parameter.empty() &&
            percent_decoded(parameter.substr(0, parameter.find('='))) != "password") {
            kept += (kept.empty() ? "" : "&") + parameter;
        }
        start = amp + 1;
    }
    if (!kept.empty()) {
        out += '?';
        out += kept;
    }
    return out + uri.substr(query_end);
}

// A key-value string without its password setting, read as libpq reads it:
// keyword, '=', a value that is a word or single-quoted with backslash escapes.
std::string key_values_without_password(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // The piece from start to i holds the spaces before the setting as well as the setting, so
        // leaving it out closes the gap.
        const std::size_t start = i;
        while (i < text.size() && is_space(text[i])) {
            ++i;
        }
        const std::size_t keyword_start = i;
        while (i < text.size() && text[i] != '=' && !is_space(text[i])) {
            ++i;
        }
        const std::string keyword = text.substr(keyword_start, i - keyword_start);
        while (i < text.size() && is_space(text[i])) {
            ++i;
        }
        if (i < text.size() && text[i] == '=') {
            ++i;
        }
        while (i < text.size() && is_space(text[i])) {
            ++i;
        }
        if (i < text.size() && text[i] == '\'') {
            for (++i; i < text.size() && text[i] != '\''; ++i) {
                // A backslash takes the next character with it, so an escaped quote does not end
                // the value.
                if (text[i] == '\\') {
                    ++i;
                }
            }
            i = i < text.size() ? i + 1 : i;
        } else {
            while (i < text.size() && !is_space(text[i])) {
                i += text[i] == '\\' ? 2 : 1;
            }
            i = i > text.size() ? text.size() : i;
        }
        if (keyword != "password") {
            out += text.substr(start, i - start);
        }
    }
    // A setting removed from the front leaves no space there.
    if (!text.empty() && !is_space(text[0])) {
        const std::size_t first = out.find_first_not_of(" \t\n\r\f\v");
        out.erase(0, first == std::string::npos ? out.size() : first);
    }
    return out;
}

} // namespace

bool is_server_location(const std::string& location) {
    if (is_uri(location)) {
        return true;
    }
    std::size_t i = 0;
    while (i < location.size() && is_space(location[i])) {
        ++i;
    }
    // The keyword must run straight into spaces or '='. "history.db" stops at its '.', and
    // "C:\data" has no lower-case letter to start with, so both are files.
    const std::size_t keyword_start = i;
    while (i < location.size() && keyword_char(location[i])) {
        ++i;
    }
    if (i == keyword_start) {
        return false;
    }
    while (i < location.size() && is_space(location[i])) {
        ++i;
    }
    return i < location.size() && location[i] == '=';
}

std::string location_without_password(const std::string& location) {
    if (is_uri(location)) {
        return uri_without_password(location);
    }
    return is_server_location(location) ? key_values_without_password(location) : location;
}

bool make_default_folder(const std::string& location, std::string& error) {
    const std::filesystem::path folder = std::filesystem::path(location).parent_path();
    std::error_code failure;
    // A location with no folder part needs none made.
    if (folder.empty() || std::filesystem::is_directory(folder, failure)) {
        return true;
    }
    // Missing parents are made too, and the call sets failure afresh, so what the directory test
    // left in it does not count.
    std::filesystem::create_directories(folder, failure);
    if (failure) {
        error = "cannot make the register's folder " + folder.string() + ": " + failure.message();
        return false;
    }
    return true;
}

} // namespace morbelt
