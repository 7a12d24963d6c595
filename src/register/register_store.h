#pragma once

#include <string>
#include <vector>

#include "register/register_value.h"

namespace morbelt {

struct RegisterTable;

// Where a register's rows are kept: the one seam between the register's rules
// (written once, above it) and a database. Every statement the rules run is
// SQL that a server database runs as well: standard types, '?' for each
// parameter (bound in order, never spliced into the text), no functions of one
// database's own. A back end owns what is its own: how it is opened, its
// locking, its name for a column of bytes and its copy of itself.
class RegisterStore {
  public:
    virtual ~RegisterStore() = default;

    // Runs one statement with parameters bound in order; rows, when given,
    // receive the rows it gives, each value of the kind of its column as
    // kinds says (as the register's tables declare them). False on failure,
    // with error() saying why.
    virtual bool execute(const std::string& sql, const RegisterRowValues& parameters,
                         std::vector<RegisterRowValues>* rows,
                         const std::vector<ValueKind>& kinds) = 0;

    // Appends rows to table in order, in the append transaction, each whole
    // (its id and record_sha256 set): as one statement or one per row, as the
    // back end sends them best. False on failure, with error() saying why;
    // the transaction is then to be rolled back.
    virtual bool insert_rows(const RegisterTable& table,
                             const std::vector<RegisterRowValues>& rows) = 0;

    // A transaction in which this store is the chain's only writer until
    // commit or rollback: another writer waits (within the store's timeout).
    virtual bool begin_append() = 0;
    // A transaction that reads one consistent state.
    virtual bool begin_read() = 0;
    virtual bool commit() = 0;
    virtual void rollback() = 0;

    // The names of the tables the database holds, whatever made them.
    virtual bool table_names(std::vector<std::string>& names) = 0;

    // Called once the database is known to hold a register (or nothing), before
    // the first record is written: a back end may set itself up for writers
    // here, touching no database of another program.
    virtual bool ready_for_writing() = 0;

    // The type of a column of bytes in the database's SQL.
    virtual const char* bytes_type() const = 0;

    // The whole register as the bytes of a register file, for a backup.
    virtual bool file_copy(std::string& bytes) = 0;

    // Why the last call failed, naming the register.
    virtual const std::string& error() const = 0;

    // The register's schema version once opened. A register opened only for
    // reading keeps its own, and the columns of later versions read as null.
    int schema_version = 0;
};

} // namespace morbelt
