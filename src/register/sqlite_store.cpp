#include "register/sqlite_store.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform/file_system.h"
#include "platform/replace_file.h"
#include "platform/utf8_text.h"
#include "register/register_schema.h"

namespace morbelt {

namespace {

// The folder of path, "" for the working folder.
std::string folder_of(const std::string& path) {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.rfind('/');
#endif
    if (slash == std::string::npos) {
        return "";
    }
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Whether the file is empty (a register made anew) or begins as every SQLite
// database does.
bool starts_as_database(const std::string& path) {
    std::FILE* file = open_for_reading(path);
    if (file == nullptr) {
        return true; // unreadable: SQLite's own open says why
    }
    static const char MAGIC[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                   'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    char header[sizeof MAGIC] = {};
    const std::size_t got = std::fread(header, 1, sizeof header, file);
    // Opened for reading only: closing it loses nothing.
    static_cast<void>(std::fclose(file));
    return got == 0 || (got == sizeof header && std::memcmp(header, MAGIC, sizeof MAGIC) == 0);
}

// How long a batch waits between tries to put a busy new register in WAL mode.
constexpr int WAL_RETRY_MS = 5;
// Pages in the WAL after which a commit copies them into the file: fewer
// than one group's records make.
constexpr const char* WAL_CHECKPOINT = "PRAGMA wal_autocheckpoint = 128";

class SqliteStore final : public RegisterStore {
  public:
    SqliteStore(sqlite3* db, std::string path, int timeout_ms)
        : db_(db), path_(std::move(path)), timeout_ms_(timeout_ms) {}
    ~SqliteStore() override {
        for (auto& [sql, statement] : statements_) {
            sqlite3_finalize(statement);
        }
        sqlite3_close(db_);
    }
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    bool execute(const std::string& sql, const RegisterRowValues& parameters,
                 std::vector<RegisterRowValues>* rows,
                 const std::vector<ValueKind>& kinds) override {
        sqlite3_stmt* statement = prepared(sql);
        if (statement == nullptr) {
            return false;
        }
        int index = 1;
        int status = SQLITE_OK;
        for (const RegisterValue& value : parameters) {
            status = bind(statement, index++, value);
            if (status != SQLITE_OK) {
                sqlite3_reset(statement);
                sqlite3_clear_bindings(statement);
                return fail(status);
            }
        }
        for (;;) {
            status = sqlite3_step(statement);
            if (status != SQLITE_ROW) {
                break;
            }
            if (rows != nullptr) {
                rows->push_back(read_row(statement, kinds));
            }
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return status == SQLITE_DONE || fail(status);
    }

    // A row at a time through one prepared statement: the file is local, and
    // a longer statement would only be parsed for each group anew.
    bool insert_rows(const RegisterTable& table,
                     const std::vector<RegisterRowValues>& rows) override {
        auto found = inserts_.find(&table);
        if (found == inserts_.end()) {
            found = inserts_.emplace(&table, insert_statement(table)).first;
        }
        for (const RegisterRowValues& row : rows) {
            if (!execute(found->second, row, nullptr, {})) {
                return false;
            }
        }
        return true;
    }

    bool begin_append() override { return plain("BEGIN IMMEDIATE"); }
    bool begin_read() override { return plain("BEGIN"); }
    bool commit() override { return plain("COMMIT"); }
    void rollback() override {
        if (sqlite3_get_autocommit(db_) == 0) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }

    bool table_names(std::vector<std::string>& names) override {
        std::vector<RegisterRowValues> rows;
        if (!execute("SELECT name FROM sqlite_master WHERE type = 'table'", {}, &rows,
                     {ValueKind::text})) {
            return false;
        }
        for (const RegisterRowValues& row : rows) {
            names.push_back(row[0].bytes);
        }
        return true;
    }

    bool ready_for_writing() override {
        const char* file = sqlite3_db_filename(db_, "main");
        if (file == nullptr || *file == '\0') {
            return true; // a copy in memory, which has no WAL
        }
        // WAL: readers never wait for a writer, and a commit costs one sync.
        // Changing the mode needs the file to itself, and SQLite reports a
        // busy file at once there instead of asking the busy handler: a batch
        // opening a new register while another makes its tables waits here as
        // it would for any other lock.
        std::vector<RegisterRowValues> rows;
        int waited_ms = 0;
        for (;;) {
            const int status =
                sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
            if ((status & 0xFF) != SQLITE_BUSY || waited_ms >= timeout_ms_) {
                break;
            }
            waited_ms += sqlite3_sleep(WAL_RETRY_MS);
        }
        // Read back (or, after the last failure, explain) the mode it is in.
        if (!execute("PRAGMA journal_mode = WAL", {}, &rows, {ValueKind::text})) {
            return false;
        }
        if (rows.empty() || rows[0][0].bytes != "wal") {
            error_ = path_ + ": the register cannot be put in WAL mode";
            return false;
        }
        // A group's records (a few hundred pages) are copied into the file
        // by the commit that wrote them, on the thread recording while the
        // lot goes on, instead of megabytes at a time, the last of them when
        // the register is closed at the lot's end.
        return plain(WAL_CHECKPOINT);
    }

    const char* bytes_type() const override { return "BLOB"; }

    bool file_copy(std::string& bytes) override {
        // The online backup into memory, then its file image: the copy is one
        // consistent state of the register even while batches record.
        sqlite3* copy = nullptr;
        if (sqlite3_open(":memory:", &copy) != SQLITE_OK) {
            sqlite3_close(copy);
            return fail(SQLITE_NOMEM);
        }
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", db_, "main");
        int status = SQLITE_ERROR;
        if (backup != nullptr) {
            status = sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
        }
        if (status != SQLITE_DONE) {
            sqlite3_close(copy);
            return fail(status);
        }
        sqlite3_int64 size = 0;
        unsigned char* data = sqlite3_serialize(copy, "main", &size, 0);
        if (data == nullptr) {
            sqlite3_close(copy);
            return fail(SQLITE_NOMEM);
        }
        bytes.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
        sqlite3_free(data);
        sqlite3_close(copy);
        return true;
    }

    const std::string& error() const override { return error_; }

    // Sets the connection up and reads the file once, so that a file that is
    // no database fails here with what it is.
    bool start(bool writable) {
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, timeout_ms_);
        if (!plain("PRAGMA foreign_keys = ON")) {
            return false;
        }
        std::vector<RegisterRowValues> rows;
        if (!execute("SELECT count(*) FROM sqlite_master", {}, &rows, {ValueKind::integer})) {
            return false;
        }
        if (writable && sqlite3_db_readonly(db_, "main") == 1) {
            error_ = path_ + " is read-only: the register cannot be written";
            return false;
        }
        // A database with nothing in it yet is put in WAL mode before its
        // tables are made, so that writers opening a new register at once all
        // meet it in one mode.
        if (writable && !rows.empty() && rows[0][0].integer == 0 && !ready_for_writing()) {
            return false;
        }
        return true;
    }

    // The message for a failed call with status.
    bool fail(int status) {
        const int primary = status & 0xFF;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
            error_ = path_ + " is locked by another program for longer than " +
                     std::to_string(timeout_ms_ / 1000) + " s; try again when it is done";
        } else if (primary == SQLITE_NOTADB) {
            error_ = path_ + " is not a morbelt register: it is not an SQLite database";
        } else if (primary == SQLITE_CORRUPT) {
            error_ = path_ + " is damaged (truncated or overwritten): " + sqlite3_errstr(status) +
                     "; restore it from a backup";
        } else if (primary == SQLITE_READONLY) {
            error_ = path_ + " is read-only: the register cannot be written";
        } else if (primary == SQLITE_FULL) {
            error_ = path_ + ": the disk is full; the register cannot be written";
        } else {
            error_ = path_ + ": " + sqlite3_errmsg(db_);
        }
        return false;
    }

  private:
    bool plain(const char* sql) {
        const int status = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        return status == SQLITE_OK || fail(status);
    }

    sqlite3_stmt* prepared(const std::string& sql) {
        const auto found = statements_.find(sql);
        if (found != statements_.end()) {
            return found->second;
        }
        sqlite3_stmt* statement = nullptr;
        const int status = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                                              SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (status != SQLITE_OK) {
            fail(status);
            return nullptr;
        }
        statements_.emplace(sql, statement);
        return statement;
    }

    // The bytes are bound where they lie, not copied: every parameter lives
    // until execute has stepped the statement and cleared its bindings.
    static int bind(sqlite3_stmt* statement, int index, const RegisterValue& value) {
        switch (value.kind) {
        case ValueKind::integer:
            return sqlite3_bind_int64(statement, index, value.integer);
        case ValueKind::real:
            return sqlite3_bind_double(statement, index, value.real);
        case ValueKind::text:
            return sqlite3_bind_text64(statement, index, value.bytes.data(), value.bytes.size(),
                                       SQLITE_STATIC, SQLITE_UTF8);
        case ValueKind::bytes:
            return sqlite3_bind_blob64(statement, index, value.bytes.data(), value.bytes.size(),
                                       SQLITE_STATIC);
        case ValueKind::null:
            break;
        }
        return sqlite3_bind_null(statement, index);
    }

    // Each value as its column's kind, whatever SQLite's own type of it: a
    // value edited by hand into another type reads as the same bytes.
    static RegisterRowValues read_row(sqlite3_stmt* statement,
                                      const std::vector<ValueKind>& kinds) {
        RegisterRowValues row;
        const int count = sqlite3_column_count(statement);
        for (int i = 0; i < count; ++i) {
            const ValueKind kind =
                static_cast<std::size_t>(i) < kinds.size() ? kinds[i] : ValueKind::text;
            if (sqlite3_column_type(statement, i) == SQLITE_NULL) {
                row.push_back(null_value());
                continue;
            }
            switch (kind) {
            case ValueKind::integer:
                row.push_back(integer_value(sqlite3_column_int64(statement, i)));
                break;
            case ValueKind::real:
                row.push_back(real_value(sqlite3_column_double(statement, i)));
                break;
            case ValueKind::text:
            case ValueKind::bytes:
            case ValueKind::null: {
                const void* data = sqlite3_column_blob(statement, i);
                const int size = sqlite3_column_bytes(statement, i);
                std::string bytes;
                if (data != nullptr && size > 0) {
                    bytes.assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
                }
                if (kind == ValueKind::bytes) {
                    row.push_back(bytes_value(std::move(bytes)));
                } else {
                    row.push_back(text_value(std::move(bytes)));
                }
                break;
            }
            }
        }
        return row;
    }

    sqlite3* db_;
    std::string path_;
    int timeout_ms_;
    std::string error_;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    std::unordered_map<const RegisterTable*, std::string> inserts_; // each table's INSERT
};

} // namespace

std::unique_ptr<RegisterStore> open_sqlite_memory_store(std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        error = "no memory for a copy of the register";
        sqlite3_close(db);
        return nullptr;
    }
    auto store = std::make_unique<SqliteStore>(db, "the copy", REGISTER_BUSY_TIMEOUT_MS);
    // Its tables are made before WAL mode is asked, which memory has not.
    if (!store->start(false)) {
        error = store->error();
        return nullptr;
    }
    return store;
}

std::unique_ptr<RegisterStore> open_sqlite_store(const std::string& path, bool writable,
                                                 int busy_timeout_ms, std::string& error) {
    const EntryKind kind = entry_kind(path, true);
    if (kind == EntryKind::directory) {
        error = path + " is a directory, not a register";
        return nullptr;
    }
    if (kind == EntryKind::missing) {
        const std::string folder = folder_of(path);
        if (!writable) {
            error = "no register at " + path;
            return nullptr;
        }
        if (!folder.empty() && entry_kind(folder, true) != EntryKind::directory) {
            error =
                "cannot make the register " + path + ": the folder " + folder + " does not exist";
            return nullptr;
        }
    } else if (kind != EntryKind::file) {
        error = path + " is not a regular file, not a register";
        return nullptr;
    } else if (writable && !output_possible(path.c_str())) {
        // Read-only by its mode or its attribute, which SQLite does not see
        // everywhere before the first write.
        error = path + " is read-only: the register cannot be written";
        return nullptr;
    } else if (!starts_as_database(path)) {
        // SQLite would take a file shorter than its header for an empty
        // database, and write over it.
        error = path + " is not a morbelt register: it is not an SQLite database";
        return nullptr;
    }
    sqlite3* db = nullptr;
    const int flags =
        (writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) |
        SQLITE_OPEN_NOMUTEX;
    // SQLite takes its names in UTF-8.
    const int status = sqlite3_open_v2(name_as_utf8(path).c_str(), &db, flags, nullptr);
    if (status != SQLITE_OK) {
        error = path + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(status));
        sqlite3_close(db);
        return nullptr;
    }
    auto store = std::make_unique<SqliteStore>(db, path, busy_timeout_ms);
    if (!store->start(writable)) {
        error = store->error();
        return nullptr;
    }
    return store;
}

} // namespace morbelt
