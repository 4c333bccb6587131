#pragma once
// Stand-in for the photo browser: a paged, full-screen picture viewer shown
// in its own navigation stack. Photos are pictures or addresses (fetched by
// the image loader) handed over by a data source. A tap shows or hides its
// controls: a top bar with "完成" and "n / count", and a bottom bar with the
// arrows and the action button (save the picture to the photo library). Each
// picture zooms as the other viewer's do (ZoomPage): a double tap to twice
// and back, Ctrl+wheel about the pointer up to three times; the single tap
// waits for the double tap to fail.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/Image.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ZoomPage.h"

namespace plat {

// A picture item or an address item.
struct BrowserPhoto {
    BrowserPhoto(ImagePtr picture) : image(std::move(picture)) {}
    BrowserPhoto(std::string address) : url(std::move(address)) {}
    BrowserPhoto(const char* address) : url(address) {}
    static BrowserPhoto photoWithImage(ImagePtr picture) { return BrowserPhoto(std::move(picture)); }
    static BrowserPhoto photoWithURL(std::string address) { return BrowserPhoto(std::move(address)); }
    ImagePtr image;
    std::string url;
};

class PhotoBrowser;
class PhotoBrowserDelegate {
public:
    virtual ~PhotoBrowserDelegate() = default;
    virtual size_t numberOfPhotosInPhotoBrowser(PhotoBrowser& browser) = 0;
    virtual std::optional<BrowserPhoto> photoAtIndex(PhotoBrowser& browser, size_t index) = 0;
};

class PhotoBrowser : public ViewController, public ScrollViewDelegate, public ActionSheetDelegate {
public:
    PLAT_CLASS_NAME(PhotoBrowser)
    static constexpr double kControlsHideSeconds = 5;

    // Held weakly.
    void setDelegate(const std::shared_ptr<PhotoBrowserDelegate>& d) { delegate_ = d; }

    bool displayActionButton = true;
    bool displayNavArrows = false;
    bool displaySelectionButtons = false;
    bool alwaysShowControls = false;
    bool wantsFullScreenLayout = true;
    // A picture standing as the screen stands starts filling it; others fit.
    bool zoomPhotosToFill = true;
    bool enableGrid = true;
    bool startOnGrid = false;

    void setCurrentPhotoIndex(size_t index);
    size_t currentIndex() const { return current_; }
    size_t photoCount() const { return photos_.size(); }
    // Asks the data source again and rebuilds the pages.
    void reloadData();
    void showNextPhoto();
    void showPreviousPhoto();
    bool controlsHidden() const { return controlsHidden_; }
    void setControlsHidden(bool hidden);
    void done();

    std::shared_ptr<ImageView> pageImageView(size_t index) const;
    // The zooming page that holds the picture.
    std::shared_ptr<ZoomPage> page(size_t index) const;
    std::shared_ptr<Button> actionButton, previousButton, nextButton, doneButton;
    std::shared_ptr<Label> titleLabel;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool performEscape() override;
    void scrollViewDidScroll(ScrollView& sv) override;
    void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) override;

private:
    void layoutPages();
    void updateControls();
    void scheduleHide();
    void showActions();
    std::weak_ptr<PhotoBrowserDelegate> delegate_;
    std::vector<BrowserPhoto> photos_;
    std::vector<std::shared_ptr<ZoomPage>> pages_;
    std::shared_ptr<ScrollView> pager_;
    std::shared_ptr<View> topBar_, bottomBar_;
    size_t current_ = 0;
    bool controlsHidden_ = false;
    uint64_t hideGeneration_ = 0;
};

}  // namespace plat
