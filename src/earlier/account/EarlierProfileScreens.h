/*
 * Declares the favourites, comments, welcome and landing screens with the cells and views they
 * fill. The favourites screen is the hub of its group: it owns a pager that holds a list of lines,
 * which loads its own rows, and a grid of guides, which the screen loads. The list reports taps
 * and lapsed sessions back through ChoiceCollectionDelegate, and the screen signs in again and
 * then reloads the page that was waiting. The comments screen builds on EarlierListScreen and
 * answers its questions per list: path, arguments and cells.
 */
#pragma once
// The first favourites, comments, welcome and landing screens.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "earlier/orders/EarlierPagedLists.h"
#include "platform/foundation/Value.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "screenkit/StarsView.h"
#include "screenkit/YTBaseView.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

// ---- favourites ----

class ChoiceCollectionDelegate {
public:
    // Each call has a default body, so a delegate overrides just what it handles. The default
    // false tells the list that nobody took the matter over, and it then shows its message itself.
    virtual ~ChoiceCollectionDelegate() = default;
    virtual void choiceCollectionIndexPathDic(const plat::Value& line) {}
    // The list view's "0107"; true when a silent re-login went out.
    virtual bool choiceCollectionFailureStatc(const std::string& statc) { return false; }
    // Shows a text that must outlive the list view (which a re-login replaces); false: not shown.
    virtual bool choiceCollectionAlert(const std::string& text) { return false; }
};

// "￥<whole>" in 18-point type then ".<fraction>" in 12-point, all red, from
// the price text {"price": [...]}; a first element without a point shows whole.
plat::AttributedString favouriteLinePrice(const std::string& priceJson);

class YTChioceCollectionTableViewCell : public plat::TableViewCell {
public:
    // Doubles as the table's reuse identifier: the constructor hands it to the base class and the
    // list dequeues by it, so the two have to stay the same string for rows to be reused.
    static constexpr const char* kNibName = "YTChioceCollectionTableViewCell";
    YTChioceCollectionTableViewCell() : plat::TableViewCell(plat::TableViewCellStyle::Default, kNibName) {}
    PLAT_CLASS_NAME(YTChioceCollectionTableViewCell)
    static std::shared_ptr<YTChioceCollectionTableViewCell> loadFromNib();
    // Carries the row's fixed look as well as the selection: text colours and heart picture are
    // put on here, whatever the value of selected. A cell that never gets this call has no heart
    // picture.
    void setSelected(bool selected, bool animated = false) override;

    plat::ImageViewPtr iconImgView;
    plat::LabelPtr nameLab;
    plat::LabelPtr dateAndDayLab;
    plat::LabelPtr moneyLab;
    plat::ButtonPtr shouchangBtn;
};

// A guide in the favourites grid. Both constructors lay out the subviews from the cell's width, so
// the fields are set as soon as the cell exists.
class YTCollectionViewCell : public plat::CollectionViewCell {
public:
    static constexpr const char* kNibName = "YTCollectionViewCell";
    YTCollectionViewCell();
    explicit YTCollectionViewCell(plat::Rect frame);
    PLAT_CLASS_NAME(YTCollectionViewCell)
    // The nib's cell, filled into a fresh one.
    static std::shared_ptr<YTCollectionViewCell> loadFromNib();

    plat::ImageViewPtr nameImgView;
    plat::ButtonPtr biaoqianBtn;
    plat::ImageViewPtr biaoqianImgView;
    plat::LabelPtr nameLab;
    plat::LabelPtr zhiyeLab;

private:
    void build();
};

// Fetches, shows and removes favourite lines on its own; its delegate is needed for opening a line
// and for signing in again. The favourites screen replaces the whole view to refresh it, so
// nothing that must last belongs in here.
class YTChioceCollectionView : public YTBaseView,
                               public plat::TableViewDataSource,
                               public plat::TableViewDelegate {
public:
    PLAT_CLASS_NAME(YTChioceCollectionView)
    // The list argument is not used; the view loads its own rows.
    static std::shared_ptr<YTChioceCollectionView> create(plat::Rect frame, const plat::Value& dataAry);
    // Gives an empty view: the table and the first request come from create, because both need a
    // shared pointer to the view, which does not exist yet inside a constructor.
    explicit YTChioceCollectionView(plat::Rect frame) : YTBaseView(frame) {}

    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void collectCilck(plat::ViewPtr sender);
    void xihuanLoadData(const plat::Value& line);
    void XiHuanFeiSuccessful(const plat::Value& answer);
    void XiHuanFeiFailure(const plat::Value& failure);

    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;

    // The row whose heart was tapped last; empty when the tapped cell was no longer in the table.
    std::optional<plat::IndexPath> path;
    // Weak, since the screen behind it owns this view and a strong pointer would keep both alive.
    // It is set after create has started the first load, so the code that uses it copes with its
    // absence.
    std::weak_ptr<ChoiceCollectionDelegate> delegate;
    // Holds objects only, one per row and in row order; each successful answer replaces it whole.
    plat::Value dataAry = plat::Value::array();
    plat::TableViewPtr choiceTableView;

private:
    void setUp();
};

class YTCollectionViewController : public YTBaseViewController,
                                   public ChoiceCollectionDelegate,
                                   public plat::CollectionViewDataSource,
                                   public plat::CollectionViewDelegateFlowLayout {
public:
    PLAT_CLASS_NAME(YTCollectionViewController)
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void jingxuanchoiceCollectView();
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    // Runs after a silent sign-in and repeats the load that statcStr names. A removal that failed
    // is not sent again; the user is asked to retry it.
    void LoginSuccessful(const plat::Value& answer) override;
    void PaymentCilck(plat::ViewPtr sender);
    void EvaluateOneCilck(plat::ViewPtr sender);
    void AnimationsImgView(const plat::ViewPtr& tab);
    // Keeps the tabs in step with a swipe: the page the pager comes to rest on selects its tab,
    // just as a tap on that tab would.
    void scrollViewDidEndDecelerating(plat::ScrollView& sv) override;
    void CollectionCilck(plat::ViewPtr sender);
    void collectionLoadData(const std::string& uid);
    void collectionSuccessful(const plat::Value& answer);
    void collectionFailure(const plat::Value& failure);

    void choiceCollectionIndexPathDic(const plat::Value& line) override;
    bool choiceCollectionFailureStatc(const std::string& statc) override;
    bool choiceCollectionAlert(const std::string& text) override;

    int numberOfItemsInSection(plat::CollectionView& cv, int section) override;
    plat::CollectionViewCellPtr cellForItemAtIndexPath(plat::CollectionView& cv,
                                                       const plat::IndexPath& indexPath) override;
    bool shouldSelectItemAtIndexPath(plat::CollectionView& cv, const plat::IndexPath& indexPath) override {
        return true;
    }
    void didSelectItemAtIndexPath(plat::CollectionView& cv, const plat::IndexPath& indexPath) override;

    // Which page to load again after signing in: "0" the guide grid, "1" the list of lines.
    // LoadData sets "0" and a lapse reported by the list sets "1", so the later of the two wins.
    std::string statcStr;
    plat::ButtonPtr paymentBtn;
    plat::ButtonPtr evaluateBtn;
    plat::ViewPtr statView;
    std::shared_ptr<plat::ScrollView> scrollView;
    // Replaced by a new view on every appearance and after a sign-in for the list, so don't keep
    // this pointer elsewhere.
    std::shared_ptr<YTChioceCollectionView> chioceCollectView;
    std::shared_ptr<plat::CollectionView> collectionView;
    // The guides of the grid, objects only; an item's row is its index here.
    plat::Value dateArray = plat::Value::array();
    // Set only while the grid shows its "no data" view, so being null also means that no such view
    // is in place.
    plat::ViewPtr emptyView;
};

// Opens the guide profile when that screen is registered; else nothing.
void openGuideProfile(plat::ViewController& from, const plat::Value& guide);

// ---- comments ----

class YTCommentTableViewCell : public plat::TableViewCell {
public:
    static constexpr const char* kNibName = "YTCommentTableViewCell";
    static constexpr double kNibHeight = 100;
    YTCommentTableViewCell() : plat::TableViewCell(plat::TableViewCellStyle::Default, kNibName) {}
    PLAT_CLASS_NAME(YTCommentTableViewCell)
    static std::shared_ptr<YTCommentTableViewCell> loadFromNib();

    // Fills the cell from a comment of the list's row `row`; the picture
    // buttons get the tags 300 + 10 x row + i. What an earlier fill added goes.
    void fill(const plat::Value& comment, int row, double screenWidth);
    // "MM月dd日 HH:mm" of milliseconds since 1970, whole seconds.
    static std::string dateText(const std::string& millis);

    std::shared_ptr<StarsView> pingfenView;
    plat::ImageViewPtr nameImgView;
    plat::ImageViewPtr biaoqianImgView;
    plat::ButtonPtr deleteBtn;
    plat::LabelPtr nameLab;
    plat::LabelPtr dateLab;
    plat::LabelPtr deleteLab;
    plat::ImageViewPtr dateImgView;
    plat::ImageViewPtr deleteImgView;
    plat::LabelPtr neirongLab;
    plat::ImageViewPtr photoImgView1;
    plat::ImageViewPtr photoImgView2;
    plat::ImageViewPtr photoImgView3;

    // A picture button was tapped; the list decides what opens.
    void pictureTapped(plat::ViewPtr sender);
    // Receives the tapped button, whose tag tells row and picture: tag 321 is row 2, picture 1, as
    // 300 + 10 x 2 + 1. The scheme holds as long as a row has at most ten pictures.
    std::function<void(plat::ViewPtr)> onPicture;

    // What the last fill added.
    plat::LabelPtr textLab;
    // Kept so that the next fill can take these buttons out before it adds its own; otherwise a
    // reused cell would pile them up.
    std::vector<plat::ButtonPtr> pictureBtns;
};

class YTCommentViewController : public orders::EarlierListScreen {
public:
    PLAT_CLASS_NAME(YTCommentViewController)
    static constexpr int kMine = 0, kAboutMe = 1;

    std::string title() const override { return "我的评论"; }
    std::vector<std::string> tabTitles() const override;
    std::string pathFor(int list) const override;
    plat::Value argsFor(int list, int page) const override;
    plat::TableViewCellPtr cellFor(int list, size_t row) override;
    // Only the user's own comments are asked for when the screen opens; the other list is not part
    // of that first load.
    bool loadsAtStart(int list) const override { return list == kMine; }
    void selectTab(int tab) override;
    void viewDidLoad() override;

    void CanKanCilck(plat::ViewPtr sender);
    // Whether the stored user may see the comments about them.
    static bool isGuideAccount();
};

// ---- welcome and landing ----

class YTWelcomeViewController : public YTBaseViewController, public plat::ScrollViewDelegate {
public:
    PLAT_CLASS_NAME(YTWelcomeViewController)
    ~YTWelcomeViewController() override;
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    bool prefersStatusBarHidden() const { return true; }
    void scrollViewDidScroll(plat::ScrollView& sv) override;
    void dongHua(const plat::ImageViewPtr& picture);
    void WelcomelmgCilck(plat::ViewPtr sender);
    // The three pictures' names for a screen of that height.
    static std::vector<std::string> pictureNames(double screenHeight);

    std::shared_ptr<plat::ScrollView> myscrollView;
    std::shared_ptr<plat::PageControl> pageControl;
    std::vector<plat::ImageViewPtr> pictures;
    plat::ButtonPtr startBtn;
    // Swelling steps begun, for the screen's own checks.
    int swellSteps = 0;

private:
    bool stopped_ = false;
};

// Registered to be shown in a navigation stack of its own, and it overrides backClick, so how this
// screen is left is decided here and not in the base class.
class YTChooseLogViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTChooseLogViewController)
    void viewDidLoad() override;
    void RegistreCilck(plat::ViewPtr sender);
    void LogonCilck(plat::ViewPtr sender);
    void backClick(plat::ViewPtr sender) override;
};

}  // namespace earlier
