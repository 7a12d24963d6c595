/*
 * Turns a register row into one fixed sequence of bytes and hashes it after the previous record's
 * hash, which ties each record to those before it. A single template walks the row and hands its
 * bytes to either a string or a running SHA-256, so the string form shows just what the hash takes
 * in. A change to the order, tags or lengths written here would change the hashes of records
 * already stored.
 */
#include "register/canonical_record.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace morbelt {

namespace {

// The serialization is written once, here, to either of two ends: a string,
// or straight into the record's hash, so that appending a record builds no
// copy of its bytes.
struct ToString {
    std::string& out;
    void put(const void* bytes, std::size_t size) {
        out.append(static_cast<const char*>(bytes), size);
    }
};

struct ToHash {
    Sha256& hash;
    void put(const void* bytes, std::size_t size) { sha256_add(hash, bytes, size); }
};

template <typename Out> void put_u64(Out& out, std::uint64_t value) {
    char bytes[8];
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        // Shifting makes the bytes the same on any machine: 258 gives six zero bytes, then 1 and
        // 2.
        bytes[i] = static_cast<char>((value >> (56 - 8 * i)) & 0xFF);
    }
    out.put(bytes, sizeof bytes);
}

template <typename Out> void put_string(Out& out, const char* bytes, std::size_t size) {
    // The length goes first so that neighbours cannot run together: "ab", "c" and "a", "bc" give
    // different bytes.
    put_u64(out, size);
    out.put(bytes, size);
}

template <typename Out> void put_kind(Out& out, char kind) {
    out.put(&kind, 1);
}

template <typename Out> void put_value(Out& out, const RegisterValue& value) {
    switch (value.kind) {
    case ValueKind::null:
        put_kind(out, 'N');
        return;
    case ValueKind::integer:
        put_kind(out, 'I');
        put_u64(out, static_cast<std::uint64_t>(value.integer));
        return;
    case ValueKind::real:
        put_kind(out, 'R');
        // The bits themselves, so no digits are lost to formatting, and 0 and -0 hash differently.
        put_u64(out, std::bit_cast<std::uint64_t>(value.real));
        return;
    case ValueKind::text:
        put_kind(out, 'T');
        put_string(out, value.bytes.data(), value.bytes.size());
        return;
    case ValueKind::bytes:
        put_kind(out, 'B');
        put_string(out, value.bytes.data(), value.bytes.size());
        return;
    }
}

template <typename Out> void serialize(Out& out, const RegisterRow& row) {
    put_string(out, row.table->name, std::strlen(row.table->name));
    const std::vector<RegisterColumn>& columns = row.table->columns;
    // Every column but the last, record_sha256; a later version's only where
    // it holds a value.
    const std::size_t columns_hashed = columns.size() - 1;
    // Stands in for the values of a row shorter than its table's column list; static, so that
    // value_of can return a reference to it.
    static const RegisterValue none;
    const auto value_of = [&row](std::size_t i) -> const RegisterValue& {
        return i < row.values.size() ? row.values[i] : none;
    };
    const auto serialized = [&](std::size_t i) {
        // A null in a version 1 column is still written, as 'N'; in a later column it leaves no
        // trace, neither name nor count.
        return columns[i].since == 1 || value_of(i).kind != ValueKind::null;
    };
    // Counted in a pass of its own because the number precedes the fields; both loops must use the
    // same test.
    std::uint64_t fields = 0;
    for (std::size_t i = 0; i < columns_hashed; ++i) {
        fields += serialized(i) ? 1 : 0;
    }
    put_u64(out, fields);
    for (std::size_t i = 0; i < columns_hashed; ++i) {
        if (serialized(i)) {
            put_string(out, columns[i].name, std::strlen(columns[i].name));
            put_value(out, value_of(i));
        }
    }
}

} // namespace

std::string canonical_serialization(const RegisterRow& row) {
    std::string out;
    ToString to{out};
    serialize(to, row);
    return out;
}

Sha256Digest chain_start() {
    return Sha256Digest{};
}

Sha256Digest chained_hash(const Sha256Digest& previous, const RegisterRow& row) {
    Sha256 hash;
    sha256_start(hash);
    // Needs no length before it, as a digest's size is fixed.
    sha256_add(hash, previous.data(), previous.size());
    ToHash to{hash};
    serialize(to, row);
    return sha256_finish(hash);
}

bool digest_from_hex(const std::string& text, Sha256Digest& digest) {
    if (text.size() != 2 * digest.size()) {
        return false;
    }
    const auto nibble = [](char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = nibble(text[2 * i]);
        const int low = nibble(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            // The bytes before i are already overwritten here, so a caller must not use digest
            // after false.
            return false;
        }
        // "7f" gives 7 * 16 + 15 = 127.
        digest[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

} // namespace morbelt
