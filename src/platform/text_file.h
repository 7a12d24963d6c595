#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/log_file.h"

namespace morbelt {

// An input stream that reads as a Windows text-mode stream does, on every
// platform: a CR directly before an LF is dropped, a byte 0x1A ends the file.
// It reads either a file (opened in binary) or a block of memory.
struct TextIn {
    std::FILE* file = nullptr;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    int pending = -1;    // a byte read ahead while looking past a CR
    bool ended = false;  // end of file or Ctrl-Z seen
    bool failed = false; // an I/O error while reading
};

// Opens path for reading, its name matched ignoring case. Fails for a path
// that names a directory. A file held (see held_files.h) is read from memory.
bool text_open(TextIn& in, const char* path);
// Reads from memory; nothing to close.
void text_open_memory(TextIn& in, const void* data, std::size_t size);
// As fgets: at most size - 1 characters, up to and including the next LF,
// zero-terminated. False when no character was left (or on an I/O error;
// see in.failed).
bool text_gets(TextIn& in, char* buffer, int size);
// The same read, giving the number of characters taken (0 where text_gets
// gives false), so that a zero byte inside the line is counted too.
int text_read(TextIn& in, char* buffer, int size);
// Closes the file; false when closing failed.
bool text_close(TextIn& in);

// Appends text to out as a Windows text-mode stream stores it: every "\n"
// becomes CR LF.
void append_text(std::string& out, const char* text, std::size_t length);
// Appends the text that format and args give, as append_text does; returns its
// length before the translation, or a negative value on a format error.
int append_vprintf(std::string& out, const char* format, std::va_list args);

// Output as a Windows text-mode stream stores it: every "\n" becomes CR LF.
bool text_write(std::FILE* file, const char* text, std::size_t length);
bool text_puts(std::FILE* file, const char* text);
int text_vprintf(std::FILE* file, const char* format, std::va_list args);
int text_printf(std::FILE* file, const char* format, ...) MORBELT_PRINTF(2, 3);

} // namespace morbelt
