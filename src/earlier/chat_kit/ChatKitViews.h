#pragma once
// Small views of the first chat kit: a text view with a placeholder, an avatar
// with a name band, an avatar row with a long press and a bottom line, a label
// whose text can be copied, the plain navigation stack and base screen, and
// the formatter, avatar and name helpers they share.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Dates.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace earlier {

// ---- helpers ----

// A date formatter: a pattern applied in the device's zone and locale.
struct DateFormatter {
    std::string dateFormat;
    std::string stringFromDate(plat::Date date) const { return plat::formatDate(date, dateFormat); }
    std::optional<plat::Date> dateFromString(const std::string& text) const { return plat::parseDate(text, dateFormat); }

    static DateFormatter dateFormatter() { return {}; }
    static DateFormatter dateFormatterWithFormat(const std::string& format) { return {format}; }
    static DateFormatter defaultDateFormatter() { return {"yyyy-MM-dd HH:mm:ss"}; }
};

// The account's avatar: the given picture, or "chatListCellHead"; any load
// under way for the view is cancelled. The name plays no part.
void imageWithUsername(const std::shared_ptr<plat::ImageView>& view, const std::string& username,
                       plat::ImagePtr placeholder);
// The account's name as the label's text.
void setTextWithUsername(plat::Label& label, const std::string& username);

// ---- views ----

// A text view that shows its placeholder, in its own colour, while it is empty
// and not being edited; text() reads "" then.
class IMTextView : public plat::TextView {
public:
    explicit IMTextView(plat::Rect frame);
    PLAT_CLASS_NAME(IMTextView)
    static std::shared_ptr<IMTextView> create(plat::Rect frame);

    void setTextColor(plat::Color c);
    std::string text() const;
    // An empty text changes nothing.
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& p);
    plat::Color placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(plat::Color c) { placeholderColor_ = c; }
    bool showsPlaceholder() const;

    void startEditing();
    void finishEditing();

    plat::Color contentColor = plat::Color::black();
    bool editing = false;

private:
    void observe();
    std::string placeholder_;
    plat::Color placeholderColor_ = plat::Color::lightGray();
};

class IMRemarkImageView : public plat::View {
public:
    explicit IMRemarkImageView(plat::Rect frame);
    PLAT_CLASS_NAME(IMRemarkImageView)

    void setRemark(const std::string& remark);
    const std::string& remark() const { return remark_; }
    void setImage(plat::ImagePtr image);
    plat::ImagePtr image() const { return image_; }

    plat::LabelPtr remarkLabel;
    std::shared_ptr<plat::ImageView> imageView;
    int index = 0;
    bool editing = false;

private:
    std::string remark_;
    plat::ImagePtr image_;
};

class BaseTableCellDelegate {
public:
    virtual ~BaseTableCellDelegate() = default;
    virtual void cellImageViewLongPressAtIndexPath(const plat::IndexPath& indexPath) {}
};

class BaseTableViewCell : public plat::TableViewCell {
public:
    BaseTableViewCell(plat::TableViewCellStyle style, std::string reuseIdentifier);
    PLAT_CLASS_NAME(BaseTableViewCell)

    void layoutSubviews() override;
    void headerLongPress(const plat::GestureRecognizerPtr& recogniser);
    void setUsername(const std::string& username);
    const std::string& username() const { return username_; }

    std::weak_ptr<BaseTableCellDelegate> delegate;
    std::optional<plat::IndexPath> indexPath;
    plat::ViewPtr bottomLineView;

private:
    std::string username_;
};

// A label whose text a tap offers to copy ("复制").
class XLabel : public plat::Label {
public:
    explicit XLabel(plat::Rect frame);
    PLAT_CLASS_NAME(XLabel)

    bool canBecomeFirstResponder() const override { return true; }
    // Only copying: the action named by its selector, "copy:".
    bool canPerformAction(std::string_view action, const plat::ViewPtr& sender = nullptr) const;
    void copy();
    // Shows the shared edit menu with its one item, "复制", at the label.
    void handleTap();

private:
    void attachTapHandler();
};

class IMNavigationController : public plat::NavigationController {
public:
    using plat::NavigationController::NavigationController;
    std::string className() const override { return "IMNavigationController"; }
};

class BaseViewController : public plat::ViewController {
public:
    std::string className() const override { return "BaseViewController"; }
    void viewDidLoad() override;
};

}  // namespace earlier
