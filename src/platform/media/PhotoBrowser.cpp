/*
 * Shows the pictures a data source supplies as side-by-side pages in a paging scroll view, with a
 * top and a bottom bar laid over it. viewDidLoad builds the views once and ends in reloadData,
 * which refills photos_ and has layoutPages turn each into a page. The arrows, scrolling and
 * setCurrentPhotoIndex all meet in current_, from which updateControls works out the title and the
 * buttons, so it has to run after a change of that index. Showing the controls starts a countdown
 * that hides them again, and a newer countdown makes the older ones void.
 */
#include "platform/media/PhotoBrowser.h"

#include <cmath>
#include <filesystem>
#include <iostream>

#include "platform/foundation/Dates.h"
#include "platform/foundation/RunLoop.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImagePicker.h"

namespace plat {

namespace {
constexpr double kBarHeight = 64, kToolbarHeight = 44;

std::shared_ptr<Button> barButton(Rect frame, const std::string& title, const std::string& id) {
    auto b = std::make_shared<Button>(frame);
    b->setTitle(title);
    b->setTitleColor(Color::white());
    b->setTitleColor(Color::white(1, 0.3), StateDisabled);
    b->titleLabel()->font = Font::system(17);
    b->accessibilityIdentifier = id;
    return b;
}
}  // namespace

// The bars are added after the pager so that they lie over it. updateControls takes titleLabel as
// the sign that every control exists, so nothing between its creation and the last button may call
// it; reloadData, which leads there, therefore comes last.
void PhotoBrowser::viewDidLoad() {
    ViewController::viewDidLoad();
    const Rect b = view()->bounds();
    view()->setBackgroundColor(Color::black());
    view()->setClipsToBounds(true);
    pager_ = std::make_shared<ScrollView>(b);
    pager_->pagingEnabled = true;
    pager_->showsHorizontalScrollIndicator = false;
    pager_->setBackgroundColor(Color::black());
    pager_->accessibilityIdentifier = "photoBrowserPager";
    pager_->setDelegate(sharedAs<ScrollViewDelegate>(this));
    view()->addSubview(pager_);

    topBar_ = std::make_shared<View>(Rect{0, 0, b.width(), kBarHeight});
    topBar_->setBackgroundColor(Color::white(0, 0.5));
    titleLabel = std::make_shared<Label>(Rect{80, 20, b.width() - 160, 44});
    titleLabel->textAlignment = TextAlignment::Center;
    titleLabel->textColor = Color::white();
    titleLabel->font = Font::boldSystem(17);
    topBar_->addSubview(titleLabel);
    doneButton = barButton({b.width() - 70, 20, 60, 44}, "完成", "photoBrowserDone");
    doneButton->addTarget(this, &PhotoBrowser::done, TouchUpInside);
    topBar_->addSubview(doneButton);
    view()->addSubview(topBar_);

    bottomBar_ = std::make_shared<View>(Rect{0, b.height() - kToolbarHeight, b.width(), kToolbarHeight});
    bottomBar_->setBackgroundColor(Color::white(0, 0.5));
    previousButton = barButton({b.width() / 2 - 70, 0, 50, 44}, "◀", "photoBrowserPrevious");
    previousButton->addTarget(this, &PhotoBrowser::showPreviousPhoto, TouchUpInside);
    nextButton = barButton({b.width() / 2 + 20, 0, 50, 44}, "▶", "photoBrowserNext");
    nextButton->addTarget(this, &PhotoBrowser::showNextPhoto, TouchUpInside);
    actionButton = barButton({b.width() - 60, 0, 50, 44}, "⇪", "photoBrowserAction");
    actionButton->addTarget(this, &PhotoBrowser::showActions, TouchUpInside);
    for (auto& x : {previousButton, nextButton, actionButton}) bottomBar_->addSubview(x);
    view()->addSubview(bottomBar_);

    // Taps on a picture are its page's (ZoomPage); this one is for an empty browser.
    auto tap = std::make_shared<TapGestureRecognizer>();
    // The handler holds the browser weakly, so it does not keep it alive, and a tap that comes
    // after it has gone does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    tap->addTarget([weak](const GestureRecognizerPtr&) {
        if (auto self = std::dynamic_pointer_cast<PhotoBrowser>(weak.lock())) self->setControlsHidden(!self->controlsHidden());
    });
    pager_->addGestureRecognizer(tap);
    reloadData();
}

void PhotoBrowser::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    scheduleHide();
}

// A photo the source declines to give is skipped and the later ones move up: of five with none at
// 1, four are kept and the source's number 2 sits at index 1 here. Without a delegate the list
// ends up empty.
void PhotoBrowser::reloadData() {
    photos_.clear();
    if (auto d = delegate_.lock()) {
        const size_t n = d->numberOfPhotosInPhotoBrowser(*this);
        for (size_t i = 0; i < n; ++i)
            if (auto p = d->photoAtIndex(*this, i)) photos_.push_back(*p);
    }
    // Keeps the index on a photo that exists when the list has shrunk: 4 with three photos left
    // becomes 2, and an empty list gives 0 without letting size() - 1 wrap.
    if (current_ >= photos_.size()) current_ = photos_.empty() ? 0 : photos_.size() - 1;
    // Before the view loads there is no pager to fill; viewDidLoad calls here again and the pages
    // are made then.
    if (isViewLoaded()) layoutPages();
}

// Throws the old pages away and builds one for every photo at once, page i starting at i widths:
// on a view 320 wide, page 2 starts at 640. scrollViewDidScroll depends on this even spacing.
void PhotoBrowser::layoutPages() {
    for (auto& p : pages_) p->removeFromSuperview();
    pages_.clear();
    const Rect b = view()->bounds();
    // Full-screen layout: the pictures reach under the status bar.
    std::weak_ptr<ViewController> weak = weak_from_this();
    for (size_t i = 0; i < photos_.size(); ++i) {
        auto page = ZoomPage::create(Rect{b.width() * double(i), 0, b.width(), b.height()});
        page->onSingleTap = [weak] {
            if (auto self = std::dynamic_pointer_cast<PhotoBrowser>(weak.lock()))
                self->setControlsHidden(!self->controlsHidden());
        };
        auto iv = page->zoomImageView;
        iv->setClipsToBounds(true);
        iv->accessibilityIdentifier = "photoBrowserImage";
        // Used only within this pass of the loop, so the plain capture of this cannot outlive the
        // browser.
        auto fit = [this, iv, b](const ImagePtr& img) {
            ContentMode mode = ContentMode::ScaleAspectFit;
            if (img && zoomPhotosToFill && img->size().width > 0 && img->size().height > 0) {
                // A picture standing as the screen stands fills it; one lying
                // across it would lose too much and fits.
                const bool portrait = img->size().height >= img->size().width;
                // A 600x800 picture on a 320x568 view is upright like the view and fills it, while
                // an 800x600 one fits. A square counts as upright. Filling can reach past the
                // page, which is why the image view clips.
                if (portrait == (b.height() >= b.width())) mode = ContentMode::ScaleAspectFill;
            }
            iv->setContentMode(mode);
        };
        if (photos_[i].image) {
            fit(photos_[i].image);
            iv->setImage(photos_[i].image);
        } else {
            // The size of a picture still to be fetched is unknown here, so an address photo
            // starts out fitted whatever zoomPhotosToFill says.
            iv->setContentMode(ContentMode::ScaleAspectFit);
            setImageWithURL(iv, photos_[i].url);
        }
        pager_->addSubview(page);
        pages_.push_back(page);
    }
    // The size goes before the offset, so that the current page lies inside the content when it is
    // scrolled to. An empty browser still gets one page of content.
    pager_->setContentSize({b.width() * double(std::max<size_t>(photos_.size(), 1)), b.height()});
    pager_->setContentOffset({b.width() * double(current_), 0});
    updateControls();
}

// Null for an index with no page; the save action relies on that when the browser is empty.
std::shared_ptr<ImageView> PhotoBrowser::pageImageView(size_t index) const {
    return index < pages_.size() ? pages_[index]->zoomImageView : nullptr;
}

std::shared_ptr<ZoomPage> PhotoBrowser::page(size_t index) const {
    return index < pages_.size() ? pages_[index] : nullptr;
}

void PhotoBrowser::setCurrentPhotoIndex(size_t index) {
    // With no photos yet, the index is kept as given, so a caller may choose the first photo
    // before the view loads; reloadData brings it into range later.
    current_ = photos_.empty() ? index : std::min(index, photos_.size() - 1);
    if (pager_) pager_->setContentOffset({view()->W() * double(current_), 0}, false);
    updateControls();
}

// The countdown restarts even on the last photo, so that pressing the arrow keeps the bars up.
void PhotoBrowser::showNextPhoto() {
    if (current_ + 1 < photos_.size()) setCurrentPhotoIndex(current_ + 1);
    scheduleHide();
}

void PhotoBrowser::showPreviousPhoto() {
    if (current_ > 0) setCurrentPhotoIndex(current_ - 1);
    scheduleHide();
}

void PhotoBrowser::scrollViewDidScroll(ScrollView& sv) {
    const double w = sv.bounds().width();
    // A zero width would divide by zero below, and an empty list would make size() - 1 wrap.
    if (w <= 0 || photos_.empty()) return;
    // Picks the nearest page: at width 320, offset 479 is still page 1 and 480 is page 2. The
    // clamp precedes the cast because a pull past the left edge gives a negative number, which
    // size_t cannot hold.
    const size_t page = size_t(std::clamp(std::floor(sv.contentOffset().x / w + 0.5), 0.0, double(photos_.size() - 1)));
    if (page != current_) {
        current_ = page;
        updateControls();
    }
}

void PhotoBrowser::updateControls() {
    // setCurrentPhotoIndex may be called before the view loads, when there are no controls to
    // update.
    if (!titleLabel) return;
    titleLabel->setText(photos_.size() > 1 ? std::to_string(current_ + 1) + " / " + std::to_string(photos_.size())
                                           : std::string());
    previousButton->setHidden(!displayNavArrows);
    nextButton->setHidden(!displayNavArrows);
    previousButton->setEnabled(current_ > 0);
    nextButton->setEnabled(current_ + 1 < photos_.size());
    actionButton->setHidden(!displayActionButton);
    // With neither arrows nor action button the bar would be an empty strip, so it goes too.
    bottomBar_->setHidden(controlsHidden_ || (!displayNavArrows && !displayActionButton));
    topBar_->setHidden(controlsHidden_);
}

void PhotoBrowser::setControlsHidden(bool hidden) {
    controlsHidden_ = hidden && !alwaysShowControls;
    updateControls();
    if (!controlsHidden_) scheduleHide();
}

// Timers are not cancelled but outnumbered. One started at 0 s as number 1 and another at 3 s as
// number 2: at 5 s the first finds 2 and does nothing, at 8 s the second hides the controls.
void PhotoBrowser::scheduleHide() {
    if (alwaysShowControls) return;
    const uint64_t generation = ++hideGeneration_;
    std::weak_ptr<ViewController> weak = weak_from_this();
    RunLoop::main().after(kControlsHideSeconds, [weak, generation] {
        auto self = std::dynamic_pointer_cast<PhotoBrowser>(weak.lock());
        if (self && self->hideGeneration_ == generation) self->setControlsHidden(true);
    });
}

void PhotoBrowser::showActions() {
    scheduleHide();
    auto sheet = std::make_shared<ActionSheet>("", sharedAs<ActionSheetDelegate>(this), std::string("取消"),
                                               std::nullopt, std::vector<std::string>{"保存图片"});
    sheet->showInView(view());
}

// Any button but cancel means save, as the sheet offers only that one. The picture is taken from
// the page current at the click, and nothing is saved while it has no image. A folder that cannot
// be made shows up as a failed write.
void PhotoBrowser::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
    if (index == sheet.cancelButtonIndex) return;
    auto iv = pageImageView(current_);
    ImagePtr img = iv ? iv->image() : nullptr;
    const auto folders = ImagePickerController::libraryFolders();
    if (!img || folders.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(folders.front(), ec);
    const std::string path = folders.front() + "/IMG_" + formatDate(currentDate(), "yyyyMMdd_HHmmss") + ".png";
    if (!writePng(*img, path)) std::cerr << "photo browser: the picture could not be saved" << std::endl;
}

void PhotoBrowser::done() {
    // Dismissing may release the last other owner of the browser; this reference keeps it alive
    // until the method returns.
    auto keep = shared_from_this();
    if (auto nav = navigationController()) nav->dismissViewControllerAnimated(true);
    else dismissViewControllerAnimated(true);
}

bool PhotoBrowser::performEscape() {
    done();
    return true;
}

}  // namespace plat
