/*
 * Lays out a fixed row of stars, turns a score into a fill share for each star, and turns a touch
 * back into a score. The constructor makes the stars full without touching the stored score, which
 * stays 0 until setScore runs. The touch handlers share touchAt, which goes through setScore, so
 * touches get the same limits as direct calls.
 */
#include "screenkit/StarsView.h"

#include <algorithm>
#include <cmath>

using namespace plat;

StarsView::StarsView(Size starSize, double space, int numberOfStar) {
    const int n = std::max(numberOfStar, 0);
    // Five stars 20 wide and 4 apart take 5 * 20 + 4 * 4 = 116; the inner max keeps an empty row
    // from getting a negative width.
    setFrame({0, 0, n * starSize.width + std::max(n - 1, 0) * space, starSize.height});
    for (int i = 0; i < n; ++i) {
        auto star = std::make_shared<StarView>(Rect{i * (starSize.width + space), 0, starSize.width, starSize.height});
        star->setBackgroundColor(Color::clear());
        star->setPercent(1);
        addSubview(star);
        starViewArr.push_back(star);
    }
}

void StarsView::setScore(double score) {
    const double n = double(starViewArr.size());
    if (!(score > 0)) score = 0;  // also NaN
    if (score >= n) score = n;
    score_ = score;
    // A score of 3.4 gives k = 3: stars 0 to 2 are full, star 3 gets 0.4. At the maximum k is past
    // the last index, so all are full.
    const size_t k = size_t(std::floor(score));
    for (size_t i = 0; i < starViewArr.size(); ++i) {
        if (i < k)
            starViewArr[i]->setPercent(1);
        else if (i == k)
            starViewArr[i]->setPercent(score - double(k));
        else
            starViewArr[i]->setPercent(0);
    }
}

void StarsView::touchAt(Point p) {
    if (!selectable_) return;
    for (size_t i = 0; i < starViewArr.size(); ++i) {
        const Rect f = starViewArr[i]->frame();
        if (p.x < f.x() || p.x > f.x() + f.width()) continue;
        // In whole-star mode any point on star i scores i + 1; with decimals, 5 points into the
        // third star of width 20 gives 2.25.
        const double share = supportDecimal_ && f.width() > 0 ? (p.x - f.x()) / f.width() : 1.0;
        setScore(double(i) + share);
        return;
    }
    // Between stars or outside them: the score stays.
}

void StarsView::touchesBegan(Point p) { touchAt(p); }
void StarsView::touchesMoved(Point p) { touchAt(p); }
void StarsView::touchesEnded(Point p) { touchAt(p); }
void StarsView::touchesCancelled(Point p) { touchAt(p); }
