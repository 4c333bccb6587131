#pragma once
// Stand-in for the device's location: location managers that start and stop
// updates and tell their delegate on the main run loop, the authorisation
// state, and a reverse geocoder. The other side (tests, driver) reports a
// place, a failure, or the geocoder's answer.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

struct Location {
    double latitude = 0, longitude = 0;
    double horizontalAccuracy = 5;
    double timestamp = 0;  // seconds since 1970
};

struct LocationError {
    int code = 0;  // 0 location unknown, 1 denied, 2 network, 8 no geocoding result
    std::string description;
    std::string recoverySuggestion;  // what the person may do about it; often none
};

enum class AuthorizationStatus : int {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    AuthorizedAlways = 3,
    AuthorizedWhenInUse = 4,
};

class LocationManager;

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void didUpdateLocations(LocationManager& manager, const std::vector<Location>& locations) {}
    virtual void didFailWithError(LocationManager& manager, const LocationError& error) {}
    virtual void didChangeAuthorizationStatus(LocationManager& manager, AuthorizationStatus status) {}
};

inline constexpr double kLocationAccuracyBest = -1;
inline constexpr double kLocationAccuracyBestForNavigation = -2;
inline constexpr double kDistanceFilterNone = -1;

class LocationManager : public std::enable_shared_from_this<LocationManager> {
public:
    static std::shared_ptr<LocationManager> create();
    ~LocationManager();

    // Held weakly.
    void setDelegate(const std::shared_ptr<LocationManagerDelegate>& d) { delegate_ = d; }
    std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }
    double desiredAccuracy = kLocationAccuracyBest;
    double distanceFilter = kDistanceFilterNone;

    static bool locationServicesEnabled();
    static AuthorizationStatus authorizationStatus();
    // Recorded; while not determined, the status becomes the one the other
    // side grants (always by default) and delegates hear of it on the run loop.
    void requestAlwaysAuthorization();
    void requestWhenInUseAuthorization();
    // While denied or switched off, the delegate gets a failure (code 1) on the run loop.
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return updating_; }
    std::optional<Location> location() const { return last_; }

    // --- The other side ---
    // Every updating manager's delegate gets the place on the run loop.
    static void reportLocation(double latitude, double longitude);
    static void failLocation(int code = 0, const std::string& description = "location unknown",
                             const std::string& recoverySuggestion = "");
    static void setAuthorizationStatus(AuthorizationStatus status);
    // What a request grants while the status is not determined.
    static void setGrantOnRequest(AuthorizationStatus status);
    static void setLocationServicesEnabled(bool on);
    // A device with nothing that can find it (a desktop): every start of
    // updates that is allowed fails with code 0, "location unknown", and a
    // recovery suggestion a person can read; a place reported later still
    // reaches the updating managers.
    static void setNoLocationSource(bool none);
    // "always", "whenInUse", in order, over all managers.
    static const std::vector<std::string>& authorizationRequests();
    static size_t updatingManagerCount();
    static void resetForTests();

private:
    LocationManager() = default;
    std::weak_ptr<LocationManagerDelegate> delegate_;
    bool updating_ = false;
    std::optional<Location> last_;
    void requestAuthorization(const char* kind);
};

struct Placemark {
    std::string country, locality, name, isoCountryCode;
    std::string administrativeArea, thoroughfare;
    Location location;
};

class Geocoder {
public:
    using Completion = std::function<void(const std::vector<Placemark>& placemarks, const std::optional<LocationError>& error)>;

    // Answers on the main run loop with the answer the other side set; with
    // none set, the request waits until setGeocodeAnswer or failGeocode. The
    // request goes on when the geocoder object is let go; cancelGeocode stops it.
    void reverseGeocode(double latitude, double longitude, Completion completion);
    void reverseGeocodeLocation(const Location& l, Completion completion) {
        reverseGeocode(l.latitude, l.longitude, std::move(completion));
    }
    void cancelGeocode();
    bool isGeocoding() const;

    // --- The other side ---
    // Answers the waiting requests and every later one.
    static void setGeocodeAnswer(std::vector<Placemark> placemarks);
    static void failGeocode(int code = 8, const std::string& description = "no result");
    // Coordinates asked, in order.
    static const std::vector<Location>& requests();
    static size_t pendingCount();
    static void resetForTests();

private:
    std::shared_ptr<bool> token_ = std::make_shared<bool>(true);
};

}  // namespace plat
