// A 1,000-row list as the screens build them (Value1 cells with a title, a
// detail and a disclosure indicator, reused by identifier): laying it out
// while scrolling from top to bottom, and drawing it frame by frame.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"

namespace {

using namespace plat;

// One object serves as both data source and delegate: Fixture hands the same shared pointer to
// both setters, so cell content and row heights come from the same row numbers.
struct ThousandRows : TableViewDataSource, TableViewDelegate {
    int rows = 1000;
    int numberOfRowsInSection(TableView&, int) override { return rows; }
    TableViewCellPtr cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) override {
        auto cell = tv.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "row");
            cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        }
        // A reused cell still carries the text of its former row, so both labels are set on every
        // call, while the style and accessory are the same for all rows and are set only at
        // creation.
        cell->textLabel()->setText("第 " + std::to_string(ip.row) + " 行 · 杭州西湖一日游");
        cell->detailTextLabel()->setText("￥" + std::to_string(100 + ip.row) + ".00");
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath& ip) override {
        // Mixed heights keep offsets from being a plain multiple of the row number: 100 rows of 60
        // and 900 of 44 make 45,600 points.
        return ip.row % 10 == 0 ? 60.0 : 44.0;
    }
};

struct Fixture {
    std::shared_ptr<ThousandRows> rows = std::make_shared<ThousandRows>();
    ViewPtr root = View::make(Rect{0, 0, 320, 568});
    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect{0, 64, 320, 504});
    Fixture() {
        RunLoop::main().reset();
        root->setBackgroundColor(Color::white());
        table->setDataSource(rows);
        table->setDelegate(rows);
        root->addSubview(table);
    }
};

void BM_TableLayout1000(benchmark::State& state) {
    Fixture f;
    int64_t rowsShown = 0;
    for (auto _ : state) {
        // The reload is inside the timed loop, so each pass pays for it as well as for the
        // scrolling.
        f.table->reloadData();
        const double end = f.table->contentSize().height - f.table->bounds().height();
        // Steps of 100 are shorter than the 504-point viewport, so successive stops overlap and no
        // row is skipped; a row seen at several stops is counted each time in rowsShown.
        for (double y = 0; y <= end; y += 100) {
            f.table->setContentOffset({0, y});
            rowsShown += int64_t(f.table->indexPathsForVisibleRows().size());
        }
        benchmark::DoNotOptimize(f.table->visibleCells().size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
    state.counters["cells"] = double(f.table->cellCountForTesting());
    state.counters["rowsShownPerPass"] = double(rowsShown) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_TableLayout1000)->Unit(benchmark::kMillisecond);

// One frame per iteration, the list moving 97 points between frames and
// starting over at the bottom.
void BM_TableDraw1000(benchmark::State& state) {
    Fixture f;
    f.table->reloadData();
    const double end = f.table->contentSize().height - f.table->bounds().height();
    double y = 0;
    for (auto _ : state) {
        f.table->setContentOffset({0, y});
        auto img = renderViewTree(*f.root, {320, 568}, 2);
        benchmark::DoNotOptimize(img);
        // Going back to 0 before passing the end keeps each frame full of rows.
        y = y + 97 > end ? 0 : y + 97;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TableDraw1000)->Unit(benchmark::kMillisecond);

}  // namespace
