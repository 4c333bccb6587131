/*
 * Wraps an SQLite connection and decides what happens to a store file that cannot be used.
 * Database owns the connection and a cache of idle compiled statements; a Statement borrows one
 * and hands it back when destroyed, so the Database must outlive the Statements it gave out.
 * Opening a store runs through tryOpenStore(), which sorts failures into broken, where
 * replaceBroken() moves the file aside and starts afresh, and unreachable, where the file is left
 * alone. openStoreCheckingLater() leaves the page check to a second thread. close() ends it all:
 * the check first, then idle statements, then the connection.
 */
#include "platform/store/Database.h"

#include <sqlite3.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/RunLoop.h"

namespace plat {

Statement::Statement(Statement&& o) noexcept
    : st_(o.st_), db_(o.db_), home_(o.home_), opening_(o.opening_), error_(o.error_) {
    // Clearing the source's handle leaves one owner, so the statement is given back once. The
    // emptied object stays usable, as its methods test st_ first.
    o.st_ = nullptr;
}

Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        // The statement held so far goes back before its handle is overwritten, or it would leak.
        release();
        st_ = o.st_;
        db_ = o.db_;
        home_ = o.home_;
        opening_ = o.opening_;
        error_ = o.error_;
        o.st_ = nullptr;
    }
    return *this;
}

Statement::~Statement() { release(); }

void Statement::release() {
    if (!st_) return;
    // A statement from a Database's prepare() may be kept for reuse, which takeBack() decides; one
    // without a home is finalized here.
    if (home_) home_->takeBack(st_, db_, opening_);
    else sqlite3_finalize(st_);
    st_ = nullptr;
}

Statement& Statement::bind(int index, const SqlValue& v) {
    if (!st_) return *this;
    int rc = SQLITE_OK;
    // Indexes start at 1, as in SQLite. Text is passed by length, so embedded NULs survive, and
    // SQLITE_TRANSIENT makes SQLite copy it, so v may go away right after the call.
    if (std::holds_alternative<std::nullptr_t>(v)) rc = sqlite3_bind_null(st_, index);
    else if (auto* i = std::get_if<int64_t>(&v)) rc = sqlite3_bind_int64(st_, index, *i);
    else if (auto* d = std::get_if<double>(&v)) rc = sqlite3_bind_double(st_, index, *d);
    else if (auto* s = std::get_if<std::string>(&v))
        rc = sqlite3_bind_text(st_, index, s->data(), int(s->size()), SQLITE_TRANSIENT);
    // A failed bind is remembered, and step() then refuses to run the statement with a parameter
    // missing.
    if (rc != SQLITE_OK) error_ = true;
    return *this;
}

Statement& Statement::bindAll(const std::vector<SqlValue>& params) {
    // params[0] goes to parameter 1. Too many values fail the bind and so the statement;
    // parameters left over stay NULL.
    for (size_t i = 0; i < params.size(); ++i) bind(int(i + 1), params[i]);
    return *this;
}

bool Statement::step() {
    // After an error this keeps returning false until reset(). False alone doesn't tell the end of
    // the rows from a failure; run() does.
    if (!st_ || error_) return false;
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
        error_ = true;
        if (!home_ || !home_->quiet_) std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db_));
    }
    return false;
}

bool Statement::run() {
    // Rows are discarded. An INSERT gives none, so its first step() already ends the loop, and
    // error_ decides the result.
    while (step()) {
    }
    return st_ && !error_;
}

void Statement::reset() {
    if (!st_) return;
    sqlite3_reset(st_);
    // sqlite3_reset() leaves bound values in place, so they are cleared separately; otherwise the
    // next run could pick up old parameters.
    sqlite3_clear_bindings(st_);
    error_ = false;
}

int Statement::columnCount() const { return st_ ? sqlite3_column_count(st_) : 0; }
bool Statement::isNull(int col) const { return !st_ || sqlite3_column_type(st_, col) == SQLITE_NULL; }
// A NULL column reads as 0 here; isNull() tells the two apart.
int64_t Statement::integer(int col) const { return st_ ? sqlite3_column_int64(st_, col) : 0; }
double Statement::real(int col) const { return st_ ? sqlite3_column_double(st_, col) : 0; }

std::string Statement::text(int col) const {
    if (!st_) return {};
    const unsigned char* p = sqlite3_column_text(st_, col);
    if (!p) return {};
    // The byte count is asked for after sqlite3_column_text(), which may convert the value and so
    // change its length. Using it keeps text with embedded NULs whole.
    return std::string(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(st_, col)));
}

SqlValue Statement::value(int col) const {
    if (!st_) return nullptr;
    switch (sqlite3_column_type(st_, col)) {
        case SQLITE_NULL: return nullptr;
        case SQLITE_INTEGER: return int64_t(sqlite3_column_int64(st_, col));
        case SQLITE_FLOAT: return sqlite3_column_double(st_, col);
        case SQLITE_BLOB: {
            const void* p = sqlite3_column_blob(st_, col);
            // SQLite gives a null pointer for an empty blob, hence the "". The bytes come back as
            // a string, so binding this value again stores text and not a blob.
            return std::string(p ? static_cast<const char*>(p) : "", size_t(sqlite3_column_bytes(st_, col)));
        }
        default: return text(col);
    }
}

std::string_view Statement::textView(int col) const {
    if (!st_) return {};
    const unsigned char* p = sqlite3_column_text(st_, col);
    if (!p) return {};
    // Points into SQLite's own memory without a copy: it is valid until the next step or reset, or
    // until the statement is given back.
    return std::string_view(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(st_, col)));
}

// The deferred page check: a read-only connection of its own on a thread of
// its own; closing the store interrupts and joins it.
struct Database::PageCheck {
    std::thread thread;
    // Guards conn, so that stopCheck() cannot interrupt a connection the thread is about to close.
    std::mutex mu;
    sqlite3* conn = nullptr;  // under mu while the check runs
    // Shared, because a damage report already posted to the run loop can outlive this object and
    // still has to see the flag.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

Database::Database() = default;

Database::~Database() { close(); }

bool Database::open(const std::string& path) {
    close();
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite can hand back a connection even when opening fails; it holds the message, and
        // close() then frees it.
        std::fprintf(stderr, "sqlite open failed: %s\n", db_ ? sqlite3_errmsg(db_) : path.c_str());
        close();
        return false;
    }
    // Waits up to 2000 ms for a lock held by another connection before reporting busy.
    sqlite3_busy_timeout(db_, 2000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // A file that is not a database fails here rather than on first use.
    if (!exec("SELECT count(*) FROM sqlite_master")) {
        close();
        return false;
    }
    return true;
}

bool Database::openReadOnly(const std::string& path) {
    close();
    // With no log beside it, the file alone is the store: read as a file no
    // one changes, so SQLite makes no log or index of its own beside it. A
    // log there holds what was never written into the file, and is read too.
    std::string name = path;
    int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX;
    if (!fileExists(path + "-wal")) {
        static const char* const hex = "0123456789ABCDEF";
        name = "file:";
        for (unsigned char c : path) {
            // The path becomes part of a URI, where '?', '#' or '%' would change its meaning, so
            // other bytes are written as two hex digits. A space is 0x20: 2, then 0, so "/a b.db"
            // becomes "file:/a%20b.db?immutable=1".
            if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
                name += char(c);
            } else {
                name += '%';
                name += hex[c >> 4];
                name += hex[c & 15];
            }
        }
        name += "?immutable=1";
        // Tells SQLite to read the name as a URI; otherwise it could be taken as a literal file
        // name.
        flags |= SQLITE_OPEN_URI;
    }
    if (sqlite3_open_v2(name.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        if (!quiet_) std::fprintf(stderr, "sqlite open failed: %s\n", db_ ? sqlite3_errmsg(db_) : path.c_str());
        close();
        return false;
    }
    sqlite3_busy_timeout(db_, 2000);
    // Nothing has been read yet: unlike open(), a file that is no database shows at the first
    // query.
    return true;
}

namespace {

// SQLite finds these by the store's name plus the suffix, so they need the same mode and have to
// move along with it.
const char* const kCompanions[] = {"-wal", "-shm", "-journal"};

// The store and the journal files SQLite makes beside it (which take the
// store's mode): owner-only, made so before SQLite creates anything.
void prepareStoreFile(const std::string& path) {
    // O_EXCL makes this succeed just for a missing file, which thus has mode 0600 from its first
    // moment. SQLite takes an empty file as a new database.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    struct stat st{};
    // For a file that was already there, the mode is tightened afterwards; anything but a regular
    // file is left untouched.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    restrictPermissions(path, 0600);
    for (const char* c : kCompanions) restrictPermissions(path + c, 0600);
}

// Something other than a file where the store should be (a FIFO would hold
// the open, a device would be read without end): no store of ours.
bool notAFile(const std::string& path) {
    struct stat st{};
    // A missing path is not counted here, so openStore() goes on to create it.
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// Whether an error means the file itself is no store of ours (kept aside and
// replaced) or that it could not be reached (left alone).
bool meansBroken(int rc) {
    // The low byte is the primary code: the extended code 779 (SQLITE_CORRUPT_INDEX) gives 11,
    // SQLITE_CORRUPT. Codes such as busy, permission or I/O errors fall to the default, so a store
    // that is merely locked is not replaced.
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
        case SQLITE_MISMATCH:
        case SQLITE_ERROR:  // no such table or column: a store of another shape
        case SQLITE_SCHEMA:
        case SQLITE_CONSTRAINT: return true;
        default: return false;
    }
}

}  // namespace

Database::Opened Database::tryOpenStore(const std::string& path, std::string_view schema,
                                        const std::vector<std::string>& probes, std::string& why, bool checkPages) {
    // Any result but Ok leaves the database closed and the reason in why.
    close();
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    auto failed = [&](int code) {
        // The message belongs to the connection, so it is read before close() sets db_ to null.
        why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        close();
        return meansBroken(code) ? Opened::Broken : Opened::Unreachable;
    };
    if (rc != SQLITE_OK) return failed(rc);
    sqlite3_busy_timeout(db_, 2000);
    auto run = [&](const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); };
    // Taken only by a file still empty: before anything makes its first page.
    if (newPageSize_ > 0) run("PRAGMA page_size=" + std::to_string(newPageSize_));
    // Reads every page once: damage deep inside shows now, not on first use.
    // Nothing is written before this, so a store found broken is kept as it was.
    if (checkPages) {
        sqlite3_stmt* st = nullptr;
        // The argument stops the check at the first problem; an intact file answers with the
        // single row "ok".
        if (sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &st, nullptr) != SQLITE_OK)
            return failed(sqlite3_extended_errcode(db_));
        rc = sqlite3_step(st);
        // Copied into a string, since finalizing the statement frees the column's text.
        std::string verdict = rc == SQLITE_ROW && sqlite3_column_text(st, 0)
                                  ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0))
                                  : "";
        sqlite3_finalize(st);
        if (rc != SQLITE_ROW) return failed(sqlite3_extended_errcode(db_));
        if (verdict != "ok") {
            why = "damaged: " + verdict;
            close();
            return Opened::Broken;
        }
    }
    if ((rc = run("PRAGMA journal_mode=WAL")) != SQLITE_OK) return failed(sqlite3_extended_errcode(db_));
    run("PRAGMA synchronous=NORMAL");
    // Runs on every open, so the schema has to be repeatable: a bare CREATE TABLE would fail on an
    // existing store with SQLITE_ERROR, which meansBroken() counts as a broken file.
    if (run(std::string(schema)) != SQLITE_OK) return failed(sqlite3_extended_errcode(db_));
    for (const auto& sql : probes) {
        sqlite3_stmt* st = nullptr;
        // Probes are compiled, not run. Preparing already fails when a table or column is missing,
        // which shows a store of another shape without reading its rows.
        rc = sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &st, nullptr);
        sqlite3_finalize(st);
        if (rc != SQLITE_OK) return failed(sqlite3_extended_errcode(db_));
    }
    return Opened::Ok;
}

bool Database::openStore(const std::string& path, std::string_view schema, const std::vector<std::string>& probes,
                         std::string* error) {
    // Goes straight to replacement, without trying to open the thing.
    if (notAFile(path)) return replaceBroken(path, schema, probes, "not a regular file", error);
    prepareStoreFile(path);
    std::string why;
    switch (tryOpenStore(path, schema, probes, why)) {
        case Opened::Ok: return true;
        // The trouble may pass or lie outside the file, so the data stays where it is and no fresh
        // store hides it.
        case Opened::Unreachable:
            std::fprintf(stderr, "store %s cannot be opened (%s); left as it is\n", path.c_str(), why.c_str());
            if (error) *error = why;
            return false;
        case Opened::Broken: break;
    }
    return replaceBroken(path, schema, probes, why, error);
}

bool Database::replaceBroken(const std::string& path, std::string_view schema, const std::vector<std::string>& probes,
                             const std::string& why, std::string* error, std::string* keptAs) {
    // The connection is let go before the file is renamed beneath it.
    close();
    std::string kept = moveAside(path);
    if (kept.empty()) {
        // Saved at once, because the calls that follow may change errno.
        const std::string cause = std::strerror(errno);
        std::fprintf(stderr, "store %s cannot be used (%s) nor moved aside (%s)\n", path.c_str(), why.c_str(),
                     cause.c_str());
        if (error) *error = why + "; it cannot be moved aside: " + cause;
        return false;
    }
    // The log can hold changes that are not in the main file yet, and left behind it would sit
    // beside the fresh store under the matching name. So "-wal" follows to kept + "-wal".
    for (const char* c : kCompanions)
        if (fileExists(path + c)) std::rename((path + c).c_str(), (kept + c).c_str());
    std::fprintf(stderr, "store %s cannot be used (%s); kept as %s, starting a fresh one\n", path.c_str(),
                 why.c_str(), kept.c_str());
    if (keptAs) *keptAs = kept;
    prepareStoreFile(path);
    std::string again;
    // One attempt: if the fresh store fails as well, the error is reported and nothing more is
    // moved.
    if (tryOpenStore(path, schema, probes, again) == Opened::Ok) return true;
    std::fprintf(stderr, "store %s: a fresh one cannot be made either (%s)\n", path.c_str(), again.c_str());
    if (error) *error = why + "; a fresh one cannot be made: " + again;
    return false;
}

bool Database::openStoreCheckingLater(const std::string& path, std::string_view schema,
                                      const std::vector<std::string>& probes,
                                      std::function<void(const std::string& why)> onDamage,
                                      std::string* keptAs) {
    struct stat st{};
    const bool existed = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    // A missing or empty file has no old pages to check, so the ordinary open does the whole job.
    if (!existed) return openStore(path, schema, probes);
    prepareStoreFile(path);
    std::string why;
    switch (tryOpenStore(path, schema, probes, why, false)) {
        case Opened::Ok: break;
        case Opened::Unreachable:
            std::fprintf(stderr, "store %s cannot be opened (%s); left as it is\n", path.c_str(), why.c_str());
            return false;
        // Damage seen at once is handled here: the caller learns of it through keptAs, not through
        // onDamage.
        case Opened::Broken: return replaceBroken(path, schema, probes, why, nullptr, keptAs);
    }
    auto check = std::make_unique<PageCheck>();
    // The thread reaches the PageCheck by plain pointer. That holds because stopCheck() joins the
    // thread before destroying the object, and moving the unique_ptr doesn't move the object
    // itself.
    auto* raw = check.get();
    auto cancelled = check->cancelled;
    auto& loop = RunLoop::main();
    // Paired with one endWork(): at the end of the thread, or in the catch when no thread could be
    // started.
    loop.beginWork();
    try {
        check->thread = std::thread([raw, cancelled, path, onDamage = std::move(onDamage), &loop] {
            std::string verdict;
            sqlite3* conn = nullptr;
            if (sqlite3_open_v2(path.c_str(), &conn, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
                {
                    std::lock_guard lock(raw->mu);
                    raw->conn = conn;
                }
                sqlite3_busy_timeout(conn, 2000);
                sqlite3_stmt* stmt = nullptr;
                // The flag is tested after conn is published: a stop that came earlier found no
                // connection to interrupt, and is noticed here instead.
                if (!cancelled->load() && sqlite3_prepare_v2(conn, "PRAGMA quick_check(1)", -1, &stmt, nullptr) == SQLITE_OK) {
                    int rc = sqlite3_step(stmt);
                    if (rc == SQLITE_ROW && sqlite3_column_text(stmt, 0))
                        verdict = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
                    else if (meansBroken(sqlite3_extended_errcode(conn)) && !cancelled->load())
                        verdict = sqlite3_errmsg(conn);
                    else
                        verdict = "ok";  // interrupted or busy: nothing known against the file
                }
                sqlite3_finalize(stmt);
                {
                    // Withdrawn under the lock before the connection is closed, so stopCheck()
                    // sees either a live connection or none.
                    std::lock_guard lock(raw->mu);
                    raw->conn = nullptr;
                }
            }
            sqlite3_close_v2(conn);
            // An empty verdict means the check could not even start, which is no sign of damage
            // and is not reported.
            if (!verdict.empty() && verdict != "ok" && !cancelled->load() && onDamage) {
                loop.post([cancelled, onDamage, why = "damaged: " + verdict] {
                    // Tested again on the main loop, since the store may have been closed between
                    // posting and running.
                    if (!cancelled->load()) onDamage(why);
                });
            }
            loop.endWork();
        });
    } catch (const std::system_error&) {
        loop.endWork();
        return true;  // no thread: the store is used unchecked, as SQLite still reports damage it meets
    }
    // Kept so that close() can stop the check; destroying a thread that was not joined would end
    // the program.
    check_ = std::move(check);
    return true;
}

void Database::stopCheck() {
    if (!check_) return;
    // The order matters: the flag first, for a thread that has not begun, then the interrupt for
    // one in the middle of the check, then the join. The lock is released before joining because
    // the thread needs it to withdraw conn.
    check_->cancelled->store(true);
    {
        std::lock_guard lock(check_->mu);
        if (check_->conn) sqlite3_interrupt(check_->conn);
    }
    if (check_->thread.joinable()) check_->thread.join();
    check_.reset();
}

void Database::close() {
    stopCheck();
    for (auto& [sql, st] : idle_) sqlite3_finalize(st);
    idle_.clear();
    // Statements still in use carry the old number, so takeBack() finalizes them instead of
    // caching them for the next connection.
    ++opening_;
    // The v2 form allows statements to be outstanding: SQLite frees the connection once the last
    // of them is finalized.
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool Database::exec(std::string_view sql) {
    if (!db_) return false;
    // sqlite3_exec() needs a terminating NUL, which a string_view doesn't promise. It runs each
    // statement in the text and stops at the first error.
    std::string s(sql);
    char* err = nullptr;
    int rc = sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        if (!quiet_) std::fprintf(stderr, "sqlite: %s\n", err ? err : "error");
        sqlite3_free(err);
        return false;
    }
    return true;
}

Statement Database::prepare(std::string_view sql) {
    // Failures give an empty Statement, whose methods do nothing and return false or empty values,
    // so callers can test valid() or just the result.
    if (!db_) return Statement(nullptr, nullptr);
    // Matched by exact text: a difference in spacing compiles anew.
    if (auto it = idle_.find(sql); it != idle_.end()) {
        sqlite3_stmt* st = it->second;
        idle_.erase(it);  // in use: a nested use of the same SQL prepares its own
        return Statement(st, db_, this, opening_);
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db_, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
        if (!quiet_) std::fprintf(stderr, "sqlite prepare: %s\n", sqlite3_errmsg(db_));
        sqlite3_finalize(st);
        return Statement(nullptr, db_);
    }
    return Statement(st, db_, this, opening_);
}

void Database::takeBack(sqlite3_stmt* st, sqlite3* db, uint64_t opening) {
    constexpr size_t kKept = 32;
    const char* text = sqlite3_sql(st);
    // Kept just if it belongs to the current opening, there is room and no idle statement has the
    // same SQL. The pointer alone would not do, as a new connection may get the address of an old
    // one; opening_ tells them apart.
    if (db != db_ || opening != opening_ || !text || idle_.size() >= kKept || idle_.count(std::string_view(text))) {
        sqlite3_finalize(st);
        return;
    }
    // An unfinished query would go on holding its read lock while idle, and old bindings would
    // leak into the next use.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    idle_.emplace(text, st);
}

bool Database::run(std::string_view sql, const std::vector<SqlValue>& params) {
    auto st = prepare(sql);
    if (!st.valid()) return false;
    st.bindAll(params);
    // A failed bind shows up here too, since run() checks error_. The statement returns to the
    // cache when st goes out of scope.
    return st.run();
}

// SQLite switches autocommit off from BEGIN until COMMIT or ROLLBACK.
bool Database::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

int64_t Database::lastInsertRowId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }
int Database::changes() const { return db_ ? sqlite3_changes(db_) : 0; }
// Describes the connection's most recent call, so read it before making another one.
std::string Database::lastError() const { return db_ ? sqlite3_errmsg(db_) : "not open"; }

}  // namespace plat
