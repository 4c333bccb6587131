#pragma once
// Page dots. The dots are subviews (image views when pictures are set, round
// views otherwise), centred in a row. A tap left of the current dot goes one
// page back, right of it one page on, and sends ValueChanged.

#include <optional>
#include <vector>

#include "platform/media/Image.h"
#include "platform/ui/Control.h"

namespace plat {

class PageControl : public Control {
public:
    PageControl();
    explicit PageControl(Rect frame);
    PLAT_CLASS_NAME(PageControl)

    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int n);
    // Clamped to the pages; no event.
    int currentPage() const { return current_; }
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool h);

    // Dot colours when no pictures are set.
    std::optional<Color> pageIndicatorTintColor() const { return otherColor_; }
    void setPageIndicatorTintColor(std::optional<Color> c);
    std::optional<Color> currentPageIndicatorTintColor() const { return currentColor_; }
    void setCurrentPageIndicatorTintColor(std::optional<Color> c);
    // Pictures drawn instead of the round dots (other pages, current page).
    ImagePtr pageImage() const { return otherImage_; }
    void setPageImage(ImagePtr img);
    ImagePtr currentPageImage() const { return currentImage_; }
    void setCurrentPageImage(ImagePtr img);
    double dotDiameter() const { return diameter_; }
    void setDotDiameter(double d);
    // The gap between two dots.
    double dotSpacing() const { return spacing_; }
    void setDotSpacing(double s);

    // The width the dots take, and the height of one.
    Size sizeForNumberOfPages(int pages) const;
    // The dots as shown, one per page (none when hidden for a single page).
    const std::vector<ViewPtr>& dotViews() const { return dots_; }

    void layoutSubviews() override;
    void touchesEnded(Point p) override;

private:
    void rebuild();

    int pages_ = 0;
    int current_ = 0;
    bool hidesForSinglePage_ = false;
    std::optional<Color> otherColor_;
    std::optional<Color> currentColor_;
    ImagePtr otherImage_;
    ImagePtr currentImage_;
    double diameter_ = 7;
    double spacing_ = 9;
    std::vector<ViewPtr> dots_;
};

using PageControlPtr = std::shared_ptr<PageControl>;

}  // namespace plat
