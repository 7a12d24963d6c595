#include "platform/native_name.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#endif

namespace morbelt {

namespace {

std::string folder_for_names;

#ifdef _WIN32

// The code page that the narrow file calls of the C library convert with.
UINT file_code_page() {
    return AreFileApisANSI() ? CP_ACP : CP_OEMCP;
}

// Longest path that the plain (not extended-length) form takes: MAX_PATH less
// its terminator.
constexpr std::size_t PLAIN_PATH_LIMIT = MAX_PATH - 1;

std::wstring widen(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    const UINT code_page = file_code_page();
    const int length = static_cast<int>(name.size());
    const int wide_length = MultiByteToWideChar(code_page, 0, name.data(), length, nullptr, 0);
    if (wide_length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    MultiByteToWideChar(code_page, 0, name.data(), length, wide.data(), wide_length);
    return wide;
}

// A path longer than the plain form allows is given in the extended-length
// form, which takes a full path without "." or ".." parts; GetFullPathNameW
// makes it one exactly as the system would have taken the short form.
std::wstring with_length_limit_lifted(const std::wstring& wide) {
    if (wide.rfind(L"\\\\?\\", 0) == 0) {
        return wide;
    }
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return wide;
    }
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) {
        return wide;
    }
    full.resize(length);
    if (full.size() <= PLAIN_PATH_LIMIT) {
        return wide;
    }
    if (full.rfind(L"\\\\", 0) == 0) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

#endif

} // namespace

bool is_absolute(const std::string& name) {
#ifdef _WIN32
    // Rooted ("\x", "/x", "\\server\share") or on a drive ("C:x", "C:\x"):
    // the working folder does not apply, as the current directory would not.
    return (!name.empty() && (name[0] == '\\' || name[0] == '/')) ||
           (name.size() >= 2 && name[1] == ':');
#else
    return !name.empty() && name[0] == '/';
#endif
}

void set_working_folder(const std::string& folder) {
    folder_for_names = folder;
}

const std::string& working_folder() {
    return folder_for_names;
}

std::string in_working_folder(const std::string& name) {
    if (folder_for_names.empty() || is_absolute(name)) {
        return name;
    }
    if (last_component(folder_for_names) == folder_for_names.size()) {
        return folder_for_names + name; // the folder ends in a separator
    }
    return folder_for_names + "/" + name;
}

NativeString native_name(const std::string& name) {
#ifdef _WIN32
    return with_length_limit_lifted(widen(in_working_folder(name)));
#else
    return in_working_folder(name);
#endif
}

bool program_name(const NativeString& native, std::string& name) {
#ifdef _WIN32
    name.clear();
    if (native.empty()) {
        return true;
    }
    const UINT code_page = file_code_page();
    // Best-fit mappings would give a name that opens another file, or none.
    const DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int length = static_cast<int>(native.size());
    const int narrow_length =
        WideCharToMultiByte(code_page, flags, native.data(), length, nullptr, 0, nullptr, nullptr);
    if (narrow_length <= 0) {
        return false;
    }
    name.assign(static_cast<std::size_t>(narrow_length), '\0');
    BOOL used_default = FALSE;
    WideCharToMultiByte(code_page, flags, native.data(), length, name.data(), narrow_length,
                        nullptr, code_page == CP_UTF8 ? nullptr : &used_default);
    return used_default == FALSE && widen(name) == native;
#else
    name = native;
    return true;
#endif
}

} // namespace morbelt
