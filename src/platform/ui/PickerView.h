#pragma once
// Spinning wheels of titles, one column per component. Each column shows the
// selected row in the middle with its neighbours above and below; a finger
// dragged on a column turns it with the finger and, lifted, settles it on the
// row in the middle; a tap on a neighbour, the mouse wheel (a row a notch) or
// pick() from the driver select as a person's spin would.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace plat {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView& pv) = 0;
    virtual int numberOfRowsInComponent(PickerView& pv, int component) = 0;
};

// Every method is optional.
class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::string titleForRow(PickerView& pv, int row, int component) { return "?"; }
    // A custom row view replaces the title; reusing is the one shown before, if any.
    virtual ViewPtr viewForRow(PickerView& pv, int row, int component, const ViewPtr& reusing) { return nullptr; }
    virtual std::optional<double> widthForComponent(PickerView& pv, int component) { return {}; }
    virtual std::optional<double> rowHeightForComponent(PickerView& pv, int component) { return {}; }
    virtual void didSelectRow(PickerView& pv, int row, int component) {}
};

class PickerView : public View {
public:
    PickerView();
    explicit PickerView(Rect frame);
    PLAT_CLASS_NAME(PickerView)

    void setDataSource(const std::shared_ptr<PickerViewDataSource>& ds);
    std::shared_ptr<PickerViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDelegate(const std::shared_ptr<PickerViewDelegate>& d);
    std::shared_ptr<PickerViewDelegate> delegate() const { return delegate_.lock(); }

    bool showsSelectionIndicator = true;

    // As last asked of the data source.
    int numberOfComponents();
    int numberOfRowsInComponent(int component);
    void reloadAllComponents();
    void reloadComponent(int component);

    // Code's selection: clamped to the rows, no delegate call.
    void selectRow(int row, int component, bool animated = false);
    // -1 when the component has no rows.
    int selectedRowInComponent(int component);
    // The delegate's title of the selected row ("" when none).
    std::string titleOfSelectedRow(int component);

    // Driver entry: a person spins the component to the row; didSelectRow
    // follows. False when there is no such row.
    bool pick(int component, int row);
    // The mouse wheel over p (own coordinates): the column there turns by
    // step rows, within its rows. False when nothing turned.
    bool turnWheelAt(Point p, int step);

    void layoutSubviews() override;

private:
    friend class PickerColumnView;
    void ensureLoaded();
    void load();
    void rebuildColumns();
    std::string titleFor(int row, int component);

    std::weak_ptr<PickerViewDataSource> dataSource_;
    std::weak_ptr<PickerViewDelegate> delegate_;
    std::vector<int> rows_;
    std::vector<int> selected_;
    std::vector<ViewPtr> columns_;
    bool loaded_ = false;
};

using PickerViewPtr = std::shared_ptr<PickerView>;

}  // namespace plat
