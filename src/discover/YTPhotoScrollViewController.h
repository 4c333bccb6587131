#pragma once
// The full-screen picture viewer: pictures on horizontal pages over a dimmed
// background, each page zoomable (ZoomPage), with a page counter. The
// opener sets the pictures and the mode, then presents it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/media/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ZoomPage.h"
#include "screenkit/YTBaseViewController.h"

// One page: a picture that double taps and Ctrl+wheel zoom, as every
// picture viewer's pages do.
class YTZoomScrollView : public plat::ZoomPage {
public:
    using plat::ZoomPage::ZoomPage;
    PLAT_CLASS_NAME(YTZoomScrollView)
    static std::shared_ptr<YTZoomScrollView> create(plat::Rect frame);
};

class YTPhotoScrollViewController : public YTBaseViewController, public plat::ScrollViewDelegate {
public:
    PLAT_CLASS_NAME(YTPhotoScrollViewController)

    // Picture addresses ("jingcai", plain mode without isImage).
    plat::Value imgArray = plat::Value::array();
    // The pictures themselves where the mode takes images ("Wonderful" after
    // its remote ones, plain mode with isImage).
    std::vector<plat::ImagePtr> imgImages;
    // The page shown first.
    int64_t imgIndex = 0;
    // "Wonderful", "jingcai", or anything else for the plain mode.
    std::string isWonderful;
    // "Wonderful" only: the remote pictures shown first, each {"img": address}.
    plat::Value dataImgArray = plat::Value::array();
    bool isImage = false;

    std::shared_ptr<plat::ScrollView> scrollView;
    plat::LabelPtr pageLab;
    plat::LabelPtr totalLab;
    std::vector<std::shared_ptr<YTZoomScrollView>> pages;

    void viewDidLoad() override;
    void scrollViewDidEndDecelerating(plat::ScrollView& sv) override;
    // Escape closes the viewer as its "<" does.
    bool performEscape() override;

    // The full-size variant: "_slave" before the last four characters.
    static std::string slaveAddress(const std::string& address);
    size_t pageCount() const;

private:
    struct PageSource {
        std::string url;
        plat::ImagePtr image;
        bool remote = false;
    };
    std::vector<PageSource> sources() const;
};
