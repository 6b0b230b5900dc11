#include "read/SqliteReader.h"

#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

namespace tessarine {

namespace {

// How many virtual machine steps pass between two stop checks: a few hundred microseconds.
constexpr int kStepsBetweenChecks = 10000;

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;

struct StatementCloser {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// Only reading tables is allowed: whatever the file's schema asks for on the way (a trigger, a
// view, a write, a pragma, an attached file) is refused.
int AllowOnlyReads(void*, int action, const char*, const char*, const char*, const char*) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
      return SQLITE_OK;
    default:
      return SQLITE_DENY;
  }
}

int StopCheck(void* output) {
  return static_cast<ReaderOutput*>(output)->Stopped() ? 1 : 0;
}

std::string Quoted(std::string_view identifier) {
  std::string quoted = "\"";
  for (const char c : identifier) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  quoted += '"';
  return quoted;
}

StatementPtr Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(statement);
    return nullptr;
  }
  return StatementPtr(statement);
}

// Opens the bytes as a database in memory that SQLite only reads. A database in WAL mode is
// read as the rollback-journal database its main file is (no WAL file comes with the bytes): the
// two version bytes of the header say so, on a copy, since SQLite opens a WAL database only with
// shared memory beside it.
DbPtr OpenReadOnly(std::string_view bytes, std::string& copy) {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    sqlite3_close_v2(raw);
    return nullptr;
  }
  DbPtr db(raw);
  // Before the file's schema is read: nothing in it may run or change anything.
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_limit(raw, SQLITE_LIMIT_ATTACHED, 0);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() > 19 && (data[18] == 2 || data[19] == 2)) {
    copy.assign(bytes);
    copy[18] = copy[19] = 1;
    data = reinterpret_cast<const unsigned char*>(copy.data());
  }
  // SQLITE_DESERIALIZE_READONLY: SQLite never writes to the buffer, whose type only lacks const.
  if (sqlite3_deserialize(
          raw, "main", const_cast<unsigned char*>(data), static_cast<sqlite3_int64>(bytes.size()),
          static_cast<sqlite3_int64>(bytes.size()), SQLITE_DESERIALIZE_READONLY) != SQLITE_OK) {
    return nullptr;
  }
  sqlite3_set_authorizer(raw, &AllowOnlyReads, nullptr);
  return db;
}

struct Table {
  std::string name;
  std::string sql;
};

std::vector<Table> Tables(sqlite3* db) {
  std::vector<Table> tables;
  StatementPtr list = Prepare(db, "SELECT name, sql FROM sqlite_schema WHERE type = 'table'");
  if (!list) return tables;
  while (sqlite3_step(list.get()) == SQLITE_ROW) {
    Table table;
    if (const auto* name = sqlite3_column_text(list.get(), 0)) {
      table.name = reinterpret_cast<const char*>(name);
    }
    if (const auto* sql = sqlite3_column_text(list.get(), 1)) {
      table.sql = reinterpret_cast<const char*>(sql);
    }
    // SQLite's own tables hold names and numbers; a virtual table runs its module's code, and
    // the tables that hold its data are listed on their own.
    if (table.name.empty() || table.name.starts_with("sqlite_")) continue;
    std::string head = table.sql.substr(0, 24);
    for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (head.starts_with("CREATE VIRTUAL")) continue;
    tables.push_back(std::move(table));
  }
  return tables;
}

// Reads one table's rows; false when reading should end.
bool ReadTable(sqlite3* db, const Table& table, ReaderOutput& out) {
  // In rowid order where the table has one; a table WITHOUT ROWID is read in its key's order
  // and its rows numbered from 1.
  StatementPtr rows = Prepare(db, "SELECT rowid, * FROM " + Quoted(table.name) + " ORDER BY rowid");
  const bool hasRowid = rows != nullptr;
  if (!rows) rows = Prepare(db, "SELECT * FROM " + Quoted(table.name));
  if (!rows) return !out.Stopped();
  sqlite3_stmt* s = rows.get();
  const int columns = sqlite3_column_count(s);
  const int first = hasRowid ? 1 : 0;
  std::string text;
  for (sqlite3_int64 ordinal = 1;; ++ordinal) {
    const int status = sqlite3_step(s);
    // A damaged page ends this table; the next one may still be whole.
    if (status != SQLITE_ROW) return !out.Stopped();
    const sqlite3_int64 number = hasRowid ? sqlite3_column_int64(s, 0) : ordinal;
    const std::string row = table.name + "!row " + std::to_string(number);
    text.clear();
    for (int c = first; c < columns; ++c) {
      const int type = sqlite3_column_type(s, c);
      if (type == SQLITE_TEXT) {
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
        const int size = sqlite3_column_bytes(s, c);
        if (value && size > 0) {
          if (!text.empty()) text += '\n';
          text.append(value, static_cast<size_t>(size));
        }
      }
    }
    if (!text.empty() && text.size() <= out.Room() && !out.File(row, text)) return false;
    for (int c = first; c < columns; ++c) {
      if (sqlite3_column_type(s, c) != SQLITE_BLOB) continue;
      const int size = sqlite3_column_bytes(s, c);
      const void* blob = sqlite3_column_blob(s, c);
      if (!blob || size <= 0 || static_cast<size_t>(size) > out.Room()) continue;
      const char* column = sqlite3_column_name(s, c);
      const std::string name = row + "!" + (column ? column : std::to_string(c));
      if (!out.File(name,
                    std::string_view(static_cast<const char*>(blob), static_cast<size_t>(size)))) {
        return false;
      }
    }
  }
}

class SqliteReader : public Reader {
 public:
  SqliteReader() { sqlite3_initialize(); }

  void Read(std::string_view bytes, ReaderOutput& out) const override {
    std::string copy;
    DbPtr db = OpenReadOnly(bytes, copy);
    if (!db) return;
    sqlite3_progress_handler(db.get(), kStepsBetweenChecks, &StopCheck, &out);
    for (const Table& table : Tables(db.get())) {
      if (out.Stopped() || !ReadTable(db.get(), table, out)) return;
    }
  }
};

}  // namespace

std::unique_ptr<Reader> MakeSqliteReader() {
  return std::make_unique<SqliteReader>();
}

}  // namespace tessarine
