/*
 * Keeps the account record in the user defaults and its password in the keychain, and clears both
 * at sign-out. The presence of the record is the signed-in test, and password() and patchUser() do
 * nothing useful without it. Writes to the defaults are followed by synchronize().
 */
#include "net/SignedInState.h"

#include <dirent.h>

#include <vector>

#include "net/WebSession.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"

namespace net {

using plat::UserDefaults;
using plat::Value;

namespace {
constexpr const char* kKeychainPassword = "user.user_pw";
}

bool SignedInState::isSignedIn() { return UserDefaults::standard().has(kDefaultsUser); }

Value SignedInState::user() { return UserDefaults::standard().objectForKey(kDefaultsUser); }

std::string SignedInState::userField(std::string_view field) {
    return UserDefaults::standard().objectForKey(kDefaultsUser)[field].stringValue();
}

std::optional<std::string> SignedInState::password() {
    // A password left in the keychain without a record is not handed out.
    if (!isSignedIn()) return std::nullopt;
    return plat::Keychain::shared().get(kKeychainPassword);
}

void SignedInState::storeUser(const Value& record) {
    // An answer that is not an object leaves the stored account as it was.
    if (!record.isObject()) return;
    Value rest = record;
    // Read from record, not from rest, so the removal below does not touch it. A record without a
    // usable password clears the old one, which could belong to another account.
    const Value& pw = record[kUserPasswordField];
    if (pw.isString() || pw.isNumber()) plat::Keychain::shared().set(kKeychainPassword, pw.stringValue());
    else plat::Keychain::shared().remove(kKeychainPassword);
    rest.remove(kUserPasswordField);
    UserDefaults::standard().setObject(kDefaultsUser, rest);
    UserDefaults::standard().synchronize();
}

void SignedInState::storeServices(const Value& services) {
    UserDefaults::standard().setObject(kDefaultsServices, services);
    UserDefaults::standard().synchronize();
}

void SignedInState::storeLastPhone(const std::string& phone) {
    UserDefaults::standard().setObject(kDefaultsLastPhone, phone);
    UserDefaults::standard().synchronize();
}

void SignedInState::patchUser(std::string_view field, Value value) {
    if (!isSignedIn()) return;
    // The password must not reach the defaults, so it goes to the keychain and the record is left
    // alone.
    if (field == kUserPasswordField) {
        plat::Keychain::shared().set(kKeychainPassword, value.stringValue());
        return;
    }
    Value copy = user();
    copy.set(field, std::move(value));
    UserDefaults::standard().setObject(kDefaultsUser, copy);
    UserDefaults::standard().synchronize();
}

void SignedInState::signOut() {
    UserDefaults::standard().removeObject(kDefaultsUser);
    // The server's session belongs to the account leaving; the next one must not inherit it.
    UserDefaults::standard().removeObject(kDefaultsSetCookie);
    UserDefaults::standard().synchronize();
    plat::Keychain::shared().remove(kKeychainPassword);
    removeAccountFiles();
    // Comes last, so that the web views are told once the cookie is already gone.
    pagesSessionChanged();
}

std::string SignedInState::accountFilePath(std::string_view name) {
    return plat::AppDirs::privateDirectory() + "/" + kAccountFilePrefix + std::string(name);
}

void SignedInState::removeAccountFiles() {
    const std::string dir = plat::AppDirs::privateDirectory();
    // Names are gathered first and deleted after closedir, because readdir need not give steady
    // results while the directory changes.
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string_view(e->d_name).rfind(kAccountFilePrefix, 0) == 0) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    for (const auto& n : names) plat::removeFile(dir + "/" + n);
}

void SignedInState::setIsLogon(bool on) {
    UserDefaults::standard().setObject(kDefaultsIsLogon, on ? "1" : "0");
    UserDefaults::standard().synchronize();
}

}  // namespace net
