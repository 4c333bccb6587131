#include "platform/ui/Presentation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <variant>

#include "platform/foundation/RunLoop.h"

namespace plat {

namespace {

double curveAt(AnimationCurve c, double p) {
    switch (c) {
        case AnimationCurve::Linear: return p;
        case AnimationCurve::EaseIn: return p * p;
        case AnimationCurve::EaseOut: return 1 - (1 - p) * (1 - p);
        case AnimationCurve::EaseInOut: return p * p * (3 - 2 * p);
    }
    return p;
}

double mix(double a, double b, double k) { return a + (b - a) * k; }

// An affine transform as translation, rotation, then an upper-triangular
// scale and shear: a turn goes round rather than through a squashed matrix.
struct Parts {
    double tx = 0, ty = 0, angle = 0, sx = 1, shear = 0, sy = 1;
};

Parts partsOf(const AffineTransform& t) {
    Parts p;
    p.tx = t.tx, p.ty = t.ty;
    p.sx = std::hypot(t.a, t.b);
    p.angle = p.sx > 0 ? std::atan2(t.b, t.a) : 0;
    const double cs = std::cos(p.angle), sn = std::sin(p.angle);
    p.shear = cs * t.c + sn * t.d;
    p.sy = -sn * t.c + cs * t.d;
    return p;
}

AffineTransform transformOf(const Parts& p) {
    const double cs = std::cos(p.angle), sn = std::sin(p.angle);
    return {cs * p.sx, sn * p.sx, cs * p.shear - sn * p.sy, sn * p.shear + cs * p.sy, p.tx, p.ty};
}

AffineTransform mix(const AffineTransform& a, const AffineTransform& b, double k) {
    const Parts pa = partsOf(a), pb = partsOf(b);
    // The shorter way round; half a turn goes forwards.
    double turn = std::fmod(pb.angle - pa.angle, 2 * std::numbers::pi);
    if (turn > std::numbers::pi) turn -= 2 * std::numbers::pi;
    if (turn <= -std::numbers::pi) turn += 2 * std::numbers::pi;
    Parts p;
    p.tx = mix(pa.tx, pb.tx, k), p.ty = mix(pa.ty, pb.ty, k);
    p.angle = pa.angle + turn * k;
    p.sx = mix(pa.sx, pb.sx, k), p.shear = mix(pa.shear, pb.shear, k), p.sy = mix(pa.sy, pb.sy, k);
    return transformOf(p);
}

Color mix(const Color& a, const Color& b, double k) {
    return {mix(a.r, b.r, k), mix(a.g, b.g, k), mix(a.b, b.b, k), mix(a.a, b.a, k)};
}

AnimValue mix(const AnimValue& a, const AnimValue& b, double k) {
    if (k == 0) return a;  // the ends exactly as given
    if (k == 1) return b;
    // A scale key frame is a transform; no colour is the other colour, unseen.
    if (auto s = std::get_if<Scale3D>(&a); s && !std::holds_alternative<Scale3D>(b))
        return mix(AnimValue(AffineTransform::scale(s->x, s->y)), b, k);
    if (auto s = std::get_if<Scale3D>(&b); s && !std::holds_alternative<Scale3D>(a))
        return mix(a, AnimValue(AffineTransform::scale(s->x, s->y)), k);
    if (std::holds_alternative<std::monostate>(a))
        if (auto c = std::get_if<Color>(&b)) return mix(c->withAlpha(0), *c, k);
    if (std::holds_alternative<std::monostate>(b))
        if (auto c = std::get_if<Color>(&a)) return mix(*c, c->withAlpha(0), k);
    if (a.index() != b.index()) return k < 1 ? a : b;
    return std::visit(
        [&](const auto& from) -> AnimValue {
            using T = std::decay_t<decltype(from)>;
            const T& to = std::get<T>(b);
            if constexpr (std::is_same_v<T, double>) {
                return mix(from, to, k);
            } else if constexpr (std::is_same_v<T, Point>) {
                return Point{mix(from.x, to.x, k), mix(from.y, to.y, k)};
            } else if constexpr (std::is_same_v<T, Size>) {
                return Size{mix(from.width, to.width, k), mix(from.height, to.height, k)};
            } else if constexpr (std::is_same_v<T, Rect>) {
                return Rect{mix(from.x(), to.x(), k), mix(from.y(), to.y(), k), mix(from.width(), to.width(), k),
                            mix(from.height(), to.height(), k)};
            } else if constexpr (std::is_same_v<T, Color> || std::is_same_v<T, AffineTransform>) {
                return mix(from, to, k);
            } else if constexpr (std::is_same_v<T, Scale3D>) {
                return Scale3D{mix(from.x, to.x, k), mix(from.y, to.y, k), mix(from.z, to.z, k)};
            } else {
                return to;
            }
        },
        a);
}

// Where along its key frames a record is at eased progress p.
AnimValue keyframeAt(const AnimationRecord& r, double p) {
    const auto& values = r.values;
    if (values.size() == 1) return values[0];
    const size_t n = values.size();
    auto timeOf = [&](size_t i) {
        return r.keyTimes.size() == n ? r.keyTimes[i] : double(i) / double(n - 1);
    };
    if (p <= timeOf(0)) return values[0];
    for (size_t i = 0; i + 1 < n; ++i) {
        const double t0 = timeOf(i), t1 = timeOf(i + 1);
        if (p > t1) continue;
        return t1 > t0 ? mix(values[i], values[i + 1], (p - t0) / (t1 - t0)) : values[i + 1];
    }
    return values.back();
}

// The record's value at clock time now, or nothing when the model value shows.
std::optional<AnimValue> valueAt(const AnimationRecord& r, double now) {
    if (r.keyframe && r.values.empty()) return std::nullopt;
    const AnimValue& first = r.keyframe ? r.values.front() : r.from;
    const double t = now - r.beginTime - r.delay;
    if (t < 0) return first;
    const double reps = r.repeatCount > 0 ? r.repeatCount : 1;
    const double legs = reps * (r.autoreverse ? 2 : 1);
    double leg = 0, p = 1;
    const double k = r.duration > 0 ? t / r.duration : legs;
    if (k < legs) {
        leg = std::floor(k);
        p = k - leg;
    } else {
        // Done: the record is about to go, or holds where its last leg ended.
        if (r.removedOnCompletion || !r.fillForwards) return std::nullopt;
        leg = std::ceil(legs) - 1;
        p = legs - leg;
    }
    if (r.autoreverse && std::fmod(leg, 2) == 1) p = 1 - p;  // odd legs run back
    const double eased = curveAt(r.curve, p);
    return r.keyframe ? keyframeAt(r, eased) : mix(r.from, r.to, eased);
}

// The property a record animates: its key; a key-frame animation added
// under a name of its own animates the transform when its values are
// transforms or scales (the only key path such animations take here).
std::string_view propertyOf(const AnimationRecord& r) {
    if (!r.keyframe || r.values.empty()) return r.key;
    static const char* const kProperties[] = {"frame", "center", "position", "bounds", "transform",
                                              "alpha", "opacity", "backgroundColor"};
    for (const char* p : kProperties)
        if (r.key == p) return r.key;
    const AnimValue& v = r.values.front();
    if (std::holds_alternative<AffineTransform>(v) || std::holds_alternative<Scale3D>(v)) return "transform";
    return r.key;
}

void apply(PresentedLayer& layer, const View& v, std::string_view path, const AnimValue& value) {
    if (path == "frame") {
        if (auto f = std::get_if<Rect>(&value)) {
            layer.center = {f->x() + f->width() / 2, f->y() + f->height() / 2};
            // With a transform a frame only moves the view (View::setFrame).
            if (v.transform().isIdentity()) layer.bounds.size = f->size;
        }
    } else if (path == "center" || path == "position") {
        if (auto c = std::get_if<Point>(&value)) layer.center = *c;
    } else if (path == "bounds") {
        if (auto b = std::get_if<Rect>(&value)) layer.bounds = *b;
    } else if (path == "transform") {
        if (auto t = std::get_if<AffineTransform>(&value)) layer.transform = *t;
        else if (auto s = std::get_if<Scale3D>(&value)) layer.transform = AffineTransform::scale(s->x, s->y);
    } else if (path == "alpha" || path == "opacity") {
        if (auto a = std::get_if<double>(&value)) layer.alpha = std::clamp(*a, 0.0, 1.0);
    } else if (path == "backgroundColor") {
        if (auto c = std::get_if<Color>(&value)) layer.backgroundColor = *c;
        else if (std::holds_alternative<std::monostate>(value)) layer.backgroundColor.reset();
    }
}

}  // namespace

PresentedLayer presentedLayer(const View& v) {
    PresentedLayer layer{v.bounds(), v.center(), v.transform(), v.alpha(), v.backgroundColor()};
    if (v.runningAnimations().empty()) return layer;
    const double now = RunLoop::main().now();
    for (const auto& r : v.runningAnimations())
        if (auto value = valueAt(r, now)) apply(layer, v, propertyOf(r), *value);
    return layer;
}

double presentationAlpha(const View& v) { return shownAlpha(v); }

bool isShownNow(const View& v) {
    for (auto cur = v.weak_from_this().lock(); cur; cur = cur->superview()) {
        if (cur->isHidden() || shownAlpha(*cur) < 0.01) return false;
    }
    // A view not owned by a shared_ptr is judged on its own.
    if (!v.weak_from_this().lock()) return !v.isHidden() && shownAlpha(v) >= 0.01;
    return true;
}

}  // namespace plat
