#include "report/html_text.h"

#include "platform/markup_entity.h"

namespace morbelt {

std::string html_text(const std::string& utf8) {
    std::string escaped;
    escaped.reserve(utf8.size() + 16);
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (const char* entity = markup_entity(c)) {
            escaped += entity;
        } else if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
            // U+2400 + byte, or U+2421 for DEL, in UTF-8: E2 90 xx.
            const unsigned picture = byte == 0x7F ? 0x21 : byte;
            escaped += static_cast<char>(0xE2);
            escaped += static_cast<char>(0x90);
            escaped += static_cast<char>(0x80 + picture);
        } else {
            escaped += c;
        }
    }
    return escaped;
}

} // namespace morbelt
