// SQLite databases: each table's rows in rowid order as nested files of their own, BLOBs read
// as the files they hold, nothing of the file's own code run (views, triggers, virtual tables)
// and nothing written; WAL-mode, damaged and truncated databases give what can be read.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "read/Recognize.h"
#include "tests/read/ArchiveFixtures.h"
#include "tests/read/ReadTest.h"
#include "tests/read/SeedCorpus.h"

namespace tessarine {
namespace {

using testing::Lines;
using testing::ReadTest;

// The database that these statements make, as the bytes of its file.
std::string MakeDatabase(const std::string& sql,
                         const std::vector<std::pair<std::string, std::string>>& blobs = {}) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  // BLOBs bound as parameters: (statement with one "?", bytes).
  for (const auto& [statementSql, bytes] : blobs) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, statementSql.c_str(), -1, &statement, nullptr), SQLITE_OK);
    sqlite3_bind_blob(statement, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
  }
  sqlite3_int64 size = 0;
  unsigned char* data = sqlite3_serialize(db, "main", &size, 0);
  std::string bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  sqlite3_free(data);
  sqlite3_close(db);
  return bytes;
}

const std::string kContacts =
    "CREATE TABLE people(name TEXT, mail TEXT, age INTEGER);"
    "INSERT INTO people(rowid, name, mail, age) VALUES (17, 'Ann', 'ann@example.com', 40);"
    "INSERT INTO people(rowid, name, mail, age) VALUES (3, 'Bob', 'bob@example.org', 30);"
    "INSERT INTO people(rowid, name, mail) VALUES (9, 'no mail', NULL);"
    "CREATE TABLE notes(body TEXT);"
    "INSERT INTO notes VALUES ('write to note@example.net soon');"
    "CREATE TABLE keyed(k TEXT PRIMARY KEY, v TEXT) WITHOUT ROWID;"
    "INSERT INTO keyed VALUES ('b', 'second@example.com'), ('a', 'first@example.com');";

class SqliteReader : public ReadTest {};

TEST_F(SqliteReader, RowsInRowidOrderTableByTable) {
  const std::string bytes = MakeDatabase(kContacts);
  testing::WriteSeed("sqlite", "contacts", bytes);
  EXPECT_EQ(KindName(RecognizeDocument("contacts.db", bytes)), "sqlite");
  const auto result = Read("contacts.sqlite", bytes);
  EXPECT_EQ(result.found, (Lines{"bob@example.org", "ann@example.com", "note@example.net",
                                 "first@example.com", "second@example.com"}));
  EXPECT_EQ(result.SourcesOf("ann@example.com"), (Lines{"contacts.sqlite!people!row 17"}));
  EXPECT_EQ(result.SourcesOf("bob@example.org"), (Lines{"contacts.sqlite!people!row 3"}));
  EXPECT_EQ(result.SourcesOf("note@example.net"), (Lines{"contacts.sqlite!notes!row 1"}));
  // A table without rowid: in its key's order, numbered from 1.
  EXPECT_EQ(result.SourcesOf("second@example.com"), (Lines{"contacts.sqlite!keyed!row 2"}));
  // Text values one per line; numbers are no text.
  ASSERT_FALSE(result.texts.empty());
  EXPECT_EQ(result.texts.front().second, "Bob\nbob@example.org");
}

TEST_F(SqliteReader, BlobsAreReadAsTheFilesTheyHold) {
  const std::string zip =
      testing::MakeArchive(testing::Container::Zip, {{"card.txt", "zipped@example.com"}});
  const std::string mail = "From: sender@example.com\nSubject: s\n\nbody\n";
  const std::string bytes = MakeDatabase("CREATE TABLE files(name TEXT, data BLOB);",
                                         {{"INSERT INTO files VALUES ('a.zip', ?)", zip},
                                          {"INSERT INTO files VALUES (NULL, ?)", mail}});
  testing::WriteSeed("sqlite", "blobs", bytes);
  const auto result = Read("store.db", bytes);
  EXPECT_EQ(result.found, (Lines{"zipped@example.com", "sender@example.com"}));
  EXPECT_EQ(result.SourcesOf("zipped@example.com"), (Lines{"store.db!files!row 1!data!card.txt"}));
  EXPECT_EQ(result.SourcesOf("sender@example.com"), (Lines{"store.db!files!row 2!data"}));
}

TEST_F(SqliteReader, NothingOfTheFilesOwnRunsOrIsWritten) {
  // A trigger that would write, a view that would give an address of its own, and a full-text
  // table whose module would run: only the plain tables are read, the full-text table's text
  // through the table that stores it.
  const std::string bytes = MakeDatabase(
      "CREATE TABLE people(mail TEXT);"
      "CREATE TABLE log(entry TEXT);"
      "CREATE TRIGGER logged AFTER INSERT ON people BEGIN "
      "  INSERT INTO log VALUES ('trigger@example.com'); DELETE FROM people; END;"
      "CREATE VIEW shown AS SELECT 'view@example.com' AS mail UNION SELECT mail FROM people;"
      "CREATE TRIGGER instead INSTEAD OF INSERT ON shown BEGIN "
      "  INSERT INTO log VALUES ('instead@example.com'); END;"
      "CREATE VIRTUAL TABLE docs USING fts4(body);"
      "INSERT INTO docs VALUES ('indexed@example.com');"
      "DELETE FROM log;");
  testing::WriteSeed("sqlite", "trigger-view", bytes);
  const std::string before = bytes;
  const auto result = Read("app.db", bytes);
  EXPECT_EQ(result.found, Lines{"indexed@example.com"}) << result.AllText();
  EXPECT_EQ(bytes, before);
}

TEST_F(SqliteReader, WalModeDamagedAndTruncatedDatabases) {
  std::string many =
      "CREATE TABLE first(mail TEXT); INSERT INTO first VALUES ('early@example.com');"
      "CREATE TABLE big(mail TEXT);";
  for (int i = 0; i < 2000; ++i) {
    many += "INSERT INTO big VALUES ('row" + std::to_string(i) + "@example.com');";
  }
  const std::string bytes = MakeDatabase(many);
  // A database last written in WAL mode says so in its header; its main file is read.
  std::string wal = bytes;
  wal[18] = wal[19] = 2;
  const auto walResult = Read("wal.db", wal);
  ASSERT_EQ(walResult.found.size(), 2001u);
  EXPECT_EQ(walResult.found.front(), "early@example.com");

  const auto cut = Read("cut.db", bytes.substr(0, bytes.size() / 2));
  EXPECT_LE(cut.found.size(), 2001u);

  std::string damaged = bytes;
  for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 3000; ++i) damaged[i] = '\xA5';
  testing::WriteSeed("sqlite", "damaged", damaged);
  const auto broken = Read("broken.db", damaged);
  ASSERT_FALSE(broken.found.empty());
  EXPECT_EQ(broken.found.front(), "early@example.com");

  // Only the header: nothing to read.
  EXPECT_EQ(Read("head.db", bytes.substr(0, 100)).found, Lines{});
}

}  // namespace
}  // namespace tessarine
