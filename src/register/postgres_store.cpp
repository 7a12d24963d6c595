#include "register/postgres_store.h"

#include <libpq-fe.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace morbelt {

namespace {

// The types of the values the register binds and reads (PostgreSQL's own
// numbers for them, which its catalog fixes).
constexpr Oid BOOL_OID = 16;
constexpr Oid BYTEA_OID = 17;
constexpr Oid INT8_OID = 20;
constexpr Oid INT2_OID = 21;
constexpr Oid INT4_OID = 23;
constexpr Oid TEXT_OID = 25;
constexpr Oid FLOAT4_OID = 700;
constexpr Oid FLOAT8_OID = 701;

// The one lock that every writer of a register takes for its transaction, so
// that appends to the chain follow one another: an advisory lock of the
// register's schema (a database may hold registers in several). Any role may
// take it.
constexpr const char* APPEND_LOCK =
    "SELECT pg_advisory_xact_lock(730861451, CAST(oid AS INTEGER)) FROM pg_catalog.pg_namespace "
    "WHERE nspname = current_schema()";

// SQLSTATE of a lock not taken within lock_timeout.
constexpr const char* LOCK_NOT_AVAILABLE = "55P03";

// How long a connection may take before the station gives up, in seconds.
constexpr const char* CONNECT_TIMEOUT_S = "15";

void put_u64(std::string& out, std::uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

std::uint64_t get_unsigned(const char* data, int length) {
    std::uint64_t value = 0;
    for (int i = 0; i < length; ++i) {
        value = (value << 8) | static_cast<unsigned char>(data[i]);
    }
    return value;
}

// A big-endian two's complement number of 2, 4 or 8 bytes.
std::int64_t get_signed(const char* data, int length) {
    const std::uint64_t value = get_unsigned(data, length);
    if (length >= 8) {
        return static_cast<std::int64_t>(value);
    }
    const std::uint64_t sign = std::uint64_t{1} << (8 * length - 1);
    return static_cast<std::int64_t>((value ^ sign) - sign);
}

// The statement with each '?' outside quotes as $1, $2, ...
std::string numbered_parameters(const std::string& sql) {
    std::string out;
    int next = 1;
    char quote = 0;
    for (const char c : sql) {
        if (quote != 0) {
            quote = c == quote ? '\0' : quote;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$';
            out += std::to_string(next++);
        } else {
            out += c;
        }
    }
    return out;
}

// The first line of a libpq message, without its line end.
std::string first_line(const char* message) {
    std::string text = message == nullptr ? "" : message;
    const std::size_t end = text.find('\n');
    if (end != std::string::npos) {
        text.erase(end);
    }
    return text;
}

class PostgresStore final : public RegisterStore {
  public:
    PostgresStore(PGconn* connection, std::string shown, int timeout_ms)
        : connection_(connection), shown_(std::move(shown)), timeout_ms_(timeout_ms) {}
    ~PostgresStore() override { PQfinish(connection_); }
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    bool execute(const std::string& sql, const RegisterRowValues& parameters,
                 std::vector<RegisterRowValues>* rows,
                 const std::vector<ValueKind>& kinds) override {
        auto found = statements_.find(sql);
        if (found == statements_.end()) {
            found = statements_.emplace(sql, numbered_parameters(sql)).first;
        }
        // Every value bound in binary: bytes as bytea, never spliced into the
        // statement; a null's type is the one its place in it gives.
        const std::size_t count = parameters.size();
        std::vector<std::string> encoded(count);
        std::vector<Oid> types(count, 0);
        std::vector<const char*> values(count, nullptr);
        std::vector<int> lengths(count, 0);
        std::vector<int> formats(count, 1);
        for (std::size_t i = 0; i < count; ++i) {
            const RegisterValue& value = parameters[i];
            switch (value.kind) {
            case ValueKind::null:
                continue;
            case ValueKind::integer:
                types[i] = INT8_OID;
                put_u64(encoded[i], static_cast<std::uint64_t>(value.integer));
                break;
            case ValueKind::real:
                types[i] = FLOAT8_OID;
                put_u64(encoded[i], std::bit_cast<std::uint64_t>(value.real));
                break;
            case ValueKind::text:
                types[i] = TEXT_OID;
                encoded[i] = value.bytes;
                break;
            case ValueKind::bytes:
                types[i] = BYTEA_OID;
                encoded[i] = value.bytes;
                break;
            }
            values[i] = encoded[i].data();
            lengths[i] = static_cast<int>(encoded[i].size());
        }
        PGresult* result =
            PQexecParams(connection_, found->second.c_str(), static_cast<int>(count), types.data(),
                         values.data(), lengths.data(), formats.data(), 1);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            fail(result);
            PQclear(result);
            return false;
        }
        if (rows != nullptr && status == PGRES_TUPLES_OK) {
            const int row_count = PQntuples(result);
            for (int r = 0; r < row_count; ++r) {
                rows->push_back(read_row(result, r, kinds));
            }
        }
        PQclear(result);
        return true;
    }

    bool begin_append() override {
        if (!plain("BEGIN")) {
            return false;
        }
        if (!plain(APPEND_LOCK)) {
            // Not taken within the wait: the transaction ends here, as it
            // does where a file's writer gives up.
            const std::string why = error_;
            rollback();
            error_ = why;
            return false;
        }
        return true;
    }
    bool begin_read() override { return plain("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"); }
    bool commit() override {
        // A transaction that failed ends in a rollback whatever COMMIT says.
        PGresult* result = PQexec(connection_, "COMMIT");
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK &&
                        std::strcmp(PQcmdStatus(result), "COMMIT") == 0;
        if (!ok) {
            if (PQresultStatus(result) == PGRES_COMMAND_OK) {
                error_ = shown_ + ": the transaction failed and was rolled back";
            } else {
                fail(result);
            }
        }
        PQclear(result);
        return ok;
    }
    void rollback() override {
        if (PQtransactionStatus(connection_) != PQTRANS_IDLE &&
            PQstatus(connection_) == CONNECTION_OK) {
            PQclear(PQexec(connection_, "ROLLBACK"));
        }
    }

    bool table_names(std::vector<std::string>& names) override {
        std::vector<RegisterRowValues> rows;
        if (!execute("SELECT CAST(tablename AS TEXT) FROM pg_catalog.pg_tables WHERE "
                     "schemaname = current_schema()",
                     {}, &rows, {ValueKind::text})) {
            return false;
        }
        for (const RegisterRowValues& row : rows) {
            names.push_back(row[0].bytes);
        }
        return true;
    }

    bool ready_for_writing() override { return true; }

    const char* bytes_type() const override { return "BYTEA"; }

    bool file_copy(std::string& /*bytes*/) override {
        error_ = shown_ + ": a server register is copied record by record";
        return false;
    }

    const std::string& error() const override { return error_; }

    // Sets the session up: how long a writer waits for the chain's lock.
    bool start() { return plain(("SET lock_timeout = " + std::to_string(timeout_ms_)).c_str()); }

  private:
    bool plain(const char* sql) {
        PGresult* result = PQexec(connection_, sql);
        const ExecStatusType status = PQresultStatus(result);
        const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (!ok) {
            fail(result);
        }
        PQclear(result);
        return ok;
    }

    void fail(const PGresult* result) {
        if (PQstatus(connection_) != CONNECTION_OK) {
            error_ = shown_ + ": the connection to the server was lost (" +
                     first_line(PQerrorMessage(connection_)) + ")";
            return;
        }
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        if (state != nullptr && std::strcmp(state, LOCK_NOT_AVAILABLE) == 0) {
            error_ = shown_ + " is locked by another program for longer than " +
                     std::to_string(timeout_ms_ / 1000) + " s; try again when it is done";
            return;
        }
        const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
        error_ =
            shown_ + ": " +
            (primary != nullptr ? std::string(primary) : first_line(PQerrorMessage(connection_)));
    }

    // Each value as its column's kind, from the binary form of its type.
    static RegisterRowValues read_row(const PGresult* result, int r,
                                      const std::vector<ValueKind>& kinds) {
        RegisterRowValues row;
        const int columns = PQnfields(result);
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(result, r, c) != 0) {
                row.push_back(null_value());
                continue;
            }
            const ValueKind kind =
                static_cast<std::size_t>(c) < kinds.size() ? kinds[c] : ValueKind::text;
            const char* data = PQgetvalue(result, r, c);
            const int length = PQgetlength(result, r, c);
            const Oid type = PQftype(result, c);
            const bool whole =
                type == INT8_OID || type == INT4_OID || type == INT2_OID || type == BOOL_OID;
            if (kind == ValueKind::integer && whole) {
                row.push_back(integer_value(get_signed(data, length)));
            } else if (kind == ValueKind::real && type == FLOAT8_OID && length == 8) {
                row.push_back(real_value(std::bit_cast<double>(get_unsigned(data, 8))));
            } else if (kind == ValueKind::real && type == FLOAT4_OID && length == 4) {
                const auto bits = static_cast<std::uint32_t>(get_unsigned(data, 4));
                row.push_back(real_value(std::bit_cast<float>(bits)));
            } else if (kind == ValueKind::bytes) {
                row.push_back(bytes_value(std::string(data, static_cast<std::size_t>(length))));
            } else {
                row.push_back(text_value(std::string(data, static_cast<std::size_t>(length))));
            }
        }
        return row;
    }

    PGconn* connection_;
    std::string shown_;
    int timeout_ms_;
    std::string error_;
    std::unordered_map<std::string, std::string> statements_; // '?' form to $n form
};

} // namespace

std::unique_ptr<RegisterStore> open_postgres_store(const std::string& location,
                                                   const std::string& shown, int busy_timeout_ms,
                                                   std::string& error) {
    // The location is expanded as libpq expands a dbname that is a URI or a
    // key-value string; its own settings override the timeout given before it.
    const char* keywords[] = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
    const char* values[] = {CONNECT_TIMEOUT_S, "morbelt", location.c_str(), nullptr};
    PGconn* connection = PQconnectdbParams(keywords, values, 1);
    if (connection == nullptr) {
        error = shown + ": cannot connect to the server: out of memory";
        return nullptr;
    }
    if (PQstatus(connection) != CONNECTION_OK) {
        std::string why = PQerrorMessage(connection);
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) {
            why.pop_back();
        }
        for (char& c : why) {
            c = c == '\n' ? ' ' : c;
        }
        error = shown + ": cannot connect to the register's server: " + why;
        PQfinish(connection);
        return nullptr;
    }
    auto store = std::make_unique<PostgresStore>(connection, shown, busy_timeout_ms);
    if (!store->start()) {
        error = store->error();
        return nullptr;
    }
    return store;
}

} // namespace morbelt
