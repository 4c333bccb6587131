/*
 * Runs the chat's shared building blocks inside a real window: the index collation, the contact
 * chooser, the search controller and a handful of small views. A chooser gets its records from a
 * delegate when it is pushed, sorts them into sections with the blocks it was given, and hands the
 * chosen records back to that delegate, whose answer decides whether it closes. Delegates and
 * blocks therefore have to be in place before the push. Much is driven through taps and typing
 * found by text, and the rest by calling the table callbacks directly. Device locale and edit menu
 * are shared by the whole process, so each test sets or resets them.
 */
#include <gtest/gtest.h>

#include "earlier/chat_kit/ChatKitViews.h"
#include "earlier/chat_kit/IMChooseViewController.h"
#include "platform/automation/Driver.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"
#include "shell/ShellFixture.h"

using namespace plat;
using namespace earlier;

namespace {

// Each test starts with an empty root controller inside a navigation controller. The base SetUp
// has to run first because it provides the window, and the locale must be set before a test builds
// a collation.
class ChatKit : public shelltest::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // Pinyin sections are the Chinese locale's; other suites may leave another one set.
        setDeviceLocale("zh_CN");
        root = std::make_shared<ViewController>();
        nav = NavigationController::create(root);
        window->setRootViewController(nav);
    }
    // The menu and the locale would outlive the test, so both are reset here, before the base
    // class takes its own part down.
    void TearDown() override {
        MenuController::sharedMenuController().resetForTests();
        setDeviceLocale("");
        ShellFixture::TearDown();
    }
    ViewControllerPtr root;
    NavigationControllerPtr nav;
};

// ---- the index collation ----

TEST_F(ChatKit, ChineseNamesFallIntoTheirPinyinSectionsAndOtherTextsIntoTheirOwn) {
    auto collation = IndexCollation::current();
    const auto& titles = collation.sectionTitles();
    // 26 letters and "#" make 27. Asserted, because front() and back() must not be called on an
    // empty list.
    ASSERT_GE(titles.size(), 27u);
    EXPECT_EQ(titles.front(), "A");
    EXPECT_EQ(titles.back(), "#");
    // Chinese names go by the first letter of their pinyin, so 广州 (guang) falls under "G". Digits
    // and punctuation share "#", and an accented capital goes to its plain letter.
    struct Case {
        const char* text;
        const char* section;
    } cases[] = {{"北京", "B"}, {"广州", "G"}, {"上海", "S"}, {"天津", "T"}, {"ALICE", "A"},
                 {"ZOE", "Z"},  {"123", "#"},  {"!?", "#"},   {"ÉMILE", "E"}};
    for (const auto& c : cases) {
        int s = collation.sectionForString(c.text);
        // A text without a section would give a negative number, which turns into a huge index
        // once cast to size_t; the assertion stops before that.
        ASSERT_GE(s, 0) << c.text;
        EXPECT_EQ(titles[size_t(s)], c.section) << c.text;
    }
    EXPECT_LT(collation.compare("保定", "北京"), 0);  // bao before bei
}

namespace {
// A delegate whose answers can be left out. With records unset it supplies no data at all, which
// is not the same as an empty list. Each finished choice is added to handed, and answer tells the
// chooser to close (true) or to stay (false).
class Chooser : public IMChooseViewDelegate {
public:
    std::optional<std::vector<Value>> records;
    std::optional<bool> answer;
    std::vector<std::vector<Value>> handed;
    std::optional<std::vector<Value>> viewControllerLoadDataSource(IMChooseViewController&) override { return records; }
    std::optional<bool> didFinishSelectedSources(IMChooseViewController&, const std::vector<Value>& chosen) override {
        handed.push_back(chosen);
        return answer;
    }
};

// With byName false the chooser lacks only the block that gives a record's section text;
// comparison and cells are set either way. A test can so see the effect of that one block. The
// caller keeps its own pointer to the delegate.
std::shared_ptr<IMChooseViewController> makeChooser(const std::shared_ptr<Chooser>& delegate, bool byName) {
    auto c = std::make_shared<IMChooseViewController>();
    c->delegate = delegate;
    c->navigationItem.title = "选择联系人";
    if (byName) c->objectComparisonStringBlock = [](const Value& v) { return v["name"].stringValue(); };
    auto collation = IndexCollation::current();
    // The collation is copied into the block, which goes on being used after this function has
    // returned.
    c->comparisonObjectSelector = [collation](const Value& a, const Value& b) {
        return collation.compare(a["name"].stringValue(), b["name"].stringValue());
    };
    // The chooser owns this block. A strong pointer to the chooser inside it would form a cycle
    // and neither would ever be released, hence the weak one.
    c->cellForRowAtIndexPathBlock = [c = std::weak_ptr<IMChooseViewController>(c)](TableView& tv, const IndexPath& ip) {
        auto me = c.lock();
        auto cell = std::make_shared<BaseTableViewCell>(TableViewCellStyle::Default, "ContactListCell");
        cell->setUsername(me->dataSource[size_t(ip.section)][size_t(ip.row)]["name"].stringValue());
        return cell;
    };
    return c;
}
}  // namespace

TEST_F(ChatKit, TheChooserSortsItsRecordsIntoSectionsWithHeadersAndIndexOnlyWhereThereAreRows) {
    auto delegate = std::make_shared<Chooser>();
    delegate->records = std::vector<Value>{Value::object({{"name", "北京"}}), Value::object({{"name", "Alice"}}),
                                           Value::object({{"name", "保定"}}), Value::object({{"name", "上海"}})};
    auto c = makeChooser(delegate, true);
    nav->pushViewController(c, false);
    auto tv = c->tableView();
    // There is one list of rows for each title, the empty ones included, so a section number is
    // also the letter's position: "A" is 0, "B" is 1, "C" is 2, "S" is 18.
    ASSERT_EQ(c->dataSource.size(), c->sectionTitles.size());
    EXPECT_EQ(c->sectionIndexTitlesForTableView(*tv), (std::vector<std::string>{"A", "B", "S"}));
    const size_t b = 1;
    ASSERT_EQ(c->dataSource[b].size(), 2u);
    // The delegate gave 北京 before 保定; the order here is the comparison block's work, bao before
    // bei.
    EXPECT_EQ(c->dataSource[b][0]["name"].stringValue(), "保定");
    EXPECT_EQ(c->dataSource[b][1]["name"].stringValue(), "北京");
    EXPECT_EQ(c->heightForHeaderInSection(*tv, 0), 22);
    EXPECT_EQ(c->heightForHeaderInSection(*tv, 2), 0);  // "C" is empty
    EXPECT_FALSE(c->viewForHeaderInSection(*tv, 2));
    // The index shows only "A", "B" and "S", so "S" stands third there. The table needs the real
    // section, 18, and not the position 2 that comes with the tap.
    EXPECT_EQ(c->sectionForSectionIndexTitle(*tv, "S", 2), 18);
    // An empty text belongs to no section; -1 must be checked before it is used as an index.
    EXPECT_EQ(c->sectionForString(""), -1);
    advance(1);
    // Holds both when no indicator was kept and when one is kept but has been taken out of its
    // superview.
    EXPECT_FALSE(c->HUD && c->HUD->superview());  // hidden after loading

    Driver driver(window);
    EXPECT_TRUE(driver.find(ViewQuery::text("北京")));
    EXPECT_TRUE(driver.find(ViewQuery::text("选择")));
}

// Without the section text the record 北京 cannot be placed, so it appears nowhere although the
// delegate supplied it. The sections themselves still exist, and showAllIndex alone decides
// whether their empty headers (22 high) and index titles are seen.
TEST_F(ChatKit, WithoutTheTextBlockEverySectionIsEmptyAndOnlyShowAllIndexShowsTheirTitles) {
    for (bool all : {false, true}) {
        auto delegate = std::make_shared<Chooser>();
        delegate->records = std::vector<Value>{Value::object({{"name", "北京"}})};
        auto c = makeChooser(delegate, false);
        // Set before the push, since the push is what loads the table.
        c->showAllIndex = all;
        nav->pushViewController(c, false);
        auto tv = c->tableView();
        ASSERT_EQ(c->numberOfSectionsInTableView(*tv), int(c->sectionTitles.size()));
        for (int s = 0; s < c->numberOfSectionsInTableView(*tv); ++s) {
            EXPECT_EQ(c->numberOfRowsInSection(*tv, s), 0);
            EXPECT_EQ(c->heightForHeaderInSection(*tv, s), all ? 22 : 0);
        }
        EXPECT_EQ(c->sectionIndexTitlesForTableView(*tv).size(), all ? c->sectionTitles.size() : 0u);
        // Back to the root, so the second round starts from the same place as the first.
        nav->popViewControllerAnimated(false);
    }
}

TEST_F(ChatKit, ChoosingSeveralHandsThemOverAndTheDelegateDecidesWhetherTheChooserCloses) {
    auto delegate = std::make_shared<Chooser>();
    delegate->records = std::vector<Value>{Value::object({{"name", "Alice"}}), Value::object({{"name", "Bob"}}),
                                           Value::object({{"name", "北京"}})};
    delegate->answer = false;
    auto c = makeChooser(delegate, true);
    nav->pushViewController(c, false);
    Driver driver(window);
    // The one button has two roles: "选择" puts the table into editing, where taps collect rows, and
    // it then reads "完成" and hands them over.
    ASSERT_TRUE(driver.tap(ViewQuery::text("选择")).ok);
    EXPECT_TRUE(c->tableView()->isEditing());
    ASSERT_TRUE(driver.tap(ViewQuery::text("北京")).ok);
    ASSERT_TRUE(driver.tap(ViewQuery::text("Alice")).ok);
    ASSERT_TRUE(driver.tap(ViewQuery::text("完成")).ok);
    ASSERT_EQ(delegate->handed.size(), 1u);
    ASSERT_EQ(delegate->handed[0].size(), 2u);
    // The records come in the order they were tapped. 北京 is first although its section "B" lies
    // below Alice's "A".
    EXPECT_EQ(delegate->handed[0][0]["name"].stringValue(), "北京");
    EXPECT_EQ(delegate->handed[0][1]["name"].stringValue(), "Alice");
    // Refused: the chooser stays, its button back to "选择", its choice kept.
    EXPECT_EQ(nav->topViewController(), c);
    EXPECT_FALSE(c->barButton->isSelected());
    EXPECT_EQ(c->selectedIndexPaths.size(), 2u);

    delegate->answer = true;
    // Called directly, without choosing again: the two rows kept after the refusal are still there
    // to be handed over, and this time the delegate agrees.
    c->doneAction();
    EXPECT_NE(nav->topViewController(), c);
}

TEST_F(ChatKit, ASelectBlockTakesTapsInsteadOfRecordingThem) {
    auto delegate = std::make_shared<Chooser>();
    delegate->records = std::vector<Value>{Value::object({{"name", "Alice"}})};
    auto c = makeChooser(delegate, true);
    std::vector<std::string> picked;
    c->didSelectRowAtIndexPathCompletion = [&](const Value& v) { picked.push_back(v["name"].stringValue()); };
    // Put in by hand, because with a select block set a tap goes to the block and is not recorded.
    // It gives the deselect call at the end something to remove. Alice is row 0 of section 0, "A".
    c->selectedIndexPaths.push_back({0, 0});
    nav->pushViewController(c, false);
    Driver driver(window);
    ASSERT_TRUE(driver.tap(ViewQuery::text("Alice")).ok);
    EXPECT_EQ(picked, std::vector<std::string>{"Alice"});
    c->didDeselectRowAtIndexPath(*c->tableView(), {0, 0});
    EXPECT_TRUE(c->selectedIndexPaths.empty());
}

TEST_F(ChatKit, ADelegateWithoutRecordsLeavesTheTableEmptyAndNoIndicator) {
    auto delegate = std::make_shared<Chooser>();
    auto c = makeChooser(delegate, true);
    nav->pushViewController(c, false);
    // No records means no sections either, unlike a supplied record that finds no section. The
    // indicator is not even created here, whereas after a real load it is merely hidden.
    EXPECT_TRUE(c->dataSource.empty());
    EXPECT_FALSE(c->HUD);
}

TEST_F(ChatKit, TheSearchControllerShowsItsResultsWithPlainRowsAndTheBlocksTakeOver) {
    auto screen = std::make_shared<ViewController>();
    nav->pushViewController(screen, false);
    auto bar = std::make_shared<IMSearchBar>(Rect{0, 64, 320, 44});
    screen->view()->addSubview(bar);
    auto search = IMSearchDisplayController::create(bar, screen);
    std::vector<std::string> names = {"北京", "保定", "上海"};
    // The block captures search by reference, so the controller does not own itself through its
    // own callback. Both search and names must therefore outlive the typing.
    search->searchStringChanged = [&](const std::string& text) {
        // Each change of the text builds the results anew; without the clear, matches of the
        // earlier text would stay in the list.
        search->resultsSource.clear();
        for (const auto& n : names)
            if (n.find(text) != std::string::npos) search->resultsSource.push_back(Value(n));
    };
    Driver driver(window);
    ASSERT_TRUE(driver.tap(bar->textField).ok);
    ASSERT_TRUE(driver.type("北", bar->textField).ok);
    // Asserted before the results table is dereferenced below.
    ASSERT_TRUE(search->isActive());
    auto& tv = *search->searchResultsTableView;
    EXPECT_EQ(search->numberOfSectionsInTableView(tv), 1);
    EXPECT_EQ(search->numberOfRowsInSection(tv, 0), 1);
    // These are the values used while no block is set: rows 50 high, not editable, plain contact
    // cells. The editing style is Delete even so, and matters only once a row may be edited.
    EXPECT_EQ(search->heightForRowAtIndexPath(tv, {0, 0}), 50);
    EXPECT_FALSE(search->canEditRowAtIndexPath(tv, {0, 0}));
    EXPECT_EQ(search->cellForRowAtIndexPath(tv, {0, 0})->reuseIdentifier(), "ContactListCell");
    EXPECT_EQ(search->editingStyleForRowAtIndexPath(tv, {0, 0}), TableViewCellEditingStyle::Delete);
    EXPECT_EQ(search->searchResultsTitle, "搜索结果");

    int selected = 0;
    // The blocks are set while the search is already running and count from the next call on: the
    // same row now reports 70 instead of 50 and may be edited.
    search->canEditRowAtIndexPathBlock = [](TableView&, const IndexPath&) { return true; };
    search->heightForRowAtIndexPathCompletion = [](TableView&, const IndexPath&) { return 70.0; };
    search->didSelectRowAtIndexPathCompletion = [&](TableView&, const IndexPath&) { ++selected; };
    EXPECT_TRUE(search->canEditRowAtIndexPath(tv, {0, 0}));
    EXPECT_EQ(search->heightForRowAtIndexPath(tv, {0, 0}), 70);
    search->didSelectRowAtIndexPath(tv, {0, 0});
    EXPECT_EQ(selected, 1);

    // Cancelling both ends the search and empties the field, so the next search does not start
    // with the old text.
    ASSERT_TRUE(driver.tap(ViewQuery::text("取消")).ok);
    EXPECT_FALSE(search->isActive());
    EXPECT_EQ(bar->textField->text(), "");
}

// ---- small views ----

TEST_F(ChatKit, ATextViewShowsItsPlaceholderOnlyWhileEmptyAndNotEdited) {
    auto tv = IMTextView::create({10, 80, 300, 80});
    root->view()->addSubview(tv);
    tv->setPlaceholder("说点什么");
    EXPECT_TRUE(tv->showsPlaceholder());
    // While the placeholder shows, text() must report nothing, or a caller would take the hint for
    // something the user wrote.
    EXPECT_EQ(tv->text(), "");
    EXPECT_EQ(*tv->textColor, Color::lightGray());

    Driver driver(window);
    ASSERT_TRUE(driver.tap(tv).ok);
    EXPECT_TRUE(tv->editing);
    // Names the base class to get past the override and read what the view really contains. The
    // placeholder has to be gone from there while editing, not merely left out by text().
    EXPECT_EQ(tv->TextView::text(), "");
    tv->resignFirstResponder();
    EXPECT_TRUE(tv->showsPlaceholder());

    // Typed text equal to the placeholder reads as typed.
    ASSERT_TRUE(driver.tap(tv).ok);
    ASSERT_TRUE(driver.type("说点什么").ok);
    tv->resignFirstResponder();
    EXPECT_EQ(tv->text(), "说点什么");
    // The view cannot tell the two apart by comparing strings, since they are equal here; it has
    // to remember that the text was typed.
    EXPECT_FALSE(tv->showsPlaceholder());

    // An empty text leaves what the view shows: earlier text, or the placeholder.
    tv->setText("");
    EXPECT_FALSE(tv->showsPlaceholder());
    EXPECT_EQ(tv->text(), "说点什么");
    tv->setText("你好");
    tv->setText("");
    EXPECT_EQ(tv->text(), "你好");
    EXPECT_EQ(*tv->textColor, tv->contentColor);
    auto empty = IMTextView::create({10, 200, 300, 80});
    root->view()->addSubview(empty);
    empty->setPlaceholder("写点什么");
    empty->setText("");
    EXPECT_TRUE(empty->showsPlaceholder());
    EXPECT_EQ(empty->text(), "");
    // Setting up the second view must leave the first one's text and colour alone, so none of this
    // state may be shared between views.
    EXPECT_EQ(tv->text(), "你好");
    EXPECT_EQ(*tv->textColor, tv->contentColor);
}

TEST_F(ChatKit, TheRemarkReplacesTheImageAndTheCellKeepsItsAvatar) {
    auto remark = std::make_shared<IMRemarkImageView>(Rect{0, 0, 60, 60});
    auto given = imageNamed("loading1");
    remark->setImage(given);
    remark->setRemark("小王");
    EXPECT_EQ(remark->remarkLabel->text(), "小王");
    // Compared by pointer, which relies on imageNamed giving the same object for the same name.
    // The remark swaps the given picture for this one, and a later setImage swaps it back.
    EXPECT_EQ(remark->imageView->image(), imageNamed("chatListCellHead"));
    remark->setImage(given);
    EXPECT_EQ(remark->imageView->image(), given);
    EXPECT_DOUBLE_EQ(remark->imageView->X(), 5);
    EXPECT_DOUBLE_EQ(remark->imageView->Y(), 10);

    auto cell = std::make_shared<BaseTableViewCell>(TableViewCellStyle::Default, "ContactListCell");
    cell->imageView()->setImage(given);
    cell->setUsername("小李");
    EXPECT_EQ(cell->textLabel()->text(), "小李");
    // Unlike the remark view, the cell only changes its label when it gets a name.
    EXPECT_EQ(cell->imageView()->image(), given);
}

// The cell spans y 100 to 150, so a press at (160, 125) hits its middle. The first press finds no
// indexPath and must not be reported, as the listener could not tell which row was meant.
TEST_F(ChatKit, ALongPressOnACellIsHeardOnceWhenItBeginsAndOnlyWithItsRow) {
    struct Listener : BaseTableCellDelegate {
        std::vector<IndexPath> heard;
        void cellImageViewLongPressAtIndexPath(const IndexPath& ip) override { heard.push_back(ip); }
    };
    auto listener = std::make_shared<Listener>();
    auto cell = std::make_shared<BaseTableViewCell>(TableViewCellStyle::Default, "ContactListCell");
    cell->setFrame({0, 100, 320, 50});
    cell->delegate = listener;
    root->view()->addSubview(cell);
    window->longPress({160, 125});
    EXPECT_TRUE(listener->heard.empty());
    cell->indexPath = IndexPath{0, 3};
    window->longPress({160, 125});
    // A long press passes through several states, and reporting more than the beginning would add
    // further entries.
    ASSERT_EQ(listener->heard.size(), 1u);
    EXPECT_EQ(listener->heard[0], (IndexPath{0, 3}));
    // Called directly, so the frames can be read without waiting for a layout pass. In a cell 50
    // high the avatar is centred: 8 above, 34 tall, 8 below.
    cell->layoutSubviews();
    EXPECT_EQ(cell->imageView()->frame(), (Rect{10, 8, 34, 34}));
    EXPECT_DOUBLE_EQ(cell->bottomLineView->frame().maxY(), cell->contentView()->H());
}

TEST_F(ChatKit, TappingACopyableLabelOffersOnlyCopyAndCopiesTheWholeText) {
    auto label = std::make_shared<XLabel>(Rect{20, 200, 280, 30});
    label->setText("订单号 2026121400001");
    root->view()->setBackgroundColor(Color::white());
    root->view()->addSubview(label);
    struct Case {
        const char* action;
        bool can;
    } cases[] = {{"copy:", true}, {"paste:", false}, {"cut:", false}, {"select:", false}, {"delete:", false}};
    for (const auto& c : cases) EXPECT_EQ(label->canPerformAction(c.action, label), c.can) << c.action;

    Driver driver(window);
    ASSERT_TRUE(driver.tap(label).ok);
    EXPECT_TRUE(label->isFirstResponder());
    // The platform's one edit menu, the chat's, pointing at the label.
    auto& shared = MenuController::sharedMenuController();
    ASSERT_TRUE(shared.isMenuVisible());
    auto menu = driver.find(ViewQuery::id("editMenu"));
    ASSERT_TRUE(menu);
    // The same object and not just a view with the same id, so the label uses the shared menu
    // instead of bringing up one of its own.
    EXPECT_EQ(menu, shared.menuView());
    ASSERT_EQ(shared.menuItems().size(), 1u);
    EXPECT_EQ(shared.menuItems()[0]->title, "复制");
    ASSERT_EQ(menu->subviews().size(), 1u);
    // Menu and label lie in different views, so the menu's bounds are first converted to the
    // label's superview. The label runs from x 20 over 280, which puts both centres at 160; its
    // top is 200, so the menu must end at 196, a gap of 4.
    const Rect at = menu->convertRect(menu->bounds(), label->superview());
    EXPECT_DOUBLE_EQ(at.x() + at.width() / 2, label->frame().x() + label->frame().width() / 2);
    EXPECT_DOUBLE_EQ(at.maxY() + 4, label->frame().y());
    // Writes a picture only when CHAT_KIT_SHOTS names a folder; an ordinary run leaves no files.
    if (const char* dir = std::getenv("CHAT_KIT_SHOTS")) driver.screenshot(std::string(dir) + "/xlabel_menu.png");

    ASSERT_TRUE(driver.tap(ViewQuery::text("复制")).ok);
    EXPECT_EQ(Pasteboard::general().string(), "订单号 2026121400001");
    // Copying also closes the menu, and its view must be gone from the window, not only marked as
    // hidden.
    EXPECT_FALSE(shared.isMenuVisible());
    EXPECT_FALSE(driver.find(ViewQuery::id("editMenu")));
}

TEST_F(ChatKit, DateFormattersUseTheirPatterns) {
    // Hour, minute and second have one digit each, so "09:05:07" shows the padding. In the second
    // pattern MM is the month, 12; a lower-case mm would give the minutes, 05.
    const Date d = makeDate(2026, 12, 14, 9, 5, 7);
    EXPECT_EQ(DateFormatter::defaultDateFormatter().stringFromDate(d), "2026-12-14 09:05:07");
    EXPECT_EQ(DateFormatter::dateFormatterWithFormat("MM月dd日").stringFromDate(d), "12月14日");
}

}  // namespace
