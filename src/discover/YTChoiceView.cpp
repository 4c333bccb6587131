#include "discover/YTChoiceView.h"

using namespace plat;

YTChoiceView::YTChoiceView(Rect frame, Value data) : YTBaseView(frame) {
    if (data.isArray()) dataAry = std::move(data);
    choiceTableView = std::make_shared<TableView>(Rect{0, 0, frame.width(), frame.height()});
    addSubview(choiceTableView);
    footer = std::make_shared<LoadMoreFooterView>(Rect{0, 0, frame.width(), LoadMoreFooterView::kHeight});
    choiceTableView->setTableFooterView(footer);
}
