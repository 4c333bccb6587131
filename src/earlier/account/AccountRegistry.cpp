/*
 * Registers the account, chooser and profile screens in ScreenDirectory, each under its class name
 * with a maker that builds the screen. A maker gets the opener's inputs; if it cannot use them, it
 * writes a text into error and returns null. Only the chooser and YTForgotPwdVerViewController
 * read inputs, the others are simply constructed.
 */
#include "earlier/account/AccountRegistry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "earlier/account/YTChooseLogViewController.h"
#include "earlier/account/YTCollectionViewController.h"
#include "earlier/account/YTCommentViewController.h"
#include "earlier/account/YTForgotPasswordViewController.h"
#include "earlier/account/YTForgotPwdResetViewController.h"
#include "earlier/account/YTForgotPwdVerViewController.h"
#include "earlier/account/YTLogonViewController.h"
#include "earlier/account/YTRegisterViewController.h"
#include "earlier/account/YTWelcomeViewController.h"
#include "earlier/chat_kit/ChatKitViews.h"
#include "earlier/chat_kit/IMChooseViewController.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Value.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

using namespace plat;

namespace earlier {

namespace {

// The chooser as a screen would set it up: records with a "name", sorted by it.
class RecordsChooser : public IMChooseViewDelegate {
public:
    // Filled by makeChooser before the chooser is returned; each load gets a copy.
    std::vector<Value> records;
    std::optional<std::vector<Value>> viewControllerLoadDataSource(IMChooseViewController&) override { return records; }
};

ViewControllerPtr makeChooser(const Value& in, std::string& error) {
    // Leaving "records" out is allowed, but a value that is not a list is refused.
    if (in.has("records") && !in["records"].isArray()) {
        error = "IMChooseViewController takes \"records\", a list of {\"name\": …}";
        return nullptr;
    }
    auto chooser = std::make_shared<IMChooseViewController>();
    auto source = std::make_shared<RecordsChooser>();
    source->records = in["records"].items();
    chooser->delegate = source;
    chooser->navigationItem.title = in["title"].isString() ? in["title"].stringValue() : "选择";
    chooser->defaultEditing = in["defaultEditing"].boolValue();
    chooser->showAllIndex = in["showAllIndex"].boolValue();
    // This block and the comparison below both read "name", so a record's text and its place in
    // the order agree.
    chooser->objectComparisonStringBlock = [](const Value& v) { return v["name"].stringValue(); };
    // Captured by value below, because the comparison runs long after this function has returned.
    const auto collation = IndexCollation::current();
    chooser->comparisonObjectSelector = [collation](const Value& a, const Value& b) {
        return collation.compare(a["name"].stringValue(), b["name"].stringValue());
    };
    // The cell block is stored in the chooser itself, so a strong capture would be a cycle and the
    // chooser would never be freed.
    std::weak_ptr<IMChooseViewController> weak = chooser;
    chooser->cellForRowAtIndexPathBlock = [weak](TableView& tv, const IndexPath& ip) -> TableViewCellPtr {
        auto me = weak.lock();
        // The cast gives null both when no cell is waiting for reuse and when it is of another
        // type; a new one is made in either case.
        auto cell = std::dynamic_pointer_cast<BaseTableViewCell>(tv.dequeueReusableCellWithIdentifier("ContactListCell"));
        if (!cell) cell = std::make_shared<BaseTableViewCell>(TableViewCellStyle::Default, "ContactListCell");
        // dataSource is a list of sections, each a list of records: section 1, row 0 reads
        // dataSource[1][0]. If the chooser has gone, the cell is returned without a new name.
        if (me) cell->setUsername(me->dataSource[size_t(ip.section)][size_t(ip.row)]["name"].stringValue());
        return cell;
    };
    // The delegate lives as long as the chooser shows.
    chooser->viewDidLoadBlock = [source](IMChooseViewController&) {};
    return chooser;
}

template <class T>
ScreenDirectory::Maker plain() {
    // Makes a maker for a screen that takes no inputs. T needs a default constructor and must be a
    // view controller; error stays untouched, as nothing is checked.
    return [](const Value&, std::string&) -> ViewControllerPtr { return std::make_shared<T>(); };
}

}  // namespace

void registerAccountScreens() {
    ScreenDirectory::add("IMChooseViewController", makeChooser);
    ScreenDirectory::add("YTLogonViewController", plain<YTLogonViewController>());
    ScreenDirectory::add("YTRegisterViewController", plain<YTRegisterViewController>());
    ScreenDirectory::add("YTForgotPasswordViewController", plain<YTForgotPasswordViewController>());
    ScreenDirectory::add("YTForgotPwdResetViewController", plain<YTForgotPwdResetViewController>());
    ScreenDirectory::add("YTForgotPwdVerViewController", [](const Value& in, std::string& error) -> ViewControllerPtr {
        // Both must be given as strings: a codeStr passed as the number 1234 is refused, not
        // converted.
        if (!in["codeStr"].isString() || !in["phoneStr"].isString()) {
            error = "YTForgotPwdVerViewController takes \"codeStr\" and \"phoneStr\"";
            return nullptr;
        }
        auto s = std::make_shared<YTForgotPwdVerViewController>();
        // Set before the screen is returned, so both are in place by the time it is shown.
        s->codeStr = in["codeStr"].stringValue();
        s->phoneStr = in["phoneStr"].stringValue();
        return s;
    });
}

void registerProfileScreens() {
    using plat::ScreenDirectory;
    using plat::Value;
    using plat::ViewControllerPtr;
    // None of these takes inputs: they read the signed-in user themselves.
    ScreenDirectory::add("YTCollectionViewController", [](const Value&, std::string&) -> ViewControllerPtr {
        return std::make_shared<YTCollectionViewController>();
    });
    ScreenDirectory::add("YTCommentViewController", [](const Value&, std::string&) -> ViewControllerPtr {
        return std::make_shared<YTCommentViewController>();
    });
    // The third argument sets how the screen is shown; the two entries above leave it out and take
    // the directory's default.
    ScreenDirectory::add(
        "YTWelcomeViewController",
        [](const Value&, std::string&) -> ViewControllerPtr { return std::make_shared<YTWelcomeViewController>(); },
        ScreenDirectory::Shown::Presented);
    // Unlike the welcome screen, this one is presented inside a stack of its own.
    ScreenDirectory::add(
        "YTChooseLogViewController",
        [](const Value&, std::string&) -> ViewControllerPtr { return std::make_shared<YTChooseLogViewController>(); },
        ScreenDirectory::Shown::PresentedInOwnStack);
}

}  // namespace earlier
