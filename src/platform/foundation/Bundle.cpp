/*
 * Settings and texts come from a resources folder and are served through one shared object. A
 * reload builds info_ in layers, config.json first and environment variables over it, and drops
 * the string table, which the next localizedString reads again. Both reload and set raise
 * generation_, so a caller can tell when a value it kept is out of date.
 */
#include "platform/foundation/Bundle.h"

#include <cstdlib>

#include "platform/foundation/AppDirs.h"

#ifndef GUIDEAPP_RESOURCES_DIR
#define GUIDEAPP_RESOURCES_DIR "resources"
#endif

namespace plat {

Bundle& Bundle::main() {
    static Bundle* b = new Bundle;  // never destroyed: see Application::shutdown
    return *b;
}

Bundle::Bundle() { reload(); }

std::string Bundle::resourcePath() {
    if (const char* r = std::getenv("GUIDEAPP_RESOURCES"); r && *r) return r;
    return GUIDEAPP_RESOURCES_DIR;
}

std::string Bundle::pathForResource(std::string_view name, std::string_view ext) const {
    std::string p = resourcePath() + "/" + std::string(name);
    if (!ext.empty()) p += "." + std::string(ext);
    return fileExists(p) ? p : std::string();
}

void Bundle::reload() {
    ++generation_;
    strings_.reset();
    info_ = Value::object();
    std::string text;
    // A missing file, bad JSON or a root that is not an object leaves info_ an empty object.
    if (readFile(resourcePath() + "/config.json", text)) {
        if (auto v = Value::parse(text); v && v->isObject()) info_ = *v;
    }
    if (const char* b = std::getenv("GUIDEAPP_BASE_URL"); b && *b) info_.set("baseUrl", Value(b));
    if (const char* w = std::getenv("GUIDEAPP_WECHAT_API_BASE_URL"); w && *w) info_.set("wechatApiBaseUrl", Value(w));
}

const Value& Bundle::infoValue(std::string_view key) const { return info_[key]; }

double Bundle::number(std::string_view key, double fallback) const {
    const Value& v = info_[key];
    return v.isNumber() || v.isString() ? v.doubleValue() : fallback;
}

void Bundle::set(std::string_view key, Value v) {
    ++generation_;
    info_.set(key, std::move(v));
}

std::string Bundle::localizedString(std::string_view key) const {
    if (!strings_) {
        // Filled before the read, so a missing table counts as empty and is not tried again until
        // reload.
        strings_ = Value::object();
        std::string text;
        if (readFile(resourcePath() + "/Localizable.json", text))
            if (auto v = Value::parse(text); v && v->isObject()) strings_ = *v;
    }
    const Value& text = (*strings_)[key];
    return text.isString() ? text.stringValue() : std::string(key);
}

}  // namespace plat
