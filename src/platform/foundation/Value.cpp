#include "platform/foundation/Value.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace plat {

namespace {
const Value::Array& emptyArray() {
    static const Value::Array a;
    return a;
}
const Value::Object& emptyObject() {
    static const Value::Object o;
    return o;
}

// Leading blanks, optional sign, digits: what the platform's intValue reads.
int64_t leadingInt(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    int64_t v = 0;
    bool any = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        any = true;
        int d = s[i++] - '0';
        if (v > (std::numeric_limits<int64_t>::max() - d) / 10) {
            return neg ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        }
        v = v * 10 + d;
    }
    if (!any) return 0;
    return neg ? -v : v;
}

double leadingDouble(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    bool digits = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, digits = true;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, digits = true;
    }
    if (!digits) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
            i = j;
        }
    }
    return std::strtod(s.substr(start, i - start).c_str(), nullptr);
}

std::string numberText(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", d);
        return buf;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

Value fromJ(const nlohmann::ordered_json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::null: return Value();
        case nlohmann::json::value_t::boolean: return Value(j.get<bool>());
        case nlohmann::json::value_t::number_integer: return Value(static_cast<long long>(j.get<int64_t>()));
        case nlohmann::json::value_t::number_unsigned: {
            auto u = j.get<uint64_t>();
            if (u > uint64_t(std::numeric_limits<int64_t>::max())) return Value(double(u));
            return Value(static_cast<long long>(u));
        }
        case nlohmann::json::value_t::number_float: return Value(j.get<double>());
        case nlohmann::json::value_t::string: return Value(j.get<std::string>());
        case nlohmann::json::value_t::array: {
            Value::Array a;
            a.reserve(j.size());
            for (const auto& e : j) a.push_back(fromJ(e));
            return Value(std::move(a));
        }
        case nlohmann::json::value_t::object: {
            Value::Object o;
            o.reserve(j.size());
            for (auto it = j.begin(); it != j.end(); ++it) o.emplace_back(it.key(), fromJ(it.value()));
            return Value(std::move(o));
        }
        default: return Value();
    }
}

void writeJson(const Value& v, std::string& out, bool pretty, int depth);

void writeString(const std::string& s, std::string& out) {
    out += nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void indent(std::string& out, bool pretty, int depth) {
    if (!pretty) return;
    out += '\n';
    out.append(size_t(depth) * 2, ' ');
}

void writeJson(const Value& v, std::string& out, bool pretty, int depth) {
    switch (v.type()) {
        case Value::Type::Null: out += "null"; break;
        case Value::Type::Bool: out += v.boolValue() ? "true" : "false"; break;
        case Value::Type::Int: out += std::to_string(v.intValue()); break;
        case Value::Type::Double: {
            double d = v.doubleValue();
            if (!std::isfinite(d)) out += "null";
            else out += nlohmann::json(d).dump();
            break;
        }
        case Value::Type::String: writeString(v.stringValue(), out); break;
        case Value::Type::Array: {
            out += '[';
            bool first = true;
            for (const auto& e : v.items()) {
                if (!first) out += ',';
                first = false;
                indent(out, pretty, depth + 1);
                writeJson(e, out, pretty, depth + 1);
            }
            if (!first) indent(out, pretty, depth);
            out += ']';
            break;
        }
        case Value::Type::Object: {
            out += '{';
            bool first = true;
            for (const auto& [k, e] : v.members()) {
                if (!first) out += ',';
                first = false;
                indent(out, pretty, depth + 1);
                writeString(k, out);
                out += pretty ? ": " : ":";
                writeJson(e, out, pretty, depth + 1);
            }
            if (!first) indent(out, pretty, depth);
            out += '}';
            break;
        }
    }
}
}  // namespace

Value::Value(Array a) : type_(Type::Array), a_(std::make_shared<Array>(std::move(a))) {}
Value::Value(Object o) : type_(Type::Object), o_(std::make_shared<Object>(std::move(o))) {}

Value Value::object(std::initializer_list<Member> members) {
    Value v{Object{}};
    for (const auto& m : members) v.set(m.first, m.second);
    return v;
}

Value Value::array(std::initializer_list<Value> items) { return Value(Array(items)); }

const Value& Value::null() {
    static const Value n;
    return n;
}

const Value& Value::operator[](std::string_view key) const {
    if (type_ != Type::Object || !o_) return null();
    // last one wins, as a dictionary built from duplicated keys would
    for (auto it = o_->rbegin(); it != o_->rend(); ++it)
        if (it->first == key) return it->second;
    return null();
}

const Value& Value::operator[](size_t index) const {
    if (type_ != Type::Array || !a_ || index >= a_->size()) return null();
    return (*a_)[index];
}

bool Value::has(std::string_view key) const {
    if (type_ != Type::Object || !o_) return false;
    for (const auto& m : *o_)
        if (m.first == key) return true;
    return false;
}

size_t Value::count() const {
    if (type_ == Type::Array && a_) return a_->size();
    if (type_ == Type::Object && o_) return o_->size();
    return 0;
}

int64_t Value::intValue() const {
    switch (type_) {
        case Type::Bool:
        case Type::Int: return i_;
        case Type::Double:
            if (!std::isfinite(d_)) return 0;
            if (d_ >= 9.2e18) return std::numeric_limits<int64_t>::max();
            if (d_ <= -9.2e18) return std::numeric_limits<int64_t>::min();
            return static_cast<int64_t>(d_);
        case Type::String: return leadingInt(s_);
        default: return 0;
    }
}

double Value::doubleValue() const {
    switch (type_) {
        case Type::Bool:
        case Type::Int: return double(i_);
        case Type::Double: return d_;
        case Type::String: return leadingDouble(s_);
        default: return 0;
    }
}

bool Value::boolValue() const {
    switch (type_) {
        case Type::Bool:
        case Type::Int: return i_ != 0;
        case Type::Double: return d_ != 0;
        case Type::String: {
            // The platform's boolValue: "Y", "y", "T", "t" or a non-zero number.
            size_t i = 0;
            while (i < s_.size() && s_[i] == ' ') ++i;
            if (i < s_.size() && (s_[i] == 'Y' || s_[i] == 'y' || s_[i] == 'T' || s_[i] == 't')) return true;
            return leadingInt(s_) != 0;
        }
        default: return false;
    }
}

std::string Value::stringValue() const {
    switch (type_) {
        case Type::String: return s_;
        case Type::Int: return std::to_string(i_);
        case Type::Double: return numberText(d_);
        case Type::Bool: return i_ ? "1" : "0";
        default: return {};
    }
}

std::string Value::description() const {
    switch (type_) {
        case Type::Null: return "(null)";
        case Type::Array:
        case Type::Object: return toJson();
        default: return stringValue();
    }
}

std::string Value::str(std::string_view fallback) const {
    if (type_ == Type::String && !s_.empty()) return s_;
    if (type_ == Type::Int || type_ == Type::Double) return stringValue();
    return std::string(fallback);
}

const Value::Array& Value::items() const {
    if (type_ == Type::Array && a_) return *a_;
    return emptyArray();
}

const Value::Object& Value::members() const {
    if (type_ == Type::Object && o_) return *o_;
    return emptyObject();
}

std::vector<std::string> Value::keys() const {
    std::vector<std::string> out;
    for (const auto& m : members()) out.push_back(m.first);
    return out;
}

void Value::detach() {
    if (a_ && a_.use_count() > 1) a_ = std::make_shared<Array>(*a_);
    if (o_ && o_.use_count() > 1) o_ = std::make_shared<Object>(*o_);
}

Value& Value::set(std::string_view key, Value v) {
    if (type_ != Type::Object) {
        *this = Value(Object{});
    }
    detach();
    for (auto& m : *o_)
        if (m.first == key) {
            m.second = std::move(v);
            return *this;
        }
    o_->emplace_back(std::string(key), std::move(v));
    return *this;
}

Value& Value::push(Value v) {
    if (type_ != Type::Array) *this = Value(Array{});
    detach();
    a_->push_back(std::move(v));
    return *this;
}

bool Value::remove(std::string_view key) {
    if (type_ != Type::Object || !o_) return false;
    detach();
    bool removed = false;
    for (auto it = o_->begin(); it != o_->end();) {
        if (it->first == key) {
            it = o_->erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed;
}

void Value::removeAt(size_t index) {
    if (type_ != Type::Array || !a_ || index >= a_->size()) return;
    detach();
    a_->erase(a_->begin() + long(index));
}

Value& Value::at(std::string_view key) {
    if (type_ != Type::Object) *this = Value(Object{});
    detach();
    for (auto& m : *o_)
        if (m.first == key) return m.second;
    o_->emplace_back(std::string(key), Value());
    return o_->back().second;
}

Value& Value::at(size_t index) {
    static Value scratch;
    if (type_ != Type::Array || !a_ || index >= a_->size()) {
        scratch = Value();
        return scratch;
    }
    detach();
    return (*a_)[index];
}

Value::Array& Value::mutableItems() {
    if (type_ != Type::Array) *this = Value(Array{});
    detach();
    return *a_;
}

Value::Object& Value::mutableMembers() {
    if (type_ != Type::Object) *this = Value(Object{});
    detach();
    return *o_;
}

bool Value::operator==(const Value& o) const {
    if (isNumber() && o.isNumber()) {
        if (type_ == Type::Int && o.type_ == Type::Int) return i_ == o.i_;
        return doubleValue() == o.doubleValue();
    }
    if (type_ != o.type_) return false;
    switch (type_) {
        case Type::Null: return true;
        case Type::Bool: return i_ == o.i_;
        case Type::String: return s_ == o.s_;
        case Type::Array: return items() == o.items();
        case Type::Object: {
            if (count() != o.count()) return false;
            for (const auto& [k, v] : members())
                if (!o.has(k) || o[k] != v) return false;
            return true;
        }
        default: return false;
    }
}

std::optional<Value> Value::parse(std::string_view text) {
    auto j = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return fromJ(j);
}

std::string Value::toJson(bool pretty) const {
    std::string out;
    writeJson(*this, out, pretty, 0);
    return out;
}

}  // namespace plat
