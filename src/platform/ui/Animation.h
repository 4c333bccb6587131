#pragma once
// Animation descriptions. The end state is applied at once and a record of
// what runs is kept on each view, so tests and the driver can read what a
// screen asked for; the renderer draws the in-between (Presentation.h).

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace plat {

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

// A 3-D scale as key-frame transform animations use it (x, y and depth).
struct Scale3D {
    double x = 1, y = 1, z = 1;
    bool operator==(const Scale3D&) const = default;
};

using AnimValue = std::variant<std::monostate, double, Point, Size, Rect, Color, AffineTransform, Scale3D>;

struct AnimationOptions {
    AnimationCurve curve = AnimationCurve::EaseInOut;
    // Repeat without end (the completion then never runs on its own).
    bool repeat = false;
    // Repeat a given number of times (fractions allowed); 0 means once.
    double repeatCount = 0;
    bool autoreverse = false;
    bool allowUserInteraction = false;
    bool beginFromCurrentState = false;
    // Name of an animation block ("HideArrow"); recorded on each property change.
    std::string name;
};

// One animated property of one view, or one key-frame animation.
struct AnimationRecord {
    std::string name;  // block name, may be empty
    std::string key;   // property: "frame", "center", "bounds", "alpha", "transform", "backgroundColor", or the key given
    AnimValue from;
    AnimValue to;
    double duration = 0;
    double delay = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    double repeatCount = 0;  // infinity for endless
    bool autoreverse = false;
    bool allowUserInteraction = false;
    double beginTime = 0;  // clock time when added
    // Key-frame animations.
    bool keyframe = false;
    std::vector<double> keyTimes;
    std::vector<AnimValue> values;
    bool removedOnCompletion = true;
    bool fillForwards = false;

    // delay + duration x repeats (doubled when auto-reversing); infinity when endless.
    double totalTime() const;
};

// A key-frame animation added to a view's layer directly (no block).
struct KeyframeAnimation {
    std::string keyPath = "transform";
    std::vector<AnimValue> values;
    std::vector<double> keyTimes;  // empty: evenly spaced
    double duration = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    bool removedOnCompletion = true;
    bool fillForwards = false;
    double repeatCount = 0;
    bool autoreverse = false;
};

// Drops every animation group still waiting (tests, between cases).
void resetAnimations();

}  // namespace plat
