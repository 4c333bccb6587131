// Rows read page by page from stores made by SQLite and then damaged.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/store/PageSalvage.h"
#include "support/TempDir.h"

using namespace plat;

namespace {

// Small pages spread the lines over many leaves under an interior top page, so a test can damage
// one leaf and leave the rest. The page offsets below are all worked out from this size.
constexpr uint32_t kPage = 1024;
// Used twice: to create the table, and to tell readAsTable how to read rows that lost their table.
// As an INTEGER PRIMARY KEY, id is the rowid itself, and SQLite stores NULL in its place in the
// record.
const char* const kLinesSql = "CREATE TABLE lines(id INTEGER PRIMARY KEY, body TEXT, n INTEGER, r REAL, pic BLOB)";

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

void exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << " in " << sql;
}

// What a row of the test's lines table holds.
struct Line {
    int64_t id;
    std::string body;
    int64_t n;
    double r;
    std::string pic;  // blob; large ones spill to overflow pages
};

// Works a row out from its number alone, so a test can recompute what any salvaged row should
// hold. Row 7 has a body ending in 27 letters 'h', n = -7000021, r = 1.75 and a picture of 3007
// bytes. Row 4 has r = 1.0, which SQLite stores in a REAL column as an integer, so the reader has
// to turn it back into a double to match.
Line lineAt(int i) {
    std::string body = "第" + std::to_string(i) + "行 " + std::string(size_t(20 + i % 37), char('a' + i % 26));
    std::string pic;
    if (i % 50 == 7) pic.assign(size_t(3000 + i), char(i));  // three or four overflow pages
    return Line{i, body, int64_t(i) * (i % 2 ? -1 : 1) * 1000003, i / 4.0, pic};
}

// A store of `count` lines (and a few notes) made by SQLite and closed.
void makeStore(const std::string& path, int count) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    exec(db, "PRAGMA page_size=" + std::to_string(kPage));
    exec(db, std::string(kLinesSql) + ";"
             "CREATE INDEX lines_n ON lines(n);"
             "CREATE TABLE notes(k TEXT PRIMARY KEY, v TEXT);");
    exec(db, "BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO lines VALUES(?,?,?,?,?)", -1, &st, nullptr);
    for (int i = 1; i <= count; ++i) {
        Line l = lineAt(i);
        sqlite3_bind_int64(st, 1, l.id);
        sqlite3_bind_text(st, 2, l.body.data(), int(l.body.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 3, l.n);
        sqlite3_bind_double(st, 4, l.r);
        // Bindings outlive sqlite3_reset, so the NULL must be bound outright; otherwise row 8
        // would be stored with row 7's picture.
        if (l.pic.empty()) sqlite3_bind_null(st, 5);
        else sqlite3_bind_blob(st, 5, l.pic.data(), int(l.pic.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_reset(st);
    }
    // The statement goes before the connection does: sqlite3_close refuses while a prepared
    // statement is still alive.
    sqlite3_finalize(st);
    exec(db, "INSERT INTO notes VALUES('who','王小九'),('when','今天')");
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// Compares a row with the line its rowid stands for. aliasFilled says whether the id column should
// hold the rowid or the NULL found in the record. The types must match as well as the values, and
// an empty picture is expected as NULL.
bool sameLine(const SalvagedRow& row, bool aliasFilled) {
    if (row.values.size() != 5) return false;
    Line l = lineAt(int(row.rowid));
    SqlValue id = aliasFilled ? SqlValue(l.id) : SqlValue(nullptr);
    SqlValue pic = l.pic.empty() ? SqlValue(nullptr) : SqlValue(l.pic);
    return row.values[0] == id && row.values[1] == SqlValue(l.body) && row.values[2] == SqlValue(l.n) &&
           row.values[3] == SqlValue(l.r) && row.values[4] == pic;
}

// The lines rows (bound, or orphans of five columns read as lines), by rowid.
std::map<int64_t, SalvagedRow> linesOf(const Salvage& s) {
    std::map<int64_t, SalvagedRow> out;
    for (const auto& r : s.rows) {
        if (r.table == "lines") {
            out[r.rowid] = r;
        } else if (r.table.empty() && r.values.size() == 5) {
            // An orphan carries no table name, so its width is the clue: lines have five columns,
            // notes two. readAsTable works on the copy in the map and fills in the id, while the
            // table name stays empty, so callers can still tell orphans from bound rows.
            out[r.rowid] = r;
            readAsTable(out[r.rowid], kLinesSql);
        }
    }
    return out;
}

// Gives a page's first byte, which for a b-tree page is its type: 5 is an interior table page.
// Page 1 starts with the 100-byte file header, so its type comes after that. An overflow page
// starts with the high byte of the next page's number, which is 0 in a store this small. Pages
// past the end also give 0.
uint32_t pageType(const std::string& bytes, uint32_t page) {
    size_t off = size_t(page - 1) * kPage + (page == 1 ? 100 : 0);
    return off < bytes.size() ? uint8_t(bytes[off]) : 0;
}

// An undamaged store in three forms: the file, its bytes to copy and damage, and the salvage of
// those bytes, which the tests take as the truth about which row lies on which page.
struct Made {
    std::string path, bytes;
    Salvage whole;
    uint32_t linesRoot = 0;
};

Made made(const std::string& dir, int count) {
    Made m;
    m.path = dir + "/store.sqlite";
    makeStore(m.path, count);
    m.bytes = readAll(m.path);
    m.whole = salvageBytes(m.bytes);
    // SQLite itself is asked for the table's top page, so the number does not depend on the reader
    // under test. The bytes were taken before this connection opened.
    sqlite3* db = nullptr;
    sqlite3_open(m.path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name='lines'", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) m.linesRoot = uint32_t(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return m;
}

// Pages are numbered from 1, so page 3 covers bytes 2048 to 3071. The page must lie inside the
// bytes.
void zeroPage(std::string& bytes, uint32_t page) {
    std::fill_n(bytes.begin() + long(page - 1) * kPage, kPage, '\0');
}

// The seed fixes the garbage, so a failing case comes out the same on the next run.
void garblePage(std::string& bytes, uint32_t page, unsigned seed) {
    std::mt19937 rng(seed);
    for (uint32_t i = 0; i < kPage; ++i) bytes[size_t(page - 1) * kPage + i] = char(rng());
}

}  // namespace

// The baseline for the damage tests: with nothing broken, each row comes back bound to its table,
// with no orphans and no losses.
TEST(PageSalvage, WholeStoreReadsAsSQLiteDoes) {
    testsupport::TempDir dir;
    Made m = made(dir.path(), 400);
    const Salvage& s = m.whole;
    ASSERT_TRUE(s.opened);
    EXPECT_EQ(s.pageSize, kPage);
    EXPECT_EQ(s.pageCount, m.bytes.size() / kPage);
    EXPECT_TRUE(s.unreadablePages.empty());
    EXPECT_EQ(s.rowsLost, 0u);
    ASSERT_EQ(s.rowsOf("lines").size(), 400u);
    for (const auto* r : s.rowsOf("lines")) EXPECT_TRUE(sameLine(*r, true)) << r->rowid;
    auto notes = s.rowsOf("notes");
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0]->values[1], SqlValue(std::string("王小九")));
    EXPECT_NE(s.schemaSql.at("lines").find("INTEGER PRIMARY KEY"), std::string::npos);
    EXPECT_EQ(s.rowsOf("").size(), 0u);
    EXPECT_EQ(pageType(m.bytes, m.linesRoot), 5u) << "the table needs an interior top page for the cases below";
}

// Learns from the whole store which rowids each leaf holds, damages a fresh copy for each case,
// and expects exactly the rows of the leaves left alone, no fewer and no more.
TEST(PageSalvage, DamagedPagesCostOnlyTheirOwnRows) {
    testsupport::TempDir dir;
    Made m = made(dir.path(), 400);
    // The lines table's leaves, from the whole file.
    std::map<uint32_t, std::set<int64_t>> onLeaf;
    for (const auto* r : m.whole.rowsOf("lines")) onLeaf[r->page].insert(r->rowid);
    ASSERT_GT(onLeaf.size(), 8u);
    // The map is ordered by page number, so an index always picks the same leaf; the check for
    // more than eight leaves keeps indexes 3 and 6 in range.
    auto leafAt = [&](size_t i) { return std::next(onLeaf.begin(), long(i))->first; };
    const uint32_t lastPage = uint32_t(m.bytes.size() / kPage);
    uint32_t lastLeaf = 0;
    for (auto& [page, ids] : onLeaf)
        if (page == lastPage) lastLeaf = page;

    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        std::vector<uint32_t> lostPages;  // lines leaves whose rows are gone
        bool bound;                       // rows still tied to "lines"
        std::vector<uint32_t> unreadable;
    };
    const uint32_t leaf = leafAt(3), other = leafAt(6);
    // Losing the top page or the first page costs no lines, only the tie to their table: the
    // leaves are still there, so their rows come back as orphans with an empty table name.
    std::vector<Case> cases = {
        {"zeroed top page", [&](std::string& b) { zeroPage(b, m.linesRoot); }, {}, false, {m.linesRoot}},
        {"zeroed leaf", [&](std::string& b) { zeroPage(b, leaf); }, {leaf}, true, {leaf}},
        {"garbage leaf", [&](std::string& b) { garblePage(b, leaf, 7); }, {leaf}, true, {leaf}},
        {"leaf garbled past its header",
         [&](std::string& b) {
             // The page's first 100 bytes, header included, stay as they were and every seventh
             // byte after them is overwritten. The type byte still says leaf, so the damage has to
             // be noticed in the cells.
             for (size_t i = size_t(leaf - 1) * kPage + 100; i < size_t(leaf) * kPage; i += 7) b[i] = char(0xA5);
         },
         {leaf}, true, {leaf}},
        {"two leaves", [&](std::string& b) { zeroPage(b, leaf); garblePage(b, other, 9); }, {leaf, other}, true,
         {std::min(leaf, other), std::max(leaf, other)}},
        {"zeroed first page", [&](std::string& b) { zeroPage(b, 1); }, {}, false, {1}},
    };
    // The missing page must be reported although the bytes no longer reach it. Whether lines go
    // with it depends on what the last page held, hence the two forms of the case.
    if (lastLeaf)
        cases.push_back({"cut tail", [&](std::string& b) { b.resize(b.size() - kPage); }, {lastLeaf}, true, {lastPage}});
    else
        cases.push_back({"cut tail", [&](std::string& b) { b.resize(b.size() - kPage); }, {}, true, {lastPage}});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = m.bytes;
        c.damage(bytes);
        Salvage s = salvageBytes(bytes);
        ASSERT_TRUE(s.opened);
        // Also holds with the first page zeroed, where the header that states the page size is
        // gone and the size must be found from the other pages.
        EXPECT_EQ(s.pageSize, kPage);
        // The damaged pages, and at most overflow pages of rows lost with them.
        for (uint32_t p : c.unreadable)
            EXPECT_TRUE(std::count(s.unreadablePages.begin(), s.unreadablePages.end(), p)) << p;
        // Any further page reported must have had type 0 in the whole file, so a healthy b-tree
        // page reported as unreadable fails here.
        for (uint32_t p : s.unreadablePages)
            if (!std::count(c.unreadable.begin(), c.unreadable.end(), p)) EXPECT_EQ(pageType(m.bytes, p), 0u) << p;
        std::set<int64_t> expected;
        for (auto& [page, ids] : onLeaf)
            if (std::find(c.lostPages.begin(), c.lostPages.end(), page) == c.lostPages.end())
                expected.insert(ids.begin(), ids.end());
        auto got = linesOf(s);
        std::set<int64_t> gotIds;
        for (auto& [id, row] : got) {
            gotIds.insert(id);
            EXPECT_EQ(row.table, c.bound ? "lines" : "") << id;
            EXPECT_TRUE(sameLine(row, true)) << id;
        }
        EXPECT_EQ(gotIds, expected);
        // The other table is untouched unless the schema went.
        if (c.bound) EXPECT_EQ(s.rowsOf("notes").size(), 2u);
    }
}

// A row whose picture cannot be followed to its end must be dropped and counted, never given with
// part of its content.
TEST(PageSalvage, BrokenOverflowChainLosesItsRowWhole) {
    testsupport::TempDir dir;
    Made m = made(dir.path(), 400);
    // Row 7 holds a 3007-byte picture: its chain starts after its local part.
    const SalvagedRow* seven = nullptr;
    for (const auto* r : m.whole.rowsOf("lines"))
        if (r->rowid == 7) seven = r;
    ASSERT_NE(seven, nullptr);
    ASSERT_TRUE(sameLine(*seven, true));
    // Find its overflow pages: those no longer whole when each is zeroed in turn.
    std::vector<uint32_t> chain;
    // The chain is found by experiment: a page belongs to it if zeroing that page alone loses
    // exactly one row and that row is 7. Type 0 narrows the search to pages that are not b-tree
    // pages.
    for (uint32_t p = 2; p <= m.whole.pageCount; ++p)
        if (pageType(m.bytes, p) == 0 && p != seven->page) {
            std::string bytes = m.bytes;
            zeroPage(bytes, p);
            Salvage s = salvageBytes(bytes);
            if (s.rowsLost == 1 && !linesOf(s).count(7)) chain.push_back(p);
        }
    // An overflow page carries a 4-byte link and at most 1020 bytes of content, so 3007 bytes need
    // at least two besides what stays in the leaf.
    ASSERT_GE(chain.size(), 2u);
    for (uint32_t p : chain) {
        // The second kind flips one bit in the big-endian link, which moves the next page number
        // by 0x400000, far outside the store. On the last page the link was 0, so there the chain
        // fails to end although the picture's bytes are all intact; the row is still refused.
        for (int kind = 0; kind < 2; ++kind) {
            std::string bytes = m.bytes;
            if (kind == 0) zeroPage(bytes, p);
            else bytes[size_t(p - 1) * kPage + 1] ^= 0x40;  // the link to the next page points elsewhere
            Salvage s = salvageBytes(bytes);
            auto got = linesOf(s);
            EXPECT_EQ(got.count(7), 0u) << p;
            EXPECT_EQ(s.rowsLost, 1u) << p;
            EXPECT_EQ(got.size(), 399u) << p;
        }
    }
}

TEST(PageSalvage, CommittedLogFramesAreReadOverTheFile) {
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/logged.sqlite";
    makeStore(path, 300);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    exec(db, "PRAGMA journal_mode=WAL");
    // Without this SQLite could copy the log back into the file by itself, and the file would no
    // longer be the older state the test compares with.
    exec(db, "PRAGMA wal_autocheckpoint=0");
    // Two commits change the same row, so the log holds two images of its page and the later one
    // must win.
    exec(db, "UPDATE lines SET body='first' WHERE id=10");
    exec(db, "UPDATE lines SET body='newest' WHERE id=10");
    exec(db, "INSERT INTO lines(id, body) VALUES(1000, 'only in the log')");
    exec(db, "DELETE FROM lines WHERE id=20");
    // Copied while the log is still there, as a crash leaves it.
    const std::string file = readAll(path), wal = readAll(path + "-wal");
    // One more commit after the copies were taken: walMore is the earlier log with this update
    // added at the end.
    exec(db, "UPDATE lines SET body='torn' WHERE id=11");
    const std::string walMore = readAll(path + "-wal");
    // Closing the last connection folds the log into the file and removes it, so all the copies
    // are read before this.
    sqlite3_close(db);
    // The log's header takes 32 bytes; anything beyond that means frames were written.
    ASSERT_GT(wal.size(), 32u);

    auto body = [](const Salvage& s, int64_t id) -> std::string {
        for (const auto* r : s.rowsOf("lines"))
            if (r->rowid == id) return std::get<std::string>(r->values[1]);
        return "(none)";
    };
    Salvage s = salvageBytes(file, wal);
    EXPECT_GT(s.walFrames, 0u);
    EXPECT_TRUE(s.unreadablePages.empty());
    EXPECT_EQ(body(s, 10), "newest");
    EXPECT_EQ(body(s, 1000), "only in the log");
    EXPECT_EQ(body(s, 20), "(none)");
    // 300 made, one added (1000) and one deleted (20).
    EXPECT_EQ(s.rowsOf("lines").size(), 300u);

    // The file alone is the store as it was before the log.
    Salvage fileOnly = salvageBytes(file);
    EXPECT_EQ(body(fileOnly, 10), lineAt(10).body);
    EXPECT_EQ(body(fileOnly, 1000), "(none)");

    // A last frame torn by the crash (its checksum fails): that commit is not
    // read, every earlier one is.
    std::string torn = walMore;
    // A frame ends with its page image, so the tenth byte from the end lies in the last frame's
    // page, which the frame's checksum covers.
    torn[torn.size() - 10] ^= 0x5A;
    Salvage t = salvageBytes(file, torn);
    EXPECT_EQ(body(t, 11), lineAt(11).body);
    EXPECT_EQ(body(t, 10), "newest");
    Salvage more = salvageBytes(file, walMore);
    EXPECT_EQ(body(more, 11), "torn");

    // A log of another store (other salts are fine, its header checksum not).
    std::string badHeader = wal;
    // Byte 17 is part of the header's salt, which the header checksum covers. The whole log is
    // then passed over and row 10 reads as it does in the file.
    badHeader[17] ^= 1;
    EXPECT_EQ(body(salvageBytes(file, badHeader), 10), lineAt(10).body);

    // A first page the file lost: the log still gives the page size and its pages.
    std::string noFirst = file;
    zeroPage(noFirst, 1);
    Salvage orphans = salvageBytes(noFirst, wal);
    EXPECT_EQ(orphans.pageSize, kPage);
    // linesOf takes the rows whether or not they are still tied to the table, since the schema may
    // have gone with the first page.
    auto lines = linesOf(orphans);
    ASSERT_TRUE(lines.count(10));
    EXPECT_EQ(lines[10].values[1], SqlValue(std::string("newest")));
    EXPECT_EQ(lines.size(), 300u);
}

TEST(PageSalvage, FromPathReadsTheLogBeside) {
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/p.sqlite";
    makeStore(path, 50);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA wal_autocheckpoint=0");
    exec(db, "INSERT INTO lines(id, body) VALUES(77777, 'logged')");
    const std::string file = readAll(path), wal = readAll(path + "-wal");
    sqlite3_close(db);
    // The close above merged the log, so both files are put back as they were before it. Row 77777
    // can then come only from the log: 50 + 1 = 51.
    writeAll(path, file);
    writeAll(path + "-wal", wal);
    Salvage s = salvageStore(path);
    EXPECT_EQ(s.rowsOf("lines").size(), 51u);
    EXPECT_FALSE(salvageStore(dir.path() + "/missing.sqlite").opened);
    // A file of no bytes is reported as not opened, just like a missing one.
    writeAll(dir.path() + "/empty.sqlite", "");
    EXPECT_FALSE(salvageStore(dir.path() + "/empty.sqlite").opened);
}

// Random damage of every kind: never a crash (run under the sanitizers), and
// where the damage is whole pages, every row given is one that was written
// and every row on a page left whole is given.
TEST(PageSalvage, RandomDamageNeverCrashesNorInventsRows) {
    testsupport::TempDir dir;
    Made m = made(dir.path(), 400);
    std::map<uint32_t, std::set<int64_t>> onLeaf;
    for (const auto* r : m.whole.rowsOf("lines")) onLeaf[r->page].insert(r->rowid);
    const uint32_t pages = uint32_t(m.bytes.size() / kPage);
    for (unsigned seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::string bytes = m.bytes;
        std::set<uint32_t> hit;
        // Seeds 1 to 120 give each kind thirty runs: 0 zeroes pages, 1 fills them with garbage, 2
        // changes single bytes, 3 cuts the file short.
        const int kind = int(seed % 4);
        const int count = 1 + int(rng() % 4);
        for (int i = 0; i < count; ++i) {
            uint32_t p = 1 + rng() % pages;
            if (kind == 0) zeroPage(bytes, p);
            else if (kind == 1) garblePage(bytes, p, rng());
            else if (kind == 2) {
                // The mask runs from 1 to 255, never 0, so each stroke really changes the byte it
                // lands on.
                for (int k = 0; k < 6; ++k) bytes[size_t(p - 1) * kPage + rng() % kPage] ^= char(1 + rng() % 255);
            } else {
                bytes.resize(rng() % bytes.size());
            }
            hit.insert(p);
        }
        Salvage s = salvageBytes(bytes);
        if (kind == 3) continue;  // cut anywhere: only that it holds
        if (kind == 2) continue;  // bits inside a value may read as another value
        if (hit.count(1)) continue;  // page 1 lost: freed pages may read as orphans
        // Only zeroed or garbled pages with page 1 intact get this far. Each row given must equal
        // the line for its rowid, so an invented or mixed-up row fails.
        auto got = linesOf(s);
        for (auto& [id, row] : got) EXPECT_TRUE(sameLine(row, true)) << id;
        for (auto& [page, ids] : onLeaf) {
            if (hit.count(page)) continue;
            for (int64_t id : ids) {
                // A row spilling onto a damaged overflow page may be lost.
                if (!lineAt(int(id)).pic.empty()) continue;
                EXPECT_EQ(got.count(id), 1u) << "row " << id << " on whole page " << page;
            }
        }
    }
    // Bytes that are no store at all.
    std::mt19937 rng(99);
    for (int i = 0; i < 200; ++i) {
        // Lengths run from 0 to 8999, so empty input and input shorter than a header turn up too.
        std::string junk(size_t(rng() % 9000), '\0');
        for (char& c : junk) c = char(rng());
        // Every third buffer long enough gets a real file header, so the reader goes past its
        // first checks and meets garbage where pages should be.
        if (i % 3 == 0 && junk.size() >= 100) std::memcpy(junk.data(), m.bytes.data(), 100);
        std::string wal(size_t(rng() % 3000), '\0');
        for (char& c : wal) c = char(rng());
        // These four bytes are the magic number a SQLite log starts with, so every fifth log gets
        // past that check and fails further on.
        if (i % 5 == 0 && wal.size() >= 4) std::memcpy(wal.data(), "\x37\x7f\x06\x82", 4);
        Salvage s = salvageBytes(junk, wal);
        // Bounds the output by the input: 8999 bytes may give at most 4500 rows. A reader that
        // went over the same cells again and again would exceed it.
        EXPECT_LE(s.rows.size(), junk.size() / 2 + 1);
    }
}
