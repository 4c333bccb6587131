/*
 * Keeps one shared record of location state and one of geocoding state, and turns what the other
 * side sets or reports into delegate and completion calls. The static calls change the shared
 * state directly, while the resulting callbacks are posted to the main run loop. A posted callback
 * checks again when it runs: the state must not have been reset, and its manager must still exist
 * or its request must not have been cancelled. Managers are listed weakly, so their owners alone
 * decide how long they live.
 */
#include "platform/media/Location.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"

namespace plat {

namespace {

// What a person is told when nothing can find the device.
constexpr const char* kNoFixSuggestion = "暂时无法获取你的位置，请稍后再试。";

struct LocationState {
    std::vector<std::weak_ptr<LocationManager>> managers;
    AuthorizationStatus status = AuthorizationStatus::NotDetermined;
    AuthorizationStatus grant = AuthorizationStatus::AuthorizedAlways;
    bool enabled = true;
    bool noSource = false;
    std::vector<std::string> authRequests;
    // Only the lifetime matters, the value is never read. Posted callbacks hold it weakly, so
    // replacing the whole state frees it and turns those callbacks into no-ops.
    std::shared_ptr<bool> generation = std::make_shared<bool>(true);
};

LocationState& loc() {
    static LocationState* s = new LocationState;  // never destroyed: see Application::shutdown
    return *s;
}

bool authorized() {
    auto s = loc().status;
    return loc().enabled && (s == AuthorizationStatus::AuthorizedAlways || s == AuthorizationStatus::AuthorizedWhenInUse);
}

// Drops entries whose manager is gone, then returns strong references. Callers loop over this
// copy, so the managers stay alive for the loop.
std::vector<std::shared_ptr<LocationManager>> liveManagers() {
    std::vector<std::shared_ptr<LocationManager>> out;
    auto& ms = loc().managers;
    std::erase_if(ms, [](const std::weak_ptr<LocationManager>& w) { return w.expired(); });
    for (auto& w : ms)
        if (auto m = w.lock()) out.push_back(m);
    return out;
}

// Runs on the run loop unless the state was reset or the manager is gone.
void postToManager(const std::shared_ptr<LocationManager>& m, std::function<void(LocationManager&)> fn) {
    std::weak_ptr<LocationManager> weak = m;
    std::weak_ptr<bool> gen = loc().generation;
    RunLoop::main().post([weak, gen, fn = std::move(fn)] {
        if (gen.expired()) return;
        // The strong reference keeps the manager alive while the callback runs, even if the
        // delegate lets go of it there.
        if (auto m = weak.lock()) fn(*m);
    });
}

struct GeocodeRequest {
    std::shared_ptr<bool> live;  // false once cancelled; the geocoder object may be gone
    Location location;
    Geocoder::Completion completion;
};

// The setters clear one of answer and error when they set the other, so at most one is present.
// With neither, requests wait in pending.
struct GeocodeState {
    std::optional<std::vector<Placemark>> answer;
    std::optional<LocationError> error;
    std::vector<Location> requests;
    std::vector<GeocodeRequest> pending;
    std::shared_ptr<bool> generation = std::make_shared<bool>(true);
};

GeocodeState& geo() {
    static GeocodeState* s = new GeocodeState;  // never destroyed: see Application::shutdown
    return *s;
}

// The result is copied now, so an answer set later does not change one already posted.
void answerGeocode(GeocodeRequest req) {
    std::vector<Placemark> places;
    std::optional<LocationError> error = geo().error;
    if (!error && geo().answer) {
        places = *geo().answer;
        // Each placemark takes the coordinate that was asked, replacing whatever location the
        // stored answer carried.
        for (auto& p : places) p.location = req.location;
    }
    std::weak_ptr<bool> gen = geo().generation;
    RunLoop::main().post([req = std::move(req), gen, places, error] {
        // The flag is read on delivery, so a cancel made after posting still suppresses the
        // completion.
        if (gen.expired() || !*req.live) return;
        if (req.completion) req.completion(places, error);
    });
}

}  // namespace

// ---------------------------------------------------------------- manager

std::shared_ptr<LocationManager> LocationManager::create() {
    // The constructor is private, so make_shared cannot reach it. The shared_ptr is needed for
    // shared_from_this in startUpdatingLocation.
    auto m = std::shared_ptr<LocationManager>(new LocationManager());
    loc().managers.push_back(m);
    return m;
}

LocationManager::~LocationManager() = default;

bool LocationManager::locationServicesEnabled() { return loc().enabled; }

AuthorizationStatus LocationManager::authorizationStatus() { return loc().status; }

// The request is recorded even when the status is already decided and nothing else happens. With a
// grant of AuthorizedAlways, "whenInUse" yields AuthorizedWhenInUse and "always" yields
// AuthorizedAlways; other grants pass through unchanged.
void LocationManager::requestAuthorization(const char* kind) {
    loc().authRequests.push_back(kind);
    if (loc().status != AuthorizationStatus::NotDetermined) return;
    AuthorizationStatus granted = loc().grant;
    if (granted == AuthorizationStatus::AuthorizedAlways && std::string(kind) == "whenInUse")
        granted = AuthorizationStatus::AuthorizedWhenInUse;
    setAuthorizationStatus(granted);
}

void LocationManager::requestAlwaysAuthorization() { requestAuthorization("always"); }
void LocationManager::requestWhenInUseAuthorization() { requestAuthorization("whenInUse"); }

void LocationManager::startUpdatingLocation() {
    // Set even when the start is refused, so the manager still counts as updating and receives
    // places once authorisation allows them.
    updating_ = true;
    // Not yet decided: updates wait for the answer. Refused or off: a failure.
    if (!loc().enabled || loc().status == AuthorizationStatus::Denied ||
        loc().status == AuthorizationStatus::Restricted) {
        postToManager(shared_from_this(), [](LocationManager& m) {
            if (auto d = m.delegate()) d->didFailWithError(m, LocationError{1, "location denied", ""});
        });
    } else if (loc().noSource) {
        // Nothing here can find the device: the failure a phone gives when it
        // cannot get a fix. The manager goes on updating, so a place the
        // other side reports later still arrives.
        postToManager(shared_from_this(), [](LocationManager& m) {
            if (!m.updating_) return;
            if (auto d = m.delegate())
                d->didFailWithError(m, LocationError{0, "location unknown", kNoFixSuggestion});
        });
    }
}

void LocationManager::setNoLocationSource(bool none) { loc().noSource = none; }

void LocationManager::stopUpdatingLocation() { updating_ = false; }

// A place reported without authorisation is dropped, not kept for later. Otherwise every updating
// manager gets the same place with the same timestamp.
void LocationManager::reportLocation(double latitude, double longitude) {
    Location l;
    l.latitude = latitude;
    l.longitude = longitude;
    l.timestamp = RunLoop::main().clock().wallNow();
    if (!authorized()) return;
    for (auto& m : liveManagers()) {
        if (!m->updating_) continue;
        postToManager(m, [l](LocationManager& m) {
            if (!m.updating_) return;  // stopped before the update came
            // Stored before the delegate is told, so location() already returns the new place
            // inside the callback, and is updated even without a delegate.
            m.last_ = l;
            if (auto d = m.delegate()) d->didUpdateLocations(m, {l});
        });
    }
}

// Unlike a place, a failure goes out whatever the authorisation status is.
void LocationManager::failLocation(int code, const std::string& description, const std::string& recoverySuggestion) {
    LocationError e{code, description, recoverySuggestion};
    for (auto& m : liveManagers()) {
        if (!m->updating_) continue;
        postToManager(m, [e](LocationManager& m) {
            if (auto d = m.delegate()) d->didFailWithError(m, e);
        });
    }
}

// Setting the same status again tells nobody. Otherwise all live managers hear of it, updating or
// not, and each callback carries the status of its own change even if another follows before it
// runs.
void LocationManager::setAuthorizationStatus(AuthorizationStatus status) {
    if (loc().status == status) return;
    loc().status = status;
    for (auto& m : liveManagers())
        postToManager(m, [status](LocationManager& m) {
            if (auto d = m.delegate()) d->didChangeAuthorizationStatus(m, status);
        });
}

void LocationManager::setGrantOnRequest(AuthorizationStatus status) { loc().grant = status; }

void LocationManager::setLocationServicesEnabled(bool on) { loc().enabled = on; }

const std::vector<std::string>& LocationManager::authorizationRequests() { return loc().authRequests; }

size_t LocationManager::updatingManagerCount() {
    auto ms = liveManagers();
    return static_cast<size_t>(std::count_if(ms.begin(), ms.end(), [](const auto& m) { return m->updating_; }));
}

// Replacing the state also empties the manager list, so managers still held elsewhere get no later
// reports.
void LocationManager::resetForTests() { loc() = LocationState(); }

// ---------------------------------------------------------------- geocoder

void Geocoder::reverseGeocode(double latitude, double longitude, Completion completion) {
    Location l;
    l.latitude = latitude;
    l.longitude = longitude;
    geo().requests.push_back(l);
    // The request shares the geocoder's token, which lets it outlive the geocoder and still be
    // cancelled.
    GeocodeRequest req{token_, l, std::move(completion)};
    if (geo().answer || geo().error) answerGeocode(std::move(req));
    else geo().pending.push_back(std::move(req));
}

void Geocoder::cancelGeocode() {
    // Answers already on their way find their request cancelled.
    *token_ = false;
    // Tokens are compared by pointer, so only this geocoder's waiting requests go. This must come
    // before the token is replaced.
    std::erase_if(geo().pending, [&](const GeocodeRequest& r) { return r.live == token_; });
    // Later requests need a fresh token; with the old one they would count as cancelled from the
    // start.
    token_ = std::make_shared<bool>(true);
}

// Counts waiting requests only; one whose answer is already posted no longer counts.
bool Geocoder::isGeocoding() const {
    return std::any_of(geo().pending.begin(), geo().pending.end(),
                       [&](const GeocodeRequest& r) { return r.live == token_; });
}

void Geocoder::setGeocodeAnswer(std::vector<Placemark> placemarks) {
    geo().answer = std::move(placemarks);
    geo().error.reset();
    // The answer is set before this loop because answerGeocode reads it from the shared state. The
    // list is taken out first, so each request is answered once.
    auto pending = std::move(geo().pending);
    geo().pending.clear();
    for (auto& r : pending) answerGeocode(std::move(r));
}

void Geocoder::failGeocode(int code, const std::string& description) {
    geo().error = LocationError{code, description, ""};
    geo().answer.reset();
    auto pending = std::move(geo().pending);
    geo().pending.clear();
    for (auto& r : pending) answerGeocode(std::move(r));
}

const std::vector<Location>& Geocoder::requests() { return geo().requests; }

size_t Geocoder::pendingCount() {
    return geo().pending.size();
}

void Geocoder::resetForTests() { geo() = GeocodeState(); }

}  // namespace plat
