#pragma once
// Reads what is still readable of a damaged SQLite file, page by page, from
// the file format itself: the SQLite this program links cannot run its own
// recovery. Nothing is written; the file and its log are only read.
//
// - Every table-leaf page that parses gives its rows. A row whose overflow
//   chain breaks, or whose record does not parse exactly, is counted in
//   rowsLost and never given half-read.
// - Rows are tied to their table by walking each table's b-tree from its
//   root (named in sqlite_schema on page 1) as far as it is whole. Rows on
//   leaves no readable root reaches come with table "" (an orphan): the
//   caller places them by their shape (column count and value kinds). When
//   page 1 does not read, the free list is not known either, so orphans may
//   include rows of pages freed earlier: prefer a table's own rows to an
//   orphan of the same rowid.
// - In rows of a known table, a column that is the rowid's alias (INTEGER
//   PRIMARY KEY) is given the rowid and a whole number in a REAL column is
//   a real again, as SQLite reads them. An orphan row is as stored (the
//   alias null, a whole real an integer) until readAsTable places it.
// - values holds as many columns as the record does: a record written
//   before a column was added is shorter.
// - Committed frames of "<path>-wal" whose salts and checksums hold are read
//   over the file (the newest committed copy of a page wins).
// - Tables WITHOUT ROWID and indexes give no rows (indexes are rebuilt).

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/Database.h"

namespace plat {

struct SalvagedRow {
    std::string table;  // "" = orphan: no readable root reaches its page
    int64_t rowid = 0;
    std::vector<SqlValue> values;  // blobs as their bytes, as Statement::value gives them
    uint32_t page = 0;
};

struct Salvage {
    bool opened = false;  // the file was read and its page size is known
    uint32_t pageSize = 0, pageCount = 0;
    std::vector<SalvagedRow> rows;
    // Pages that are not wholly readable (missing, garbled, or some of their
    // cells unreadable), in page order. Rows of a page that does not parse at
    // all cannot be counted.
    std::vector<uint32_t> unreadablePages;
    size_t rowsLost = 0;  // rows seen (a cell found) but not read
    std::map<std::string, std::string> schemaSql;  // table -> CREATE sql, when page 1 reads
    size_t walFrames = 0;  // committed log frames read over the file

    // The rows of one table (as kept in `rows`).
    std::vector<const SalvagedRow*> rowsOf(std::string_view table) const;
};

// Reads an orphan row as a row of the table made by createSql (see above).
void readAsTable(SalvagedRow& row, std::string_view createSql);

// The file at path and its "-wal" beside it, when there.
Salvage salvageStore(const std::string& path);
// The same from bytes already read (file, and log when there is one).
Salvage salvageBytes(std::string_view file, std::string_view wal = {});

}  // namespace plat
