#pragma once
// A row of stars showing a score, whole or fractional; in rating forms a
// touch on a star sets the score.

#include <memory>
#include <vector>

#include "platform/ui/View.h"
#include "screenkit/StarView.h"

class StarsView : public plat::View {
public:
    // n stars of starSize, `space` apart; all full until a score is set.
    StarsView(plat::Size starSize, double space, int numberOfStar);
    PLAT_CLASS_NAME(StarsView)

    std::vector<std::shared_ptr<StarView>> starViewArr;

    double score() const { return score_; }
    // Kept within 0 and the number of stars; stars before the whole part are
    // full, the next shows the fraction, the rest are empty.
    void setScore(double score);
    bool selectable() const { return selectable_; }
    void setSelectable(bool s) { selectable_ = s; }
    bool supportDecimal() const { return supportDecimal_; }
    void setSupportDecimal(bool s) { supportDecimal_ = s; }

    void touchesBegan(plat::Point p) override;
    void touchesMoved(plat::Point p) override;
    void touchesEnded(plat::Point p) override;
    void touchesCancelled(plat::Point p) override;

private:
    void touchAt(plat::Point p);
    double score_ = 0;
    bool selectable_ = true;
    bool supportDecimal_ = false;
};
