// The reader of SQLite databases: every row of every table (views and virtual tables are not
// tables of their own and are skipped, as are SQLite's own), table by table as the schema lists
// them, rows in rowid order. Each row with text is a nested file named "<table>!row <rowid>"
// holding its text values one per line; each BLOB is a nested file "<table>!row <rowid>!<column>"
// whose content is recognised in turn. The database is opened from memory, read-only and in
// defensive mode: no trigger, view or virtual table of the file's own runs, no statement but a
// plain read of a table is allowed, and nothing is ever written (no journal, no WAL). Stateless:
// any thread may call Read, each on a connection of its own.
#pragma once

#include <memory>

#include "read/Reader.h"

namespace tessarine {

std::unique_ptr<Reader> MakeSqliteReader();

}  // namespace tessarine
