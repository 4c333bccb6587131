/*
 * Recovers rows from the bytes of a damaged SQLite store without going through SQLite. A Reader
 * first checks the write-ahead log and lays its committed pages over the file's, then settles the
 * page size and page count, which the later steps rest on. It sets bookkeeping and free pages
 * apart, reads the schema from page 1, walks each table from its root, and last sweeps up the
 * pages no root led to. One mark per page, shared by these passes, keeps a page already taken from
 * being walked again and ends up naming the pages that could not be read.
 */
#include "platform/store/PageSalvage.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/foundation/AppDirs.h"

namespace plat {

std::vector<const SalvagedRow*> Salvage::rowsOf(std::string_view table) const {
    std::vector<const SalvagedRow*> out;
    for (const auto& r : rows)
        if (r.table == table) out.push_back(&r);
    return out;
}

namespace {

constexpr uint32_t kMaxColumns = 32767;
constexpr int kMaxDepth = 40;  // a b-tree of 2^32 pages is far shallower

uint32_t be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t le32(const uint8_t* p) {
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

// A varint at p, not reading at or past end: bytes used, 0 when cut off.
size_t varint(const uint8_t* p, const uint8_t* end, uint64_t& v) {
    // Each byte gives seven bits, its high bit saying that more follow, but a ninth byte gives all
    // eight: 8 * 7 + 8 = 64 bits. So 0x81 0x00 is (1 << 7) | 0 = 128 in two bytes.
    v = 0;
    for (size_t i = 0; i < 9; ++i) {
        if (p + i >= end) return 0;
        if (i == 8) {
            v = (v << 8) | p[i];
            return 9;
        }
        v = (v << 7) | (p[i] & 0x7f);
        if (!(p[i] & 0x80)) return i + 1;
    }
    return 0;
}

bool allZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

bool validPageSize(uint32_t n) { return n >= 512 && n <= 65536 && (n & (n - 1)) == 0; }

bool isHeader(std::string_view b) { return b.size() >= 100 && std::memcmp(b.data(), "SQLite format 3", 16) == 0; }

uint32_t headerPageSize(const uint8_t* h) {
    uint32_t n = be16(h + 16);
    return n == 1 ? 65536 : n;
}

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Turns a surrogate pair into one code point and a lone half into U+FFFD, so the result is
// well-formed UTF-8; an odd last byte is dropped.
std::string utf16ToUtf8(const uint8_t* p, size_t n, bool bigEndian) {
    std::string out;
    auto unit = [&](size_t i) { return bigEndian ? uint32_t(p[i] << 8 | p[i + 1]) : uint32_t(p[i + 1] << 8 | p[i]); };
    for (size_t i = 0; i + 1 < n; i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < n) {
            uint32_t lo = unit(i + 2);
            if (lo >= 0xDC00 && lo < 0xE000) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step over
                // the low half keeps it from being read again by itself.
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            } else {
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The words of a column definition or table constraint, quotes taken off.
std::vector<std::string> words(std::string_view s) {
    // Parentheses and commas become words of their own, so PRIMARY KEY(a) gives five words. An
    // opening quote with no close takes the rest of the text.
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (c == '"' || c == '`' || c == '[' || c == '\'') {
            char close = c == '[' ? ']' : char(c);
            size_t j = s.find(close, i + 1);
            if (j == std::string_view::npos) j = s.size();
            out.emplace_back(s.substr(i + 1, j - i - 1));
            i = j + 1;
        } else if (c == '(' || c == ')' || c == ',') {
            out.emplace_back(1, char(c));
            ++i;
        } else {
            size_t j = i;
            while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j])) && s[j] != '(' && s[j] != ')' &&
                   s[j] != ',')
                ++j;
            out.emplace_back(s.substr(i, j - i));
            i = j;
        }
    }
    return out;
}

// What a CREATE TABLE says of its columns that the stored bytes do not:
// which is the rowid's alias, and which hold reals (SQLite keeps a whole
// real as an integer on the page and turns it back when read).
struct Columns {
    int alias = -1;
    std::vector<bool> real;
};

Columns columnsOf(std::string_view sql) {
    Columns out;
    size_t open = sql.find('(');
    size_t close = sql.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return out;
    std::string_view body = sql.substr(open + 1, close - open - 1);
    std::vector<std::string_view> defs;
    int depth = 0;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        } else if (c == '[') {
            quote = ']';
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            defs.push_back(body.substr(start, i - start));
            start = i + 1;
        }
    }
    defs.push_back(body.substr(start));
    std::vector<std::pair<std::string, bool>> columns;  // name (upper), declared INTEGER
    for (auto def : defs) {
        auto w = words(def);
        if (w.empty()) continue;
        std::string first = upper(w[0]);
        if (first == "CONSTRAINT" || first == "PRIMARY" || first == "UNIQUE" || first == "CHECK" ||
            first == "FOREIGN") {
            // PRIMARY KEY(a) of one INTEGER column names the alias too.
            for (size_t i = 0; i + 4 < w.size(); ++i) {
                if (upper(w[i]) == "PRIMARY" && upper(w[i + 1]) == "KEY" && w[i + 2] == "(" && w[i + 4] == ")") {
                    // The match needs a closing parenthesis straight after one name, so PRIMARY
                    // KEY(a, b) sets no alias; nor does a column whose type is not exactly
                    // INTEGER.
                    std::string name = upper(w[i + 3]);
                    for (size_t c = 0; c < columns.size(); ++c)
                        if (columns[c].first == name && columns[c].second) out.alias = int(c);
                }
            }
            continue;
        }
        // The declared type: the words before the first constraint.
        std::string type;
        size_t i = 1;
        for (; i < w.size(); ++i) {
            std::string u = upper(w[i]);
            if (u == "(" || u == "CONSTRAINT" || u == "PRIMARY" || u == "NOT" || u == "NULL" || u == "UNIQUE" ||
                u == "CHECK" || u == "DEFAULT" || u == "COLLATE" || u == "REFERENCES" || u == "GENERATED" ||
                u == "AS")
                break;
            type += (type.empty() ? "" : " ") + u;
        }
        bool primary = false, desc = false;
        for (size_t j = 1; j + 1 < w.size(); ++j) {
            if (upper(w[j]) == "PRIMARY" && upper(w[j + 1]) == "KEY") {
                primary = true;
                desc = j + 2 < w.size() && upper(w[j + 2]) == "DESC";
            }
        }
        // columns.size() is this column's index, as its own entry is added further down. INT
        // PRIMARY KEY is no alias, nor is INTEGER PRIMARY KEY DESC, as in SQLite.
        if (type == "INTEGER" && primary && !desc) out.alias = int(columns.size());
        // SQLite's affinity rules, in their order.
        bool real = type.find("INT") == std::string::npos && type.find("CHAR") == std::string::npos &&
                    type.find("CLOB") == std::string::npos && type.find("TEXT") == std::string::npos &&
                    type.find("BLOB") == std::string::npos && !type.empty() &&
                    (type.find("REAL") != std::string::npos || type.find("FLOA") != std::string::npos ||
                     type.find("DOUB") != std::string::npos);
        // FLOATING POINT is not real here, as POINT holds INT, while DOUBLE PRECISION is. An entry
        // is added for every column so the indexes match the row's values.
        out.real.push_back(real);
        columns.emplace_back(first, type == "INTEGER");
    }
    // Table options stand after the last parenthesis. A WITHOUT ROWID table has no rowid that
    // could fill in for a key column.
    if (upper(sql.substr(close)).find("WITHOUT") != std::string::npos) out.alias = -1;
    return out;
}

// With t(id INTEGER PRIMARY KEY, s TEXT), row 7 is held as (null, "x") and becomes (7, "x"). A row
// may hold fewer values than the table has columns, as after ALTER TABLE ADD COLUMN, hence the
// checks on size.
void applyColumns(const Columns& c, SalvagedRow& row) {
    auto& v = row.values;
    if (c.alias >= 0 && size_t(c.alias) < v.size() && std::holds_alternative<std::nullptr_t>(v[c.alias]))
        v[c.alias] = row.rowid;
    for (size_t i = 0; i < v.size() && i < c.real.size(); ++i)
        if (c.real[i])
            if (auto* n = std::get_if<int64_t>(&v[i])) v[i] = double(*n);
}

// A b-tree page's header once parse has checked it. Types 2 and 5 are interior pages of an index
// and a table, 10 and 13 their leaves.
struct BtreePage {
    uint8_t type = 0;
    uint32_t cells = 0;
    uint32_t cellArray = 0;  // offset of the cell pointer array
    uint32_t right = 0;      // interior pages: the right-most child
    bool interior() const { return type == 2 || type == 5; }
};

// Holds views and pointers into the file and log bytes, which must outlive it. pageSize_, usable_
// and pageCount_ must be set before page or parse is called, and kind_ sized before a page is
// marked; choosePageSize and run see to that order.
class Reader {
public:
    Reader(std::string_view file, std::string_view wal) : file_(file) { readLog(wal); }

    Salvage run();

private:
    // Unknown means not yet taken, and Partial a page with cells lost; both end up among the
    // unreadable pages. Free also covers pages SQLite reserves for itself, so nothing looks for
    // rows there.
    enum Kind : uint8_t { Unknown, Tree, Overflow, Free, Partial };

    void readLog(std::string_view wal);
    bool choosePageSize();
    // The whole page, or null when the file does not hold it.
    const uint8_t* page(uint32_t n) const {
        if (n < 1 || n > pageCount_) return nullptr;
        if (auto it = overlay_.find(n); it != overlay_.end()) return it->second;
        uint64_t off = uint64_t(n - 1) * pageSize_;
        if (off + pageSize_ > file_.size()) return nullptr;
        return reinterpret_cast<const uint8_t*>(file_.data()) + off;
    }
    std::optional<BtreePage> parse(uint32_t n) const;
    // The bytes a cell takes on its page, 0 when it does not read.
    uint32_t cellSize(uint32_t n, const BtreePage& bp, uint32_t off) const;
    // Cells, free blocks and fragments fill the content area exactly, none
    // over another, as on every page SQLite writes: bytes of a page garbled
    // past its header show here.
    bool layoutHolds(uint32_t n, const BtreePage& bp) const;
    uint32_t cellOffset(uint32_t n, const BtreePage& bp, uint32_t i) const;
    uint32_t localSize(uint64_t payload, bool tableLeaf) const;
    // Follows an overflow chain for `need` bytes into out; false when it breaks.
    bool readChain(uint32_t first, uint64_t need, std::string& out);
    std::optional<std::vector<SqlValue>> record(const std::string& payload) const;
    // The rows of one table leaf (cells that do not read counted as lost).
    void readLeaf(uint32_t n, const BtreePage& bp, const std::string& table, std::vector<SalvagedRow>& out);
    void walkTable(uint32_t root, const std::string& table, std::vector<SalvagedRow>& out);
    void markIndexChains(uint32_t n, const BtreePage& bp);
    void markFreeList();
    void markPointerMaps();

    std::string_view file_;
    std::unordered_map<uint32_t, const uint8_t*> overlay_;  // committed log frames, newest
    uint32_t walPageSize_ = 0;
    uint32_t walDbSize_ = 0;
    size_t walFrames_ = 0;
    // usable_ is the page size less the bytes reserved at each page's end; cells and links are
    // measured against it.
    uint32_t pageSize_ = 0, usable_ = 0, pageCount_ = 0;
    bool utf16_ = false, utf16be_ = false;
    const uint8_t* header_ = nullptr;  // page 1's first 100 bytes, when they read
    // Indexed by page number, which starts at 1; entry 0 is not used.
    std::vector<uint8_t> kind_;
    size_t lost_ = 0;
};

// Takes a frame only when its salts and checksum hold, and puts its page in overlay_ only once a
// commit frame is reached, so a transaction cut off in the middle leaves no trace. A log that
// fails its header check is passed over, and the file is read by itself.
void Reader::readLog(std::string_view wal) {
    if (wal.size() < 32) return;
    const auto* w = reinterpret_cast<const uint8_t*>(wal.data());
    uint32_t magic = be32(w);
    if ((magic & 0xFFFFFFFE) != 0x377f0682 || be32(w + 4) != 3007000) return;
    const bool bigEndian = magic & 1;
    uint32_t ps = be32(w + 8);
    if (!validPageSize(ps)) return;
    uint32_t s0 = 0, s1 = 0;
    // The two sums run on from the log header through each frame, so a frame's checksum vouches
    // for everything before it. That is why the loop stops at the first mismatch instead of
    // skipping one frame.
    auto sum = [&](const uint8_t* p, size_t n) {
        for (size_t i = 0; i + 8 <= n; i += 8) {
            s0 += (bigEndian ? be32(p + i) : le32(p + i)) + s1;
            s1 += (bigEndian ? be32(p + i + 4) : le32(p + i + 4)) + s0;
        }
    };
    sum(w, 24);
    if (s0 != be32(w + 24) || s1 != be32(w + 28)) return;
    const uint32_t salt1 = be32(w + 16), salt2 = be32(w + 20);
    walPageSize_ = ps;
    std::unordered_map<uint32_t, const uint8_t*> pending;
    size_t pendingFrames = 0;
    for (size_t off = 32; off + 24 + ps <= wal.size(); off += 24 + size_t(ps)) {
        const uint8_t* f = w + off;
        uint32_t pgno = be32(f), commit = be32(f + 4);
        // Frames with other salts are left from an earlier use of the log; SQLite starts over at
        // the top without wiping it.
        if (pgno == 0 || be32(f + 8) != salt1 || be32(f + 12) != salt2) break;
        sum(f, 8);
        sum(f + 24, ps);
        if (s0 != be32(f + 16) || s1 != be32(f + 20)) break;
        pending[pgno] = f + 24;
        ++pendingFrames;
        if (commit) {
            for (auto& [n, p] : pending) overlay_[n] = p;
            pending.clear();
            walDbSize_ = commit;
            walFrames_ += pendingFrames;
            pendingFrames = 0;
        }
    }
    // A commit shrinking the store leaves later pages out of it.
    for (auto it = overlay_.begin(); it != overlay_.end();)
        it = it->first > walDbSize_ ? overlay_.erase(it) : std::next(it);
}

std::optional<BtreePage> Reader::parse(uint32_t n) const {
    const uint8_t* p = page(n);
    if (!p) return std::nullopt;
    // Page 1 begins with the 100-byte file header and has its b-tree header after it; cell offsets
    // still count from the start of the page.
    const uint32_t h = n == 1 ? 100 : 0;
    BtreePage bp;
    bp.type = p[h];
    if (bp.type != 2 && bp.type != 5 && bp.type != 10 && bp.type != 13) return std::nullopt;
    const uint32_t headerLen = bp.interior() ? 12 : 8;
    bp.cells = be16(p + h + 3);
    bp.cellArray = h + headerLen;
    const uint32_t arrayEnd = bp.cellArray + bp.cells * 2;
    if (arrayEnd > usable_) return std::nullopt;
    uint32_t content = be16(p + h + 5);
    if (content == 0) content = 65536;
    if (content < arrayEnd || (content > usable_ && bp.cells > 0)) return std::nullopt;
    uint32_t freeblock = be16(p + h + 1);
    if (freeblock != 0 && (freeblock < arrayEnd || freeblock + 4 > usable_)) return std::nullopt;
    if (bp.interior()) {
        bp.right = be32(p + h + 8);
        if (bp.right < 2 || bp.right > pageCount_) return std::nullopt;
    }
    return bp;
}

uint32_t Reader::cellOffset(uint32_t n, const BtreePage& bp, uint32_t i) const {
    const uint8_t* p = page(n);
    uint32_t off = be16(p + bp.cellArray + 2 * i);
    if (off < bp.cellArray + bp.cells * 2 || off >= usable_) return 0;
    return off;
}

uint32_t Reader::cellSize(uint32_t n, const BtreePage& bp, uint32_t off) const {
    const uint8_t* p = page(n);
    const uint8_t* end = p + usable_;
    uint64_t size = 0, key = 0;
    uint64_t at = off;
    if (bp.type == 5) {
        if (at + 4 > usable_) return 0;
        size_t k = varint(p + at + 4, end, key);
        return k ? uint32_t(4 + k) : 0;
    }
    // From here a type 13 cell is size, rowid, payload: with a 10-byte payload and rowid 1 that is
    // 1 + 1 + 10 = 12 bytes. A payload that spills adds four bytes for the first overflow page's
    // number.
    if (bp.type == 2) at += 4;
    if (at >= usable_) return 0;
    size_t a = varint(p + at, end, size);
    if (!a) return 0;
    at += a;
    if (bp.type == 13) {
        size_t b = at < usable_ ? varint(p + at, end, key) : 0;
        if (!b) return 0;
        at += b;
    }
    // No payload outgrows the whole store, so a larger size is garbage and is turned down before
    // localSize works with it.
    if (size > uint64_t(pageCount_) * usable_) return 0;
    const uint32_t local = localSize(size, bp.type == 13);
    at += local + (local < size ? 4 : 0);
    at = std::max<uint64_t>(at, uint64_t(off) + 4);  // no cell takes fewer than four bytes
    return at > usable_ ? 0 : uint32_t(at - off);
}

bool Reader::layoutHolds(uint32_t n, const BtreePage& bp) const {
    const uint8_t* p = page(n);
    const uint32_t h = n == 1 ? 100 : 0;
    uint32_t content = be16(p + h + 5);
    if (content == 0) content = 65536;
    std::vector<std::pair<uint32_t, uint32_t>> used;  // start, end
    used.reserve(bp.cells + 8);
    for (uint32_t i = 0; i < bp.cells; ++i) {
        uint32_t off = cellOffset(n, bp, i);
        uint32_t size = off >= content ? cellSize(n, bp, off) : 0;
        if (!size) return false;
        used.emplace_back(off, off + size);
    }
    // The blocks must run in rising order with a gap between them, as SQLite merges touching ones;
    // that also ends the loop on a chain that links back.
    for (uint32_t block = be16(p + h + 1), seen = 0; block; ++seen) {
        if (block < content || block + 4 > usable_ || seen > usable_ / 4) return false;
        uint32_t size = be16(p + block + 2);
        if (size < 4 || block + size > usable_) return false;
        used.emplace_back(block, block + size);
        uint32_t next = be16(p + block);
        if (next && next <= block + size) return false;
        block = next;
    }
    std::sort(used.begin(), used.end());
    uint64_t total = p[h + 7];  // fragments: gaps too small to be free blocks
    for (size_t i = 0; i < used.size(); ++i) {
        if (i && used[i].first < used[i - 1].second) return false;
        total += used[i].second - used[i].first;
    }
    // With 4096 usable bytes and content from 4000, two 40-byte cells, a 12-byte free block and 4
    // fragment bytes make the 96 required. The min covers an empty page whose content start of 0
    // was read as 65536.
    return total == uint64_t(usable_) - std::min<uint64_t>(content, usable_);
}

// How much of a payload stays on the b-tree page. With 4096 usable bytes a table leaf keeps up to
// 4061. A payload of 5000 gives k = 489 + 4511 % 4092 = 908, leaving 4092 bytes that fill one
// overflow page exactly; one of 4500 gives k = 4500, over 4061, so just 489 stay.
uint32_t Reader::localSize(uint64_t payload, bool tableLeaf) const {
    const uint64_t u = usable_;
    const uint64_t x = tableLeaf ? u - 35 : ((u - 12) * 64 / 255) - 23;
    if (payload <= x) return uint32_t(payload);
    const uint64_t m = ((u - 12) * 32 / 255) - 23;
    const uint64_t k = m + ((payload - m) % (u - 4));
    return uint32_t(k <= x ? k : m);
}

// The chain's pages are marked when all of it has been read, so a broken chain leaves them as they
// were. On failure out may hold part of the bytes, and the caller has to drop it.
bool Reader::readChain(uint32_t first, uint64_t need, std::string& out) {
    std::vector<uint32_t> chain;
    uint32_t next = first;
    while (need > 0) {
        if (next < 2 || next > pageCount_ || chain.size() > pageCount_ ||
            std::find(chain.begin(), chain.end(), next) != chain.end())
            return false;
        const uint8_t* p = page(next);
        if (!p || kind_[next] == Tree || kind_[next] == Free) return false;
        uint64_t take = std::min<uint64_t>(need, usable_ - 4);
        uint32_t after = be32(p);
        // The page's own link must hold for it to count as read; a last page
        // of nothing but zeros is taken as wiped, not as zeros written.
        if (take == need ? after != 0 || allZero(p, pageSize_) : (after < 2 || after > pageCount_)) return false;
        out.append(reinterpret_cast<const char*>(p + 4), size_t(take));
        need -= take;
        chain.push_back(next);
        next = after;
    }
    for (uint32_t n : chain) kind_[n] = Overflow;
    return true;
}

// Reads the header's type codes, then the values in the same order. The bytes 03 01 0F 05 61 are a
// 3-byte header with types 1 and 15, then the integer 5 and (15 - 12) / 2 = 1 byte of text, "a".
std::optional<std::vector<SqlValue>> Reader::record(const std::string& payload) const {
    const auto* p = reinterpret_cast<const uint8_t*>(payload.data());
    const uint8_t* end = p + payload.size();
    uint64_t headerSize = 0;
    size_t used = varint(p, end, headerSize);
    if (!used || headerSize < used || headerSize > payload.size()) return std::nullopt;
    std::vector<uint64_t> types;
    const uint8_t* h = p + used;
    const uint8_t* headerEnd = p + headerSize;
    while (h < headerEnd) {
        uint64_t t = 0;
        size_t n = varint(h, headerEnd, t);
        if (!n || t == 10 || t == 11 || types.size() >= kMaxColumns) return std::nullopt;
        types.push_back(t);
        h += n;
    }
    std::vector<SqlValue> values;
    values.reserve(types.size());
    const uint8_t* b = headerEnd;
    for (uint64_t t : types) {
        static const uint8_t intSizes[] = {0, 1, 2, 3, 4, 6, 8};
        uint64_t len = t <= 6 ? intSizes[t] : t == 7 ? 8 : t < 12 ? 0 : (t - 12) / 2;
        // This has to come before any byte of the value is read; comparing with what is left
        // avoids forming a pointer past the end.
        if (len > uint64_t(end - b)) return std::nullopt;
        if (t == 0) {
            values.emplace_back(nullptr);
        } else if (t <= 6) {
            // One byte 0xFE starts from all ones and comes out as -2.
            uint64_t v = (b[0] & 0x80) ? ~uint64_t(0) : 0;  // sign-extended
            for (uint64_t i = 0; i < len; ++i) v = (v << 8) | b[i];
            values.emplace_back(int64_t(v));
        } else if (t == 7) {
            uint64_t v = 0;
            for (int i = 0; i < 8; ++i) v = (v << 8) | b[i];
            double d;
            std::memcpy(&d, &v, sizeof d);
            values.emplace_back(d);
        } else if (t == 8 || t == 9) {
            values.emplace_back(int64_t(t - 8));
        } else if (t % 2 == 0 || !utf16_) {
            // From 12 on, even codes are blobs and odd ones text, so a blob's bytes are kept as
            // they are even in a UTF-16 store.
            values.emplace_back(std::string(reinterpret_cast<const char*>(b), size_t(len)));
        } else {
            values.emplace_back(utf16ToUtf8(b, size_t(len), utf16be_));
        }
        b += len;
    }
    if (b != end) return std::nullopt;  // a record ends where its payload does
    return values;
}

void Reader::readLeaf(uint32_t n, const BtreePage& bp, const std::string& table, std::vector<SalvagedRow>& out) {
    // Such a page stays Unknown and adds nothing to lost_. The sweep in run may try it again, with
    // the same outcome.
    if (!layoutHolds(n, bp)) return;  // left unread: named as unreadable
    const uint8_t* p = page(n);
    const uint8_t* end = p + usable_;
    bool whole = true;
    for (uint32_t i = 0; i < bp.cells; ++i) {
        uint32_t off = cellOffset(n, bp, i);
        uint64_t size = 0, rowid = 0;
        size_t a = off ? varint(p + off, end, size) : 0;
        size_t b = a ? varint(p + off + a, end, rowid) : 0;
        if (!b || size > uint64_t(pageCount_) * usable_) {
            ++lost_;
            whole = false;
            continue;
        }
        const uint32_t start = off + uint32_t(a + b);
        const uint32_t local = localSize(size, true);
        const bool spills = local < size;
        if (uint64_t(start) + local + (spills ? 4 : 0) > usable_) {
            ++lost_;
            whole = false;
            continue;
        }
        std::string payload(reinterpret_cast<const char*>(p + start), local);
        if (spills && !readChain(be32(p + start + local), size - local, payload)) {
            ++lost_;
            whole = false;
            continue;
        }
        auto values = record(payload);
        if (!values) {
            ++lost_;
            whole = false;
            continue;
        }
        out.push_back(SalvagedRow{table, int64_t(rowid), std::move(*values), n});
    }
    // One lost cell is enough for Partial, though the rows that did read are kept.
    kind_[n] = whole ? Tree : Partial;
}

void Reader::walkTable(uint32_t root, const std::string& table, std::vector<SalvagedRow>& out) {
    // Depth-first, left to right, each page taken once whatever the links say.
    std::vector<std::pair<uint32_t, int>> stack{{root, 0}};
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        // Marked pages are skipped, so a walk over links that loop or share a page still ends.
        if (n < 1 || n > pageCount_ || kind_[n] != Unknown || depth > kMaxDepth) continue;
        auto bp = parse(n);
        if (!bp || (bp->type != 5 && bp->type != 13)) continue;
        if (bp->type == 13) {
            readLeaf(n, *bp, table, out);
            continue;
        }
        if (!layoutHolds(n, *bp)) continue;  // its leaves are met as orphans
        kind_[n] = Tree;
        const uint8_t* p = page(n);
        std::vector<uint32_t> children;
        for (uint32_t i = 0; i < bp->cells; ++i) {
            uint32_t off = cellOffset(n, *bp, i);
            if (!off || off + 4 > usable_) {
                kind_[n] = Partial;
                continue;
            }
            children.push_back(be32(p + off));
        }
        children.push_back(bp->right);
        // Pushed in reverse so the left-most child is popped first and rows come out in the tree's
        // order.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back(*it, depth + 1);
    }
}

// Reads an index's spilled keys just to have readChain mark their pages Overflow; otherwise run
// would list them as unreadable.
void Reader::markIndexChains(uint32_t n, const BtreePage& bp) {
    const uint8_t* p = page(n);
    const uint8_t* end = p + usable_;
    for (uint32_t i = 0; i < bp.cells; ++i) {
        uint32_t off = cellOffset(n, bp, i);
        if (!off) continue;
        if (bp.type == 2) off += 4;
        uint64_t size = 0;
        size_t a = off < usable_ ? varint(p + off, end, size) : 0;
        if (!a || size > uint64_t(pageCount_) * usable_) continue;
        uint32_t local = localSize(size, false);
        uint64_t at = uint64_t(off) + a + local;
        if (local >= size || at + 4 > usable_) continue;
        std::string ignored;
        readChain(be32(p + at), size - local, ignored);
    }
}

// Runs before any table is walked, so rows on pages marked here are not brought back as orphans.
// Each trunk page has the next trunk's number, a count and that many leaf numbers; a trunk that
// cannot be read or is already marked ends the list there.
void Reader::markFreeList() {
    if (!header_) return;
    uint32_t trunk = be32(header_ + 32);
    for (uint32_t seen = 0; trunk >= 2 && trunk <= pageCount_ && seen < pageCount_; ++seen) {
        const uint8_t* p = page(trunk);
        if (!p || kind_[trunk] != Unknown) return;
        kind_[trunk] = Free;
        uint32_t count = be32(p + 4);
        for (uint32_t i = 0; i < count && 8 + 4 * uint64_t(i) + 4 <= usable_; ++i) {
            uint32_t leaf = be32(p + 8 + 4 * i);
            if (leaf >= 2 && leaf <= pageCount_ && kind_[leaf] == Unknown) kind_[leaf] = Free;
        }
        trunk = be32(p);
    }
}

void Reader::markPointerMaps() {
    // Pages a store kept with auto-vacuum reserves for its own bookkeeping.
    if (header_ && be32(header_ + 52) != 0) {
        // Each entry is five bytes, so with 4096 usable bytes a map covers 819 pages and the maps
        // stand at 2, 822, 1642 and on.
        const uint32_t step = usable_ / 5 + 1;
        for (uint64_t n = 2; n <= pageCount_; n += step) kind_[n] = Free;
    }
    // SQLite leaves the page holding the byte at 2^30 unused, for file locks: at 4096 bytes a page
    // that is page 262145.
    const uint64_t lockPage = (uint64_t(1) << 30) / pageSize_ + 1;
    if (lockPage <= pageCount_) kind_[lockPage] = Free;
}

// Tries page 1's header, then the log's page size, then a trial of each size over the file's
// pages. False when no size fits or there are no pages.
bool Reader::choosePageSize() {
    // Page 1 from the log when it is there: newer than the file's.
    std::string_view first = file_;
    if (walPageSize_) {
        if (auto it = overlay_.find(1); it != overlay_.end())
            first = std::string_view(reinterpret_cast<const char*>(it->second), walPageSize_);
    }
    if (isHeader(first)) {
        const auto* h = reinterpret_cast<const uint8_t*>(first.data());
        uint32_t ps = headerPageSize(h);
        if (validPageSize(ps) && ps - h[20] >= 480) {
            header_ = h;
            pageSize_ = ps;
            usable_ = ps - h[20];
        }
    }
    if (!header_ && walPageSize_) pageSize_ = usable_ = walPageSize_;
    if (walPageSize_ && walPageSize_ != pageSize_) {
        overlay_.clear();  // a log of another page size belongs to no store of this one
        walDbSize_ = 0;
        walFrames_ = 0;
    }
    // Rounds up, so a cut-off last page is counted: 10000 bytes at 4096 make 3 pages, and page(3)
    // gives null, unless the log has it, as it would end at 12288.
    auto filePages = [&](uint32_t ps) { return uint32_t(std::min<uint64_t>((file_.size() + ps - 1) / ps, UINT32_MAX)); };
    if (!pageSize_) {
        // Page 1 lost and no log: the size at which most pages read as b-tree
        // pages. A larger size meets only some of them; at a smaller one a
        // page's cells lie past its end.
        uint32_t best = 0, chosen = 0;
        for (uint32_t ps = 512; ps <= 65536; ps *= 2) {
            pageSize_ = usable_ = ps;
            pageCount_ = filePages(ps);
            uint32_t parsed = 0;
            for (uint32_t n = 2; n <= pageCount_; ++n)
                if (parse(n)) ++parsed;
            if (parsed > best) {
                best = parsed;
                chosen = ps;
            }
        }
        pageSize_ = usable_ = chosen;
        if (!pageSize_) return false;
    }
    pageCount_ = filePages(pageSize_);
    // The log's last commit gives the count directly; the header is asked only when there is none.
    if (walDbSize_) {
        pageCount_ = walDbSize_;
    } else if (header_) {
        // The upper bound keeps a garbled count from making kind_ huge; pages counted but held by
        // neither file nor log read as null.
        uint32_t said = be32(header_ + 28);
        // The size in the header holds only when written by the same change as the header.
        if (said && be32(header_ + 24) == be32(header_ + 92) && said <= uint64_t(pageCount_) + 65536) pageCount_ = said;
    }
    if (header_) {
        uint32_t enc = be32(header_ + 56);
        // With the header lost both stay false and text is taken as UTF-8.
        utf16_ = enc == 2 || enc == 3;
        utf16be_ = enc == 3;
    }
    return pageCount_ > 0;
}

Salvage Reader::run() {
    Salvage out;
    if (!choosePageSize()) return out;
    out.opened = true;
    out.pageSize = pageSize_;
    out.pageCount = pageCount_;
    out.walFrames = walFrames_;
    kind_.assign(size_t(pageCount_) + 1, Unknown);
    markPointerMaps();
    markFreeList();

    // The schema, from page 1.
    std::vector<std::pair<std::string, uint32_t>> tables;
    if (header_) {
        std::vector<SalvagedRow> schema;
        walkTable(1, "sqlite_schema", schema);
        for (auto& r : schema) {
            if (r.values.size() < 5) continue;
            auto* type = std::get_if<std::string>(&r.values[0]);
            auto* name = std::get_if<std::string>(&r.values[1]);
            auto* root = std::get_if<int64_t>(&r.values[3]);
            auto* sql = std::get_if<std::string>(&r.values[4]);
            if (!type || *type != "table" || !name || !root || *root < 2 || *root > int64_t(pageCount_)) continue;
            out.schemaSql[*name] = sql ? *sql : "";
            // Other sqlite_ tables are not walked from their roots; their leaves are met in the
            // sweep, under no table name.
            if (name->rfind("sqlite_", 0) != 0 || *name == "sqlite_sequence") tables.emplace_back(*name, uint32_t(*root));
        }
    }
    for (const auto& [name, root] : tables) {
        // Rows from here on belong to this table, so its columns are applied to no other's.
        const size_t before = out.rows.size();
        walkTable(root, name, out.rows);
        const Columns columns = columnsOf(out.schemaSql[name]);
        for (size_t i = before; i < out.rows.size(); ++i) applyColumns(columns, out.rows[i]);
    }
    // Pages no readable root reached: their rows are orphans; index pages
    // are only told apart from damage.
    for (uint32_t n = 1; n <= pageCount_; ++n) {
        if (kind_[n] != Unknown) continue;
        auto bp = parse(n);
        if (!bp) continue;
        if (bp->type == 13) {
            // The table is not known, so key aliases and reals stay as held until readAsTable is
            // given a CREATE TABLE.
            readLeaf(n, *bp, "", out.rows);
        } else if (layoutHolds(n, *bp)) {
            if (bp->type == 2 || bp->type == 10) markIndexChains(n, *bp);
            kind_[n] = Tree;
        }
    }
    // A Partial page is listed though rows may have been taken from it; rowsLost counts the cells
    // that did not read.
    for (uint32_t n = 1; n <= pageCount_; ++n)
        if (kind_[n] == Unknown || kind_[n] == Partial) out.unreadablePages.push_back(n);
    out.rowsLost = lost_;
    return out;
}

}  // namespace

// Gives an orphan row its rowid alias and reals once the caller has picked a table for it; running
// it again with the same SQL changes nothing.
void readAsTable(SalvagedRow& row, std::string_view createSql) { applyColumns(columnsOf(createSql), row); }

Salvage salvageBytes(std::string_view file, std::string_view wal) { return Reader(file, wal).run(); }

Salvage salvageStore(const std::string& path) {
    constexpr size_t kMax = size_t(1) << 31;
    std::string file, wal;
    if (!readFile(path, file, kMax)) return {};
    // Commits SQLite has not yet copied back into the store are in this log.
    readFile(path + "-wal", wal, kMax);  // none there: the file alone
    return salvageBytes(file, wal);
}

}  // namespace plat
