#include "platform/foundation/Value.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>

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

// Builds a Value straight from the parser's events, refusing to nest deeper
// than kMaxDepth. The parser itself keeps its state on the heap, so only the
// depth limit stands between a hostile text and the stack.
class Builder {
public:
    using json = nlohmann::json;

    Builder() { levels_.reserve(8); }

    bool null() { return add(Value()); }
    bool boolean(bool b) { return add(Value(b)); }
    bool number_integer(json::number_integer_t v) { return add(Value(static_cast<long long>(v))); }
    bool number_unsigned(json::number_unsigned_t u) {
        if (u > uint64_t(std::numeric_limits<int64_t>::max())) return add(Value(double(u)));
        return add(Value(static_cast<long long>(u)));
    }
    bool number_float(json::number_float_t d, const json::string_t&) { return add(Value(d)); }
    bool string(json::string_t& s) { return add(Value(std::move(s))); }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(false); }
    bool key(json::string_t& k) {
        levels_.back().key = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(true); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
    void valueAt(const char*) {}
    void valueEnds(const char*) {}
    static constexpr bool kTakesNamesInPlace = false;
    bool wantsText() const { return true; }
    bool wantsKey() const { return true; }

    Value result;

private:
    // An open container gathers its elements in a plain vector, made into a
    // Value once it closes: no shared copy to check at every element.
    struct Level {
        bool isArray = false;
        Value::Array items;
        Value::Object members;
        std::string key;
        // Where each key sits, once an object is big enough for a scan to hurt.
        std::unique_ptr<std::unordered_map<std::string, size_t>> index;
    };
    static constexpr size_t kIndexFrom = 16;
    static constexpr size_t kFirstRoom = 4;

    bool open(bool isArray) {
        if (levels_.size() >= Value::kMaxDepth) return false;
        levels_.emplace_back();
        levels_.back().isArray = isArray;
        return true;
    }
    bool close() {
        Level& top = levels_.back();
        Value v = top.isArray ? Value(std::move(top.items)) : Value(std::move(top.members));
        levels_.pop_back();
        return add(std::move(v));
    }
    bool add(Value v) {
        if (levels_.empty()) {
            result = std::move(v);
            return true;
        }
        Level& top = levels_.back();
        // Room for a few from the first, so a short list grows by no copies.
        if (top.isArray) {
            auto& items = top.items;
            if (items.empty()) items.reserve(kFirstRoom);
            items.push_back(std::move(v));
            return true;
        }
        // A repeated key keeps its first place and takes the last value.
        auto& members = top.members;
        if (members.empty()) members.reserve(kFirstRoom);
        if (members.size() >= kIndexFrom && !top.index) {
            top.index = std::make_unique<std::unordered_map<std::string, size_t>>();
            for (size_t i = 0; i < members.size(); ++i) top.index->emplace(members[i].first, i);
        }
        if (top.index) {
            auto [it, fresh] = top.index->emplace(top.key, members.size());
            if (!fresh) {
                members[it->second].second = std::move(v);
                return true;
            }
        } else {
            for (auto& m : members)
                if (m.first == top.key) {
                    m.second = std::move(v);
                    return true;
                }
        }
        members.emplace_back(std::move(top.key), std::move(v));
        return true;
    }

    std::vector<Level> levels_;
};

void writeString(const std::string& s, std::string& out) {
    out += nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void indent(std::string& out, bool pretty, size_t depth) {
    if (!pretty) return;
    out += '\n';
    out.append(depth * 2, ' ');
}

// Without recursion, so a deep value cannot exhaust the stack.
void writeJson(const Value& root, std::string& out, bool pretty) {
    struct Frame {
        const Value* v;
        size_t next;
    };
    std::vector<Frame> stack;
    auto write = [&](const Value& v) {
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
            case Value::Type::Array:
            case Value::Type::Object:
                if (stack.size() >= Value::kMaxDepth) {
                    out += "null";
                } else {
                    out += v.isArray() ? '[' : '{';
                    stack.push_back({&v, 0});
                }
                break;
        }
    };
    write(root);
    while (!stack.empty()) {
        const Value& v = *stack.back().v;
        size_t i = stack.back().next++;
        if (i == v.count()) {
            if (i > 0) indent(out, pretty, stack.size() - 1);
            out += v.isArray() ? ']' : '}';
            stack.pop_back();
            continue;
        }
        if (i > 0) out += ',';
        indent(out, pretty, stack.size());
        if (v.isArray()) {
            write(v.items()[i]);
        } else {
            const auto& m = v.members()[i];
            writeString(m.first, out);
            out += pretty ? ": " : ":";
            write(m.second);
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

bool Value::operator==(const Value& other) const {
    // Pairs still to compare, instead of recursion.
    std::vector<std::pair<const Value*, const Value*>> work{{this, &other}};
    while (!work.empty()) {
        auto [a, b] = work.back();
        work.pop_back();
        if (a->isNumber() && b->isNumber()) {
            bool same = a->type_ == Type::Int && b->type_ == Type::Int ? a->i_ == b->i_
                                                                      : a->doubleValue() == b->doubleValue();
            if (!same) return false;
            continue;
        }
        if (a->type_ != b->type_) return false;
        switch (a->type_) {
            case Type::Null: break;
            case Type::Bool:
                if (a->i_ != b->i_) return false;
                break;
            case Type::String:
                if (a->s_ != b->s_) return false;
                break;
            case Type::Array: {
                const auto& x = a->items();
                const auto& y = b->items();
                if (&x == &y) break;
                if (x.size() != y.size()) return false;
                for (size_t i = 0; i < x.size(); ++i) work.push_back({&x[i], &y[i]});
                break;
            }
            case Type::Object: {
                if (&a->members() == &b->members()) break;
                if (a->count() != b->count()) return false;
                for (const auto& [k, v] : a->members()) {
                    if (!b->has(k)) return false;
                    work.push_back({&v, &(*b)[k]});
                }
                break;
            }
            default: return false;
        }
    }
    return true;
}

namespace {

// Strict JSON (RFC 8259, a leading byte order mark allowed) read into the
// builder in one pass. Every answer goes through here, right after the main
// thread wakes for it: a small parser stays in the caches where the general
// one did not. It takes and refuses exactly what nlohmann's strict parser does
// (a test holds the two side by side).
// The handler is the builder, or an outline that builds nothing (Outliner);
// it is told where each element's text begins and ends.
template <class Handler>
class Reader {
public:
    Reader(std::string_view text, Handler& b) : p_(text.data()), end_(text.data() + text.size()), b_(b) {}

    bool document() {
        if (end_ - p_ >= 1 && uchar(*p_) == 0xEF) {
            if (end_ - p_ < 3 || uchar(p_[1]) != 0xBB || uchar(p_[2]) != 0xBF) return false;
            p_ += 3;
        }
        skipBlanks();
        if (!value()) return false;
        skipBlanks();
        return p_ == end_;
    }

private:
    static unsigned uchar(char c) { return static_cast<unsigned char>(c); }

    void skipBlanks() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    bool literal(std::string_view word) {
        if (size_t(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }

    // Depth is bounded by the builder, which refuses to open past kMaxDepth.
    bool value() {
        if (p_ == end_) return false;
        switch (*p_) {
            case '{': return object();
            case '[': return array();
            case '"': {
                std::string s;
                return string(s, b_.wantsText()) && b_.string(s);
            }
            case 't': return literal("true") && b_.boolean(true);
            case 'f': return literal("false") && b_.boolean(false);
            case 'n': return literal("null") && b_.null();
            default: return number();
        }
    }

    // Right after an opening bracket: true when the container closes at once.
    bool closesAt(char close) {
        skipBlanks();
        if (p_ == end_ || *p_ != close) return false;
        ++p_;
        return true;
    }

    // After an element: a comma asks for another (more = true), the closing
    // bracket ends the container (more = false); anything else is refused.
    bool afterElement(char close, bool& more) {
        skipBlanks();
        if (p_ == end_) return false;
        if (*p_ == close) {
            ++p_;
            more = false;
            return true;
        }
        if (*p_ != ',') return false;
        ++p_;
        skipBlanks();
        more = true;
        return true;
    }

    bool object() {
        ++p_;
        if (!b_.start_object(std::size_t(-1))) return false;
        if (closesAt('}')) return b_.end_object();
        for (bool more = true; more;) {
            if (p_ == end_ || *p_ != '"') return false;
            if (!memberName()) return false;
            skipBlanks();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            skipBlanks();
            b_.valueAt(p_);
            if (!value()) return false;
            b_.valueEnds(p_);
            if (!afterElement('}', more)) return false;
        }
        return b_.end_object();
    }

    // A member's name. A handler that takes names where they stand (the
    // outline) is given one without escapes as it is in the text, copied nowhere.
    bool memberName() {
        if constexpr (Handler::kTakesNamesInPlace) {
            if (!b_.wantsText()) {
                const char* quote = p_;
                std::string none;
                if (!string(none, false)) return false;
                const std::string_view name(quote + 1, size_t(p_ - quote - 2));
                if (name.find('\\') == std::string_view::npos) return b_.keyInPlace(name);
                p_ = quote;  // an escape: read again, written out
            }
        }
        std::string key;
        return string(key, b_.wantsKey()) && b_.key(key);
    }

    bool array() {
        ++p_;
        if (!b_.start_array(std::size_t(-1))) return false;
        if (closesAt(']')) return b_.end_array();
        for (bool more = true; more;) {
            b_.valueAt(p_);
            if (!value()) return false;
            b_.valueEnds(p_);
            if (!afterElement(']', more)) return false;
        }
        return b_.end_array();
    }

    bool hex4(unsigned& out) {
        if (end_ - p_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            unsigned d;
            if (c >= '0' && c <= '9') d = unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
            else return false;
            out = out * 16 + d;
        }
        return true;
    }

    static void putUtf8(unsigned cp, std::string& out) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    // Continuation bytes of one well-formed UTF-8 sequence; the lead byte is
    // already taken. The second byte's range depends on the lead (no overlong
    // forms, no surrogates, nothing past U+10FFFF).
    bool continuation(unsigned lead) {
        unsigned lo = 0x80, hi = 0xBF;
        int more;
        if (lead >= 0xC2 && lead <= 0xDF) more = 1;
        else if (lead == 0xE0) more = 2, lo = 0xA0;
        else if (lead == 0xED) more = 2, hi = 0x9F;
        else if (lead >= 0xE1 && lead <= 0xEF) more = 2;
        else if (lead == 0xF0) more = 3, lo = 0x90;
        else if (lead == 0xF4) more = 3, hi = 0x8F;
        else if (lead >= 0xF1 && lead <= 0xF3) more = 3;
        else return false;
        if (end_ - p_ < more) return false;
        for (int i = 0; i < more; ++i) {
            const unsigned c = uchar(p_[i]);
            if (c < lo || c > hi) return false;
            lo = 0x80, hi = 0xBF;
        }
        p_ += more;
        return true;
    }

    // keep false: only checked, nothing written to out.
    bool string(std::string& out, bool keep) {
        ++p_;  // the opening quote
        for (;;) {
            // Plain bytes are copied in runs, looked at eight at a time while
            // none of the eight is a quote, a backslash, a control or a non-ASCII byte.
            const char* run = p_;
            while (end_ - p_ >= 8) {
                uint64_t x;
                std::memcpy(&x, p_, 8);
                constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
                const uint64_t quote = x ^ (kOnes * '"'), slash = x ^ (kOnes * '\\');
                const uint64_t stop = (x & kHigh) | ((x - kOnes * 0x20) & ~x & kHigh) | ((quote - kOnes) & ~quote & kHigh) |
                                      ((slash - kOnes) & ~slash & kHigh);
                if (stop) break;
                p_ += 8;
            }
            while (p_ < end_ && uchar(*p_) >= 0x20 && uchar(*p_) < 0x80 && *p_ != '"' && *p_ != '\\') ++p_;
            if (keep) out.append(run, size_t(p_ - run));
            if (p_ == end_) return false;
            const unsigned c = uchar(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                // A run of characters past ASCII (a text in Chinese) is taken whole.
                const char* start = p_;
                do {
                    if (!continuation(uchar(*p_++))) return false;
                } while (p_ < end_ && uchar(*p_) >= 0x80);
                if (keep) out.append(start, size_t(p_ - start));
                continue;
            }
            // A backslash.
            if (++p_ == end_) return false;
            switch (*p_++) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned cp;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        unsigned low;
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                        p_ += 2;
                        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    if (keep) putUtf8(cp, out);
                    break;
                }
                default: return false;
            }
        }
    }

    bool digits() {
        const char* start = p_;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        return p_ > start;
    }

    bool number() {
        const char* start = p_;
        if (*p_ == '-') ++p_;
        if (p_ == end_) return false;
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            digits();
        } else {
            return false;
        }
        bool integral = true;
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            if (!digits()) return false;
            integral = false;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (!digits()) return false;
            integral = false;
        }
        // Whole numbers stay whole while they fit; larger ones become doubles.
        if (integral) {
            if (*start == '-') {
                long long v;
                auto r = std::from_chars(start, p_, v);
                if (r.ec == std::errc() && r.ptr == p_) return b_.number_integer(v);
            } else {
                unsigned long long u;
                auto r = std::from_chars(start, p_, u);
                if (r.ec == std::errc() && r.ptr == p_) return b_.number_unsigned(u);
            }
        }
        double d;
        auto r = std::from_chars(start, p_, d);
        if (r.ec == std::errc::result_out_of_range) {
            // Too large is refused; too small reads as the nearest, as strtod gives.
            std::string copy(start, p_);
            const char point = *std::localeconv()->decimal_point;
            for (char& ch : copy)
                if (ch == '.') ch = point;
            d = std::strtod(copy.c_str(), nullptr);
        } else if (r.ec != std::errc() || r.ptr != p_) {
            return false;
        }
        if (!std::isfinite(d)) return false;
        std::string unused;
        return b_.number_float(d, unused);
    }

    const char* p_;
    const char* end_;
    Handler& b_;
};

// Reads as the builder does, building nothing: the outline of the whole
// text (and of one member's object within it), and each text in it to the caller.
class Outliner {
public:
    using json = nlohmann::json;
    Outliner(Value::Outline* out, const std::function<void(const std::string&)>* eachText, std::string_view innerKey)
        : out_(out), eachText_(eachText), innerKey_(innerKey) {}

    bool null() { return scalar(Value::Type::Null); }
    bool boolean(bool) { return scalar(Value::Type::Bool); }
    bool number_integer(json::number_integer_t) { return scalar(Value::Type::Int); }
    bool number_unsigned(json::number_unsigned_t u) {
        return scalar(u > uint64_t(std::numeric_limits<int64_t>::max()) ? Value::Type::Double : Value::Type::Int);
    }
    bool number_float(json::number_float_t, const json::string_t&) { return scalar(Value::Type::Double); }
    bool string(json::string_t& s) {
        if (eachText_) (*eachText_)(s);
        return scalar(Value::Type::String);
    }
    bool start_object(std::size_t) { return open(Value::Type::Object); }
    bool start_array(std::size_t) { return open(Value::Type::Array); }
    static constexpr bool kTakesNamesInPlace = true;
    // A name written out of escapes (or given to eachText): kept by the outline, which its members point into.
    bool key(json::string_t& k) {
        if (eachText_) (*eachText_)(k);
        if (!out_ || !(depth_ == 1 || (depth_ == 2 && inInner_))) return true;
        return keyInPlace(out_->writtenNames.emplace_back(std::move(k)));
    }
    bool keyInPlace(std::string_view k) {
        if (out_ && depth_ == 1) {
            level_[1].key = k;
            inInner_ = !innerKey_.empty() && k == innerKey_;
        } else if (out_ && depth_ == 2 && inInner_) {
            level_[2].key = k;
        }
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    void valueAt(const char* p) {
        if (depth_ == 1 || depth_ == 2) level_[depth_].at = p;
    }
    void valueEnds(const char* p) {
        if (!out_ || depth_ == 0 || depth_ > 2) return;
        if (depth_ == 1) {
            if (out_->type != Value::Type::Object) {
                ++out_->count;
                return;
            }
            // The inner object read was this member's, or is overruled by a later one of its name.
            if (inInner_ && level_[1].type != Value::Type::Object) out_->inner.clear(), innerNames_ = {};
            add(out_->members, topNames_, level_[1], p);
            out_->count = out_->members.size();
            inInner_ = false;
        } else if (inInner_ && innerIsObject_) {
            add(out_->inner, innerNames_, level_[2], p);
        }
    }
    bool wantsText() const { return eachText_; }
    bool wantsKey() const { return eachText_ || (out_ && (depth_ == 1 || (depth_ == 2 && inInner_))); }

private:
    // A bit for each name's hash held: room enough that the forty-odd names
    // of a record seldom share one.
    using NameBits = std::array<uint64_t, 4>;
    struct Level {
        std::string_view key;
        const char* at = nullptr;
        Value::Type type = Value::Type::Null;
        size_t count = 0;
    };
    // A repeated key keeps its first place and takes the last value, as
    // parse() reads it. `names` has a bit for each name's hash held, so a
    // name first met is added at no look through the others.
    static void add(std::vector<Value::Outline::Member>& list, NameBits& names, const Level& l, const char* end) {
        const Value::Outline::Member m{l.key, std::string_view(l.at, size_t(end - l.at)), l.type, l.count};
        uint64_t hash = 14695981039346656037ULL;  // FNV-1a: names are short
        for (const char c : m.key) hash = (hash ^ uint8_t(c)) * 1099511628211ULL;
        const uint64_t bit = uint64_t(1) << (hash % 64);
        uint64_t& word = names[(hash >> 6) % names.size()];
        if (word & bit)
            for (auto& held : list)
                if (held.key == m.key) {
                    held = m;
                    return;
                }
        word |= bit;
        list.push_back(m);
    }
    void opened(Value::Type t) {
        if (depth_ == 0 && out_) out_->type = t;
        if (depth_ == 1 || depth_ == 2) level_[depth_].type = t, level_[depth_].count = 0;
        if (depth_ == 2 || depth_ == 3) ++level_[depth_ - 1].count;
    }
    bool scalar(Value::Type t) {
        opened(t);
        return true;
    }
    bool open(Value::Type t) {
        if (depth_ >= Value::kMaxDepth) return false;
        opened(t);
        if (depth_ == 1 && inInner_ && t == Value::Type::Object) {
            innerIsObject_ = true;
            if (out_) out_->inner.clear(), innerNames_ = {};  // a repeated name: the last one's
        } else if (depth_ == 1) {
            innerIsObject_ = false;
        }
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    Value::Outline* out_;
    const std::function<void(const std::string&)>* eachText_;
    std::string_view innerKey_;
    size_t depth_ = 0;
    Level level_[3];
    bool inInner_ = false, innerIsObject_ = false;
    NameBits topNames_{}, innerNames_{};
};

}  // namespace

std::optional<Value> Value::parse(std::string_view text) {
    Builder b;
    if (!Reader<Builder>(text, b).document()) return std::nullopt;
    return std::move(b.result);
}

bool Value::outline(std::string_view text, Outline* out, const std::function<void(const std::string&)>& eachText,
                    std::string_view innerKey) {
    if (out) {
        // Cleared, not made anew: a caller outlining many texts reuses the room.
        out->type = Type::Null;
        out->count = 0;
        out->members.clear();
        out->inner.clear();
        out->writtenNames.clear();
    }
    Outliner o(out, eachText ? &eachText : nullptr, innerKey);
    return Reader<Outliner>(text, o).document();
}

std::optional<Value> parseWithJsonLibrary(std::string_view text) {
    Builder b;
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &b, nlohmann::json::input_format_t::json, true, false))
        return std::nullopt;
    return std::move(b.result);
}

std::string Value::toJson(bool pretty) const {
    std::string out;
    writeJson(*this, out, pretty);
    return out;
}

Value& Value::operator=(const Value& o) {
    if (this != &o) {
        Value copy(o);
        swap(copy);
    }
    return *this;
}

Value& Value::operator=(Value&& o) noexcept {
    Value taken(std::move(o));
    swap(taken);
    return *this;  // the old contents go with `taken`, through the destructor below
}

void Value::swap(Value& o) noexcept {
    std::swap(type_, o.type_);
    std::swap(i_, o.i_);
    std::swap(d_, o.d_);
    s_.swap(o.s_);
    a_.swap(o.a_);
    o_.swap(o.o_);
}

Value::~Value() {
    if (!a_ && !o_) return;
    // Children go by plain recursion down to a modest depth, which every
    // answer stays within; below that (only code builds such a value) the
    // rest is taken apart level by level, so the stack stays small.
    static thread_local unsigned depth = 0;
    if (depth < kDropByRecursionDepth) {
        ++depth;
        a_.reset();
        o_.reset();
        --depth;
        return;
    }
    dismantle();
}

void Value::dismantle() noexcept {
    // Containers only this value holds are emptied level by level; each one
    // then goes holding children without containers of their own, so no
    // destructor reaches more than one level down.
    std::vector<std::shared_ptr<Array>> arrays;
    std::vector<std::shared_ptr<Object>> objects;
    auto take = [&](Value& v) {
        if (v.a_ && v.a_.use_count() == 1 && !v.a_->empty()) arrays.push_back(std::move(v.a_));
        if (v.o_ && v.o_.use_count() == 1 && !v.o_->empty()) objects.push_back(std::move(v.o_));
    };
    take(*this);
    while (!arrays.empty() || !objects.empty()) {
        if (!arrays.empty()) {
            auto a = std::move(arrays.back());
            arrays.pop_back();
            for (auto& e : *a) take(e);
        } else {
            auto o = std::move(objects.back());
            objects.pop_back();
            for (auto& m : *o) take(m.second);
        }
    }
}

}  // namespace plat
