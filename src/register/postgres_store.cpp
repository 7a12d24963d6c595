#include "register/postgres_store.h"

#include <libpq-fe.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "register/register_schema.h"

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
// And of arrays of them, which carry a group's rows to the server column by
// column.
constexpr Oid BYTEA_ARRAY_OID = 1001;
constexpr Oid TEXT_ARRAY_OID = 1009;
constexpr Oid INT8_ARRAY_OID = 1016;
constexpr Oid FLOAT8_ARRAY_OID = 1022;

// The one lock that every writer of a register takes for its transaction, so
// that appends to the chain follow one another: an advisory lock of the
// register's schema (a database may hold registers in several). Any role may
// take it. Sent with the transaction's start and the wait's limit, in one
// round trip to the server.
constexpr const char* APPEND_LOCK =
    "SELECT pg_advisory_xact_lock(730861451, CAST(oid AS INTEGER)) FROM pg_catalog.pg_namespace "
    "WHERE nspname = current_schema()";

// A statement of an append transaction run this often is prepared on the
// server and run by name from then on: a group's inserts and look-ups are
// parsed and planned once. Preparing goes in the pipeline with the statement's
// first run by name; a reader, outside one, would pay a round trip for it, and
// runs every statement unnamed.
constexpr int PREPARE_AT_USE = 2;
// The most statements one connection prepares; any further ones run unnamed.
constexpr std::size_t MOST_PREPARED = 64;

// SQLSTATE of a lock not taken within lock_timeout.
constexpr const char* LOCK_NOT_AVAILABLE = "55P03";

// How long a connection may take before the station gives up, in seconds.
constexpr const char* CONNECT_TIMEOUT_S = "15";

void put_u64(std::string& out, std::uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

// A value in the binary form of its kind's type: the form a parameter and an
// element of an array take alike.
void put_value(std::string& out, const RegisterValue& value) {
    switch (value.kind) {
    case ValueKind::integer:
        put_u64(out, static_cast<std::uint64_t>(value.integer));
        break;
    case ValueKind::real:
        put_u64(out, std::bit_cast<std::uint64_t>(value.real));
        break;
    case ValueKind::text:
    case ValueKind::bytes:
        out += value.bytes;
        break;
    case ValueKind::null:
        break;
    }
}

// The server's types of a value of kind and of an array of them; 0 for null.
struct ServerTypes {
    Oid value;
    Oid array;
};

ServerTypes types_of(ValueKind kind) {
    switch (kind) {
    case ValueKind::integer:
        return {INT8_OID, INT8_ARRAY_OID};
    case ValueKind::real:
        return {FLOAT8_OID, FLOAT8_ARRAY_OID};
    case ValueKind::text:
        return {TEXT_OID, TEXT_ARRAY_OID};
    case ValueKind::bytes:
        return {BYTEA_OID, BYTEA_ARRAY_OID};
    case ValueKind::null:
        break;
    }
    return {0, 0};
}

// Column column of rows as a one-dimensional array of element type, in the
// binary form of PostgreSQL's arrays: the number of dimensions, whether any
// element is null, the element's type, the length and lower bound, then each
// element's length (-1 for a null) and bytes.
std::string column_array(const std::vector<RegisterRowValues>& rows, std::size_t column,
                         Oid element) {
    bool any_null = false;
    std::size_t size = 20;
    for (const RegisterRowValues& row : rows) {
        any_null = any_null || row[column].kind == ValueKind::null;
        size += 4 + row[column].bytes.size() + 8;
    }
    std::string out;
    out.reserve(size);
    put_u32(out, 1);
    put_u32(out, any_null ? 1 : 0);
    put_u32(out, element);
    put_u32(out, static_cast<std::uint32_t>(rows.size()));
    put_u32(out, 1);
    for (const RegisterRowValues& row : rows) {
        const RegisterValue& value = row[column];
        if (value.kind == ValueKind::null) {
            put_u32(out, 0xFFFFFFFF);
            continue;
        }
        const std::size_t at = out.size();
        put_u32(out, 0);
        put_value(out, value);
        const auto length = static_cast<std::uint32_t>(out.size() - at - 4);
        for (int i = 0; i < 4; ++i) {
            out[at + static_cast<std::size_t>(i)] =
                static_cast<char>((length >> (8 * (3 - i))) & 0xFF);
        }
    }
    return out;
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

// BEGIN, the lock's wait limited to timeout_ms, and the lock; appended piece
// by piece, as GCC 12's Release build misreads a literal plus a string.
std::string append_start(int timeout_ms) {
    std::string sql = "BEGIN; SET LOCAL lock_timeout = ";
    sql += std::to_string(timeout_ms);
    sql += "; ";
    sql += APPEND_LOCK;
    return sql;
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
        : connection_(connection), shown_(std::move(shown)), timeout_ms_(timeout_ms),
          begin_append_(append_start(timeout_ms)) {}
    ~PostgresStore() override { PQfinish(connection_); }
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    bool execute(const std::string& sql, const RegisterRowValues& parameters,
                 std::vector<RegisterRowValues>* rows,
                 const std::vector<ValueKind>& kinds) override {
        // Every value bound in binary: bytes as bytea, never spliced into the
        // statement; a null's type is the one its place in it gives.
        Bound bound(parameters.size());
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const RegisterValue& value = parameters[i];
            if (value.kind != ValueKind::null) {
                bound.types[i] = types_of(value.kind).value;
                put_value(bound.encoded[i], value);
                bound.null[i] = false;
            }
        }
        return run(sql, bound, PREPARE_AT_USE, rows, kinds);
    }

    // A group's rows as one statement: each column an array, unnested into
    // rows by the server. Its text and types are the same for any number of
    // rows, so it is prepared once. A row whose values are not of their
    // columns' kinds goes as it did on its own.
    bool insert_rows(const RegisterTable& table,
                     const std::vector<RegisterRowValues>& rows) override {
        const std::size_t columns = table.columns.size();
        bool as_columns = !rows.empty();
        for (const RegisterRowValues& row : rows) {
            as_columns = as_columns && row.size() == columns;
            for (std::size_t c = 0; as_columns && c < columns; ++c) {
                as_columns = row[c].kind == ValueKind::null || row[c].kind == table.columns[c].kind;
            }
        }
        if (!as_columns) {
            const std::string sql = insert_statement(table);
            for (const RegisterRowValues& row : rows) {
                if (!execute(sql, row, nullptr, {})) {
                    return false;
                }
            }
            return true;
        }
        Bound bound(columns);
        std::string sql = std::string("INSERT INTO ") + table.name + " (" + column_list(table) +
                          ") SELECT * FROM unnest(";
        for (std::size_t c = 0; c < columns; ++c) {
            sql += c == 0 ? "?" : ", ?";
            const ServerTypes types = types_of(table.columns[c].kind);
            bound.types[c] = types.array;
            bound.encoded[c] = column_array(rows, c, types.value);
            bound.null[c] = false;
        }
        sql += ')';
        return run(sql, bound, 1, nullptr, {});
    }

    bool begin_append() override {
        if (!plain(begin_append_.c_str())) {
            // Not taken within the wait: the transaction ends here, as it
            // does where a file's writer gives up.
            const std::string why = error_;
            rollback();
            error_ = why;
            return false;
        }
        // The appends of a group go to the server without waiting each for
        // its answer (libpq's pipeline): a round trip per look-up, not one
        // per statement.
        pipelined_ = PQenterPipelineMode(connection_) == 1;
        return true;
    }
    bool begin_read() override { return plain("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"); }
    bool commit() override {
        // A transaction that failed ends in a rollback whatever COMMIT says.
        std::string status;
        bool ok = false;
        if (pipelined_) {
            ok = PQsendQueryParams(connection_, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr,
                                   1) == 1;
            if (ok) {
                unread_ += 1;
            } else {
                fail(nullptr);
            }
            ok = end_pipeline(&status) && ok;
        } else {
            PGresult* result = PQexec(connection_, "COMMIT");
            ok = PQresultStatus(result) == PGRES_COMMAND_OK;
            if (ok) {
                status = PQcmdStatus(result);
            } else {
                fail(result);
            }
            PQclear(result);
        }
        if (ok && status != "COMMIT") {
            error_ = shown_ + ": the transaction failed and was rolled back";
            ok = false;
        }
        if (!ok) {
            rollback();
        }
        return ok;
    }
    void rollback() override {
        if (pipelined_) {
            const std::string why = error_;
            end_pipeline(nullptr);
            error_ = why;
        }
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

  private:
    // The values bound to a statement, each in binary, with its type (0 for
    // a null, whose type its place in the statement gives).
    struct Bound {
        explicit Bound(std::size_t count)
            : encoded(count), types(count, 0), null(count, true), values(count, nullptr),
              lengths(count, 0), formats(count, 1) {}
        std::vector<std::string> encoded;
        std::vector<Oid> types;
        std::vector<bool> null;
        std::vector<const char*> values;
        std::vector<int> lengths;
        std::vector<int> formats;
    };

    // Runs sql ('?' for each value of bound), prepared on the server from its
    // prepare_at-th run on, in the pipeline of an append or on its own.
    bool run(const std::string& sql, Bound& bound, int prepare_at,
             std::vector<RegisterRowValues>* rows, const std::vector<ValueKind>& kinds) {
        for (std::size_t i = 0; i < bound.types.size(); ++i) {
            if (!bound.null[i]) {
                bound.values[i] = bound.encoded[i].data();
                bound.lengths[i] = static_cast<int>(bound.encoded[i].size());
            }
        }
        std::vector<Oid>& types = bound.types;
        std::vector<const char*>& values = bound.values;
        std::vector<int>& lengths = bound.lengths;
        std::vector<int>& formats = bound.formats;
        // A statement's types are part of what is prepared: the same text with
        // a null elsewhere is another statement.
        std::string key = sql;
        for (const Oid type : types) {
            key += ',';
            key += std::to_string(type);
        }
        auto found = statements_.find(key);
        if (found == statements_.end()) {
            found = statements_.emplace(key, Statement{numbered_parameters(sql), 0, ""}).first;
        }
        Statement& statement = found->second;
        statement.uses += 1;
        if (pipelined_) {
            const int n = static_cast<int>(bound.types.size());
            if (statement.name.empty() && statement.uses >= prepare_at &&
                prepared_ < MOST_PREPARED) {
                statement.name = next_name();
                prepared_in_pipeline_.push_back(&statement);
                if (PQsendPrepare(connection_, statement.name.c_str(), statement.text.c_str(), n,
                                  types.data()) != 1) {
                    fail(nullptr);
                    return false;
                }
                unread_ += 1;
            }
            const int sent =
                statement.name.empty()
                    ? PQsendQueryParams(connection_, statement.text.c_str(), n, types.data(),
                                        values.data(), lengths.data(), formats.data(), 1)
                    : PQsendQueryPrepared(connection_, statement.name.c_str(), n, values.data(),
                                          lengths.data(), formats.data(), 1);
            if (sent != 1) {
                fail(nullptr);
                return false;
            }
            unread_ += 1;
            // A statement that gives rows waits for them, and for what the
            // statements sent before it said; one that gives none goes with
            // the next that does.
            if (rows == nullptr) {
                return true;
            }
            if (PQsendFlushRequest(connection_) != 1 || PQflush(connection_) != 0) {
                fail(nullptr);
                return false;
            }
            return read_results(rows, kinds, nullptr);
        }
        PGresult* result = statement.name.empty()
                               ? PQexecParams(connection_, statement.text.c_str(),
                                              static_cast<int>(bound.types.size()), types.data(),
                                              values.data(), lengths.data(), formats.data(), 1)
                               : PQexecPrepared(connection_, statement.name.c_str(),
                                                static_cast<int>(bound.types.size()), values.data(),
                                                lengths.data(), formats.data(), 1);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            fail(result);
            PQclear(result);
            return false;
        }
        read_rows(result, rows, kinds);
        PQclear(result);
        return true;
    }

    std::string next_name() {
        prepared_ += 1;
        return "morbelt_" + std::to_string(prepared_);
    }

    static void read_rows(const PGresult* result, std::vector<RegisterRowValues>* rows,
                          const std::vector<ValueKind>& kinds) {
        if (rows != nullptr && PQresultStatus(result) == PGRES_TUPLES_OK) {
            const int row_count = PQntuples(result);
            for (int r = 0; r < row_count; ++r) {
                rows->push_back(read_row(result, r, kinds));
            }
        }
    }

    // Reads, in order, the results of the statements sent and not read yet:
    // the last one's rows into rows and its command's status into status.
    // False with the first failure (after which the server skips the rest
    // until the pipeline ends).
    bool read_results(std::vector<RegisterRowValues>* rows, const std::vector<ValueKind>& kinds,
                      std::string* status) {
        bool ok = true;
        while (unread_ > 0) {
            PGresult* result = PQgetResult(connection_);
            if (result == nullptr) {
                // The connection is gone: nothing more comes.
                if (ok) {
                    fail(nullptr);
                }
                ok = false;
                unread_ = 0;
                break;
            }
            unread_ -= 1;
            const ExecStatusType state = PQresultStatus(result);
            if (state != PGRES_COMMAND_OK && state != PGRES_TUPLES_OK) {
                if (ok) {
                    fail(result);
                }
                ok = false;
            } else if (ok && unread_ == 0) {
                read_rows(result, rows, kinds);
                if (status != nullptr) {
                    *status = PQcmdStatus(result);
                }
            }
            PQclear(result);
            // Each statement's results end with a null.
            if (PGresult* end = PQgetResult(connection_); end != nullptr) {
                PQclear(end);
            }
        }
        if (!ok) {
            // A statement prepared in this pipeline may not exist: it is
            // prepared again, under a new name, when next used.
            for (Statement* statement : prepared_in_pipeline_) {
                statement->name.clear();
                statement->uses = 0;
            }
            prepared_in_pipeline_.clear();
        }
        return ok;
    }

    // Ends the pipeline at a sync point, every result up to it read; the
    // connection takes one statement at a time again.
    bool end_pipeline(std::string* status) {
        bool ok = PQpipelineSync(connection_) == 1;
        if (!ok) {
            fail(nullptr);
        }
        ok = read_results(nullptr, {}, status) && ok;
        for (PGresult* result = PQgetResult(connection_); result != nullptr;
             result = PQgetResult(connection_)) {
            const bool synced = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
            PQclear(result);
            if (synced) {
                break;
            }
        }
        PQexitPipelineMode(connection_);
        pipelined_ = false;
        unread_ = 0;
        prepared_in_pipeline_.clear();
        return ok;
    }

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
        // A FATAL error ends the session: the server closes the connection
        // after it, though libpq may not have seen the close yet.
        const char* severity = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
        const bool fatal = severity != nullptr && (std::strcmp(severity, "FATAL") == 0 ||
                                                   std::strcmp(severity, "PANIC") == 0);
        if (PQstatus(connection_) != CONNECTION_OK || fatal) {
            error_ =
                shown_ + ": the connection to the server was lost (" +
                first_line(fatal ? PQresultErrorMessage(result) : PQerrorMessage(connection_)) +
                ")";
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

    // A statement as the server takes it ($1, $2, ... for the '?'), how often
    // it was run and, once prepared, its name.
    struct Statement {
        std::string text;
        int uses = 0;
        std::string name;
    };

    PGconn* connection_;
    std::string shown_;
    int timeout_ms_;
    std::string begin_append_; // the transaction, its wait's limit and the lock
    std::string error_;
    std::unordered_map<std::string, Statement> statements_; // by '?' form and types
    std::size_t prepared_ = 0;
    bool pipelined_ = false; // in an append transaction's pipeline
    int unread_ = 0;         // statements sent whose results are not read yet
    std::vector<Statement*> prepared_in_pipeline_;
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
    return std::make_unique<PostgresStore>(connection, shown, busy_timeout_ms);
}

} // namespace morbelt
