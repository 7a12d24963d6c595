/*
 * Reads and writes text with Windows line ends. Input passes from a file or memory block through
 * raw_byte to text_byte, which folds CR LF and stops at 0x1A, and then into the buffer that
 * text_read fills; TextIn carries position, read-ahead byte and flags between calls. Output is
 * expanded in a string by append_text before fwrite sees it. Close a TextIn before opening it
 * again, since opening overwrites its file pointer.
 */
#include "platform/text_file.h"

#include <cstring>
#include <string>

#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/held_files.h"

namespace morbelt {

namespace {

constexpr int CTRL_Z = 0x1A;

// Next raw byte of the source, or EOF. An I/O error is remembered and ends input.
int raw_byte(TextIn& in) {
    if (in.file == nullptr) {
        return in.pos < in.size ? in.data[in.pos++] : EOF;
    }
    // One thread reads each stream, so the stream's lock is not needed.
#ifdef _WIN32
    const int c = _getc_nolock(in.file);
#else
    const int c = getc_unlocked(in.file); // NOLINT(concurrency-mt-unsafe): see above
#endif
    if (c == EOF && std::ferror(in.file)) {
        in.failed = true;
    }
    return c;
}

// Next byte after text-mode translation, or EOF.
int text_byte(TextIn& in) {
    if (in.ended) {
        return EOF;
    }
    int c = in.pending;
    in.pending = -1;
    if (c < 0) {
        c = raw_byte(in);
    }
    if (c == EOF || c == CTRL_Z) {
        in.ended = true;
        return EOF;
    }
    if (c == '\r') {
        // A CR needs one byte of look-ahead. In CR CR LF the second CR waits in pending and then
        // meets the LF itself, so the caller gets CR LF. At the end of input pending becomes EOF,
        // which is negative and so counts as nothing kept.
        const int next = raw_byte(in);
        if (next == '\n') {
            return '\n';
        }
        in.pending = next;
    }
    return c;
}

} // namespace

bool text_open(TextIn& in, const char* path) {
    in = TextIn{};
    const std::string name = resolve_file_to_read(path);
    if (const HeldFile* held = held_file(name); held != nullptr) {
        // A held file marked as not opened fails here, without a try on disk.
        if (held->opened) {
            text_open_memory(in, held->bytes->data(), held->bytes->size());
        }
        return held->opened;
    }
    in.file = open_for_reading(name);
    return in.file != nullptr;
}

void text_open_memory(TextIn& in, const void* data, std::size_t size) {
    in = TextIn{};
    // Just the pointer is kept, so the block must outlive the reads.
    in.data = static_cast<const unsigned char*>(data);
    in.size = size;
}

int text_read(TextIn& in, char* buffer, int size) {
    if (size <= 0) {
        return 0;
    }
    int length = 0;
    // One place is left for the closing zero: size 30 takes at most 29 characters, and the rest of
    // a longer line comes with the next call.
    while (length < size - 1) {
        const int c = text_byte(in);
        if (c == EOF) {
            break;
        }
        buffer[length++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    buffer[length] = '\0';
    return in.failed ? 0 : length;
}

bool text_gets(TextIn& in, char* buffer, int size) {
    return text_read(in, buffer, size) > 0;
}

bool text_close(TextIn& in) {
    bool ok = !in.failed;
    if (in.file != nullptr) {
        // fclose stands before ok in the condition, so the file is closed even when a read has
        // failed.
        ok = std::fclose(in.file) == 0 && ok;
        in.file = nullptr;
    }
    return ok;
}

void append_text(std::string& out, const char* text, std::size_t length) {
    const char* const end = text + length;
    for (const char* p = text; p != end;) {
        const char* line_feed = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (line_feed == nullptr) {
            out.append(p, end);
            break;
        }
        out.append(p, line_feed);
        out.append("\r\n", 2);
        p = line_feed + 1;
    }
}

int append_vprintf(std::string& out, const char* format, std::va_list args) {
    char small[512];
    std::va_list copy;
    // Formatting uses up a va_list, so the first try works on a copy and args stays fresh for the
    // second.
    va_copy(copy, args);
    const int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0) {
        return length;
    }
    // A length of 511 still fits with its zero; 512 takes the larger buffer.
    if (static_cast<std::size_t>(length) < sizeof small) {
        append_text(out, small, static_cast<std::size_t>(length));
    } else {
        std::string large(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(large.data(), large.size(), format, args);
        append_text(out, large.data(), static_cast<std::size_t>(length));
    }
    return length;
}

bool text_write(std::FILE* file, const char* text, std::size_t length) {
    std::string out;
    append_text(out, text, length);
    return std::fwrite(out.data(), 1, out.size(), file) == out.size();
}

bool text_puts(std::FILE* file, const char* text) {
    return text_write(file, text, std::strlen(text));
}

int text_vprintf(std::FILE* file, const char* format, std::va_list args) {
    std::string out;
    const int length = append_vprintf(out, format, args);
    if (length < 0) {
        return length;
    }
    return std::fwrite(out.data(), 1, out.size(), file) == out.size() ? length : -1;
}

int text_printf(std::FILE* file, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int result = text_vprintf(file, format, args);
    va_end(args);
    return result;
}

} // namespace morbelt
