#include "discover/YTTravelView.h"

using namespace plat;

YTTravelView::YTTravelView(Rect frame, Value data) : YTBaseView(frame) {
    if (data.isArray()) dataAry = std::move(data);
    choiceTableView = std::make_shared<TableView>(Rect{0, 0, frame.width(), frame.height()});
    addSubview(choiceTableView);
}
