#pragma once
// A small SQLite connection: WAL journal, statements prepared once and
// values always bound as parameters, never pasted into SQL text.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace plat {

using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;

class Statement {
public:
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    ~Statement();
    bool valid() const { return st_ != nullptr; }
    Statement& bind(int index, const SqlValue& v);  // 1-based
    Statement& bindAll(const std::vector<SqlValue>& params);
    // One row forward; false at the end or on error.
    bool step();
    // Runs to the end; false on error.
    bool run();
    // A step failed (after step() gave false: an error, not the end).
    bool failed() const { return error_; }
    void reset();
    int columnCount() const;
    bool isNull(int col) const;
    int64_t integer(int col) const;
    double real(int col) const;
    std::string text(int col) const;
    // The column as it is held: null, a whole number, a real, or text (a blob as its bytes).
    SqlValue value(int col) const;
    // The same text where SQLite holds it: of use until the next step.
    std::string_view textView(int col) const;

private:
    friend class Database;
    explicit Statement(sqlite3_stmt* st, sqlite3* db, class Database* home = nullptr, uint64_t opening = 0)
        : st_(st), db_(db), home_(home), opening_(opening) {}
    void release();
    sqlite3_stmt* st_ = nullptr;
    sqlite3* db_ = nullptr;
    class Database* home_ = nullptr;  // takes the statement back for the next use of its SQL
    uint64_t opening_ = 0;
    bool error_ = false;
};

class Database {
public:
    Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    bool open(const std::string& path);
    // An existing file, only to read from: nothing is ever written to it (a
    // store kept aside is read as it was kept, with the log kept beside it).
    bool openReadOnly(const std::string& path);
    // Opens a store the application keeps: an owner-only file with its schema
    // (SQL without outside values) in place, and each probe (a statement the
    // store runs) preparing. A file that is not a usable store of that shape
    // is moved aside, kept under a new name, and a fresh one is made; that is
    // said once on stderr. A file that cannot be reached at all (permissions,
    // locked, disk) is left alone and the store stays closed. When it stays
    // closed, error (if given) says why.
    bool openStore(const std::string& path, std::string_view schema, const std::vector<std::string>& probes = {},
                   std::string* error = nullptr);
    // As openStore, but the page-by-page check of a store that is already
    // there (which reads the whole file) runs afterwards on a connection of
    // its own off this thread, so opening a large store costs no more than a
    // small one. Damage found then reaches onDamage on the main run loop, with
    // why, unless the store was closed first; the caller may replaceBroken().
    // A file that does not open as a store at all is replaced at once, as
    // openStore does; keptAs (if given) is then set to the name it is kept
    // under, so the caller can read what is left of it.
    bool openStoreCheckingLater(const std::string& path, std::string_view schema,
                                const std::vector<std::string>& probes,
                                std::function<void(const std::string& why)> onDamage,
                                std::string* keptAs = nullptr);
    // Closes, keeps the file aside under a new name (said on stderr) and
    // opens a fresh store of the shape given. keptAs (if given) is set to the
    // name the file is kept under.
    bool replaceBroken(const std::string& path, std::string_view schema, const std::vector<std::string>& probes,
                       const std::string& why, std::string* error = nullptr, std::string* keptAs = nullptr);
    // The page size of a store openStore makes from now on (one already
    // there keeps its own); 0: SQLite's. Records of a few kilobytes want
    // pages larger than the default, which would keep most of each on an
    // overflow page of its own.
    void setNewStorePageSize(int bytes) { newPageSize_ = bytes; }
    bool isOpen() const { return db_ != nullptr; }
    void close();
    // SQL without outside values (schema, pragmas).
    bool exec(std::string_view sql);
    Statement prepare(std::string_view sql);
    // One statement with bound parameters, run to the end.
    bool run(std::string_view sql, const std::vector<SqlValue>& params = {});
    int64_t lastInsertRowId() const;
    int changes() const;
    std::string lastError() const;
    // Errors are left to the caller to say (lastError) instead of each on stderr.
    void setQuiet(bool quiet) { quiet_ = quiet; }
    // A transaction is open (SQLite ends one itself on some failures).
    bool inTransaction() const;
    bool begin() { return exec("BEGIN"); }
    bool commit() { return exec("COMMIT"); }
    bool rollback() { return exec("ROLLBACK"); }

private:
    enum class Opened { Ok, Broken, Unreachable };
    Opened tryOpenStore(const std::string& path, std::string_view schema, const std::vector<std::string>& probes,
                        std::string& why, bool checkPages = true);
    struct PageCheck;
    void stopCheck();
    friend class Statement;
    // Statements kept prepared between uses, by their SQL: a store that runs
    // the same few statements on every request parses each once.
    void takeBack(sqlite3_stmt* st, sqlite3* db, uint64_t opening);
    std::map<std::string, sqlite3_stmt*, std::less<>> idle_;
    uint64_t opening_ = 0;  // grows at every close: statements of an earlier opening are not taken back
    sqlite3* db_ = nullptr;
    bool quiet_ = false;
    int newPageSize_ = 0;
    std::unique_ptr<PageCheck> check_;
};

}  // namespace plat
