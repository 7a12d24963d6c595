#include "register/canonical_record.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace morbelt {

namespace {

void append_u64(std::string& out, std::uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

void append_string(std::string& out, const std::string& bytes) {
    append_u64(out, bytes.size());
    out += bytes;
}

void append_value(std::string& out, const RegisterValue& value) {
    switch (value.kind) {
    case ValueKind::null:
        out += 'N';
        return;
    case ValueKind::integer:
        out += 'I';
        append_u64(out, static_cast<std::uint64_t>(value.integer));
        return;
    case ValueKind::real:
        out += 'R';
        append_u64(out, std::bit_cast<std::uint64_t>(value.real));
        return;
    case ValueKind::text:
        out += 'T';
        append_string(out, value.bytes);
        return;
    case ValueKind::bytes:
        out += 'B';
        append_string(out, value.bytes);
        return;
    }
}

} // namespace

std::string canonical_serialization(const RegisterRow& row) {
    std::string out;
    append_string(out, row.table->name);
    const std::vector<RegisterColumn>& columns = row.table->columns;
    // Every column but the last, record_sha256; a later version's only where
    // it holds a value.
    const std::size_t columns_hashed = columns.size() - 1;
    static const RegisterValue none;
    const auto value_of = [&row](std::size_t i) -> const RegisterValue& {
        return i < row.values.size() ? row.values[i] : none;
    };
    const auto serialized = [&](std::size_t i) {
        return columns[i].since == 1 || value_of(i).kind != ValueKind::null;
    };
    std::uint64_t fields = 0;
    for (std::size_t i = 0; i < columns_hashed; ++i) {
        fields += serialized(i) ? 1 : 0;
    }
    append_u64(out, fields);
    for (std::size_t i = 0; i < columns_hashed; ++i) {
        if (serialized(i)) {
            append_string(out, columns[i].name);
            append_value(out, value_of(i));
        }
    }
    return out;
}

Sha256Digest chain_start() {
    return Sha256Digest{};
}

Sha256Digest chained_hash(const Sha256Digest& previous, const RegisterRow& row) {
    const std::string serialized = canonical_serialization(row);
    Sha256 hash;
    sha256_start(hash);
    sha256_add(hash, previous.data(), previous.size());
    sha256_add(hash, serialized.data(), serialized.size());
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
            return false;
        }
        digest[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

} // namespace morbelt
