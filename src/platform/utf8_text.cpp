/*
 * Turns bytes of uncertain encoding into UTF-8. text_as_utf8 walks the input, copying what
 * sequence_at accepts as well-formed and passing other bytes, mapped through CP1252_HIGH where it
 * has an entry, to append_utf8. name_as_utf8 goes through UTF-16 on Windows and falls back to
 * text_as_utf8 when a conversion gives no length.
 */
#include "platform/utf8_text.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#endif

namespace morbelt {

namespace {

// The characters of Windows-1252 at 0x80 to 0x9F; 0 where it has none, and
// the byte then stands for the Latin-1 control of the same value.
constexpr char16_t CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool continuation(const std::string& bytes, std::size_t at) {
    return at < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at i (no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0.
std::size_t sequence_at(const std::string& bytes, std::size_t i) {
    // Reads bytes[i] unchecked, so i must be below the size.
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF; // bounds of the second byte
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte's range is narrowed for four leads: E0 80 would be overlong, ED A0 a
        // surrogate, F0 80 overlong and F4 90 past U+10FFFF.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + 1 >= bytes.size()) {
        return 0;
    }
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    if (second < low || second > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (!continuation(bytes, i + k)) {
            return 0;
        }
    }
    return length;
}

} // namespace

// Each branch puts the top bits in the lead byte and six bits in each byte after it: 0x20AC gives
// E2 82 AC. Surrogates are not filtered out.
void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string text_as_utf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        // UTF-8 is tried first, so C3 A9 stays one character although both bytes are also
        // Windows-1252 letters.
        const std::size_t length = sequence_at(bytes, i);
        if (length > 0) {
            out.append(bytes, i, length);
            i += length;
            continue;
        }
        // One byte is consumed, so a sequence may start at the very next one. E9 before a space is
        // no sequence and becomes C3 A9; 80 becomes E2 82 AC.
        const auto byte = static_cast<unsigned char>(bytes[i++]);
        const char16_t mapped = byte >= 0x80 && byte < 0xA0 ? CP1252_HIGH[byte - 0x80] : 0;
        append_utf8(out, mapped != 0 ? mapped : byte);
    }
    return out;
}

std::string name_as_utf8(const std::string& name) {
#ifdef _WIN32
    // MultiByteToWideChar fails on a length of zero, so an empty name returns early.
    if (name.empty()) {
        return name;
    }
    const UINT code_page = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    const int length = static_cast<int>(name.size());
    // The first call measures and the second fills. Explicit lengths mean that no closing zero is
    // counted.
    const int wide_length = MultiByteToWideChar(code_page, 0, name.data(), length, nullptr, 0);
    if (wide_length <= 0) {
        return text_as_utf8(name);
    }
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    MultiByteToWideChar(code_page, 0, name.data(), length, wide.data(), wide_length);
    const int utf8_length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
    if (utf8_length <= 0) {
        return text_as_utf8(name);
    }
    std::string utf8(static_cast<std::size_t>(utf8_length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, utf8.data(), utf8_length, nullptr,
                        nullptr);
    return utf8;
#else
    return text_as_utf8(name);
#endif
}

} // namespace morbelt
