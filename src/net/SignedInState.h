#pragma once
// The signed-in state. The account record lives in the user defaults under
// "user", except its password, which is kept in the keychain and put back
// only for the code that replays it (the silent re-login, the messaging log-in).

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace net {

inline constexpr const char* kDefaultsUser = "user";
inline constexpr const char* kDefaultsServices = "services";
inline constexpr const char* kDefaultsLastPhone = "user_id";
inline constexpr const char* kDefaultsIsLogon = "isLogon";
inline constexpr const char* kDefaultsDeviceId = "DateUUidStr";
inline constexpr const char* kDefaultsSetCookie = "Set-Cookie";
inline constexpr const char* kDefaultsAreaCode = "AreaCode";
inline constexpr const char* kDefaultsWelcome = "Welcome";

// The one field of the account record that works as a password.
inline constexpr const char* kUserPasswordField = "user_pw";
// Owner-only files that belong to the signed-in account start with this and
// go when it signs out.
inline constexpr const char* kAccountFilePrefix = "account-";

class SignedInState {
public:
    // Signed in means the user defaults hold "user"; nothing else is tested.
    static bool isSignedIn();
    // The stored record, without its password; null when signed out.
    static plat::Value user();
    static std::string userField(std::string_view field);
    // The stored password, for the code that replays it.
    static std::optional<std::string> password();

    // Stores the log-in answer's record whole (replacing what was there): the
    // password goes to the keychain, the rest under "user". Synchronises.
    static void storeUser(const plat::Value& record);
    // Stores the log-in answer's "services" whole. Synchronises.
    static void storeServices(const plat::Value& services);
    // The phone of the last log-in on the log-in screen. Synchronises.
    static void storeLastPhone(const std::string& phone);
    // One field of the stored record, every other left as it is; does nothing
    // when signed out. Synchronises.
    static void patchUser(std::string_view field, plat::Value value);
    // Removes "user", its password and the server's session cookie; the
    // other keys stay. Synchronises.
    static void signOut();
    // A file of the private folder that goes with the account at sign-out;
    // the name must be a plain file name.
    static std::string accountFilePath(std::string_view name);
    static void setIsLogon(bool on);

private:
    static void removeAccountFiles();
};

}  // namespace net
