/*
 * Escapes byte by byte: markup characters first, then control bytes, while the rest is copied, so
 * multi-byte UTF-8 sequences pass through whole.
 */
#include "report/html_text.h"

#include "platform/markup_entity.h"
#include "platform/utf8_text.h"

namespace morbelt {

std::string html_text(const std::string& utf8) {
    std::string escaped;
    escaped.reserve(utf8.size() + 16);
    for (const char c : utf8) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for controls.
        const auto byte = static_cast<unsigned char>(c);
        if (const char* entity = markup_entity(c)) {
            escaped += entity;
        } else if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
            // The control's picture: U+2400 + byte, or U+2421 for DEL.
            append_utf8(escaped, byte == 0x7F ? U'\u2421' : U'\u2400' + byte);
        } else {
            escaped += c;
        }
    }
    return escaped;
}

} // namespace morbelt
