/*
 * Draws a simple map from its fields: a street grid, a pin for each annotation and a dot for the
 * user's place. Changes to the region, annotations, layout or user's place end in redraw, which
 * discards all subviews and shape layers and builds them again. Showing the user's location gives
 * the map its own location manager, whose delegate stores each place, redraws, and then tells the
 * map's delegate.
 */
#include "platform/media/MapView.h"

#include <algorithm>
#include <cmath>

namespace plat {

MapView::MapView(Rect frame) : View(frame) {
    setBackgroundColor(Color::rgb(229, 227, 223));
    // Annotations outside the region still get pins, placed beyond the bounds; clipping hides
    // them.
    setClipsToBounds(true);
}

// The map's own location manager's delegate: hands places and failures on.
class MapView::Follower : public LocationManagerDelegate {
public:
    explicit Follower(MapView& m) : map(m) {}
    void didUpdateLocations(LocationManager&, const std::vector<Location>& locations) override {
        if (locations.empty()) return;
        // Holds the map until the callback ends, in case its delegate lets go of it.
        auto keep = map.shared_from_this();
        map.userLocation_ = locations.back();
        map.redraw();
        if (auto d = map.delegate()) d->mapViewDidUpdateUserLocation(map, locations.back());
    }
    void didFailWithError(LocationManager&, const LocationError& error) override {
        auto keep = map.shared_from_this();
        if (auto d = map.delegate()) d->mapViewDidFailToLocateUserWithError(map, error);
    }
    void didChangeAuthorizationStatus(LocationManager&, AuthorizationStatus status) override {
        // Refused while following: the map cannot locate the user.
        if (status != AuthorizationStatus::Denied && status != AuthorizationStatus::Restricted) return;
        didFailWithError(*map.userLocationManager_, LocationError{1, "location denied", ""});
    }
    MapView& map;
};

void MapView::setShowsUserLocation(bool shows) {
    if (shows == showsUserLocation_) return;
    showsUserLocation_ = shows;
    if (shows) {
        follower_ = std::make_shared<Follower>(*this);
        userLocationManager_ = LocationManager::create();
        // The manager holds its delegate weakly, so follower_ is what keeps it alive.
        userLocationManager_->setDelegate(follower_);
        userLocationManager_->startUpdatingLocation();
    } else {
        if (userLocationManager_) userLocationManager_->stopUpdatingLocation();
        userLocationManager_.reset();
        follower_.reset();
        // Forgotten so that showing the location again draws no dot until a new place arrives.
        userLocation_.reset();
        redraw();
    }
}

void MapView::setRegion(const CoordinateRegion& r, bool) {
    region_ = r;
    redraw();
}

void MapView::addAnnotation(const PointAnnotationPtr& a) {
    if (!a) return;
    annotations_.push_back(a);
    redraw();
}

void MapView::removeAnnotation(const PointAnnotationPtr& a) {
    // Compares pointers and removes every entry for this annotation, including repeats from adding
    // it twice.
    std::erase(annotations_, a);
    redraw();
}

// Scales linearly, with the region's centre at the view's centre. At width 300, centre longitude
// 10 and delta 2, longitude 10.5 gives x = 150 + 0.25 * 300 = 225. Latitude is subtracted because
// y grows downwards. A delta of zero or less counts as 1, which avoids dividing by zero.
Point MapView::pointForCoordinate(const Coordinate& c) const {
    double w = bounds().width(), h = bounds().height();
    double lat = region_.latitudeDelta > 0 ? region_.latitudeDelta : 1;
    double lng = region_.longitudeDelta > 0 ? region_.longitudeDelta : 1;
    return {w / 2 + (c.longitude - region_.center.longitude) / lng * w,
            h / 2 - (c.latitude - region_.center.latitude) / lat * h};
}

void MapView::layoutSubviews() { redraw(); }

void MapView::redraw() {
    // Loops over a copy, since removing a view changes the list of subviews.
    for (auto& v : std::vector<ViewPtr>(subviews())) v->removeFromSuperview();
    removeAllShapeLayers();
    double w = bounds().width(), h = bounds().height();
    // Streets: a grid in the map's colours.
    for (int i = 1; i < 6; ++i) {
        ShapeLayer row;
        // Each row drops 12 points across the width: at height 600 the first runs from y = 100 to
        // 112.
        row.path = {{0, h * i / 6}, {w, h * i / 6 + 12}};
        row.strokeColor = Color::white();
        row.lineWidth = i % 2 ? 6 : 3;
        addShapeLayer(row);
        ShapeLayer col;
        col.path = {{w * i / 6, 0}, {w * i / 6 - 10, h}};
        col.strokeColor = Color::white();
        col.lineWidth = i % 3 ? 3 : 7;
        addShapeLayer(col);
    }
    for (const auto& a : annotations_) {
        Point p = pointForCoordinate(a->coordinate);
        // The head spans p.y - 28 to p.y - 10 and the stem p.y - 12 to p.y, so they overlap by 2
        // points and the stem's foot marks the coordinate.
        auto pin = std::make_shared<View>(Rect{p.x - 9, p.y - 28, 18, 18});
        pin->setBackgroundColor(Color::rgb(220, 50, 50));
        pin->setCornerRadius(9);
        pin->setBorderWidth(2);
        pin->setBorderColor(Color::white());
        pin->accessibilityIdentifier = "pin";
        addSubview(pin);
        auto stem = std::make_shared<View>(Rect{p.x - 1, p.y - 12, 2, 12});
        stem->setBackgroundColor(Color::rgb(120, 30, 30));
        addSubview(stem);
    }
    // Added last, so the dot lies above any pins.
    if (showsUserLocation_ && userLocation_) {
        // The user's place: a blue dot ringed in white.
        Point p = pointForCoordinate({userLocation_->latitude, userLocation_->longitude});
        auto dot = std::make_shared<View>(Rect{p.x - 8, p.y - 8, 16, 16});
        dot->setBackgroundColor(Color::rgb(0, 122, 255));
        dot->setCornerRadius(8);
        dot->setBorderWidth(3);
        dot->setBorderColor(Color::white());
        dot->accessibilityIdentifier = "userLocation";
        addSubview(dot);
    }
}

}  // namespace plat
