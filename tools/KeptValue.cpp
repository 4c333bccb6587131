#include "KeptValue.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace sample {

using plat::Value;

namespace {

// Past a value of text already checked (Value::outline took it) from `at`:
// a string to its closing quote, a container to its closing bracket.
size_t skipValue(std::string_view t, size_t at) {
    int depth = 0;
    for (size_t i = at; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '"') {
            for (++i; t[i] != '"'; ++i)
                if (t[i] == '\\') ++i;
            if (depth == 0) return i + 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) return i;  // a number or a word that closes its container
            if (--depth == 0) return i + 1;
        } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            return i;  // the end of a number or a word
        }
    }
    return t.size();
}

size_t skipBlanks(std::string_view t, size_t at) {
    while (at < t.size() && (t[at] == ' ' || t[at] == '\t' || t[at] == '\n' || t[at] == '\r')) ++at;
    return at;
}

// Each element of an array, or each member (its name's text, quotes and
// all, and its value's) of an object, of text already checked.
template <class F>
void eachPart(std::string_view t, F&& f) {
    size_t i = skipBlanks(t, 0);
    if (i >= t.size() || (t[i] != '{' && t[i] != '[')) return;
    const bool object = t[i] == '{';
    i = skipBlanks(t, i + 1);
    while (i < t.size() && t[i] != '}' && t[i] != ']') {
        std::string_view name;
        if (object) {
            const size_t end = skipValue(t, i);
            name = t.substr(i, end - i);
            i = skipBlanks(t, skipBlanks(t, end) + 1);  // past the colon
        }
        const size_t end = skipValue(t, i);
        f(name, t.substr(i, end - i));
        i = skipBlanks(t, end);
        if (i < t.size() && t[i] == ',') i = skipBlanks(t, i + 1);
    }
}

// The text of a member's name, quotes and all, read as that name.
bool nameIs(std::string_view quoted, std::string_view key) {
    if (quoted.find('\\') == std::string_view::npos) return quoted.substr(1, quoted.size() - 2) == key;
    return KeptValue::readChecked(quoted).stringValue() == key;
}

}  // namespace

std::unique_ptr<KeptValue::Text, KeptValue::FreeText> KeptValue::makeText(const std::vector<std::string_view>* spanKeys,
                                                                          std::string_view text) {
    const size_t spans = spanKeys ? spanKeys->size() : 0;
    std::unique_ptr<Text, FreeText> t(new (::operator new(Text::bytes(spans, text.size()))) Text{spanKeys, uint32_t(text.size())});
    std::uninitialized_value_construct_n(t->spans(), spans);
    if (!text.empty()) std::memcpy(const_cast<char*>(t->chars()), text.data(), text.size());
    return t;
}

std::string_view KeptValue::text() const { return t_ ? std::string_view(t_->chars(), t_->size) : std::string_view(); }

KeptValue& KeptValue::operator=(const KeptValue& o) {
    if (this == &o) return *this;
    v_ = o.v_ ? std::make_unique<Value>(*o.v_) : nullptr;
    t_.reset();
    if (o.t_) {
        t_ = makeText(o.t_->spanKeys, o.text());
        std::copy(o.t_->spans(), o.t_->spans() + o.t_->spanCount(), t_->spans());
    }
    type_ = o.type_;
    count_ = o.count_;
    return *this;
}

KeptValue KeptValue::fromText(std::string_view text, Value::Type type, size_t count,
                              const std::vector<std::string_view>* spanKeys,
                              const std::vector<Value::Outline::Member>* members) {
    KeptValue k;
    k.type_ = type;
    k.count_ = uint32_t(type == Value::Type::Array ? count : 0);
    // Nothing kept is none (copy() reads it as null), as it always was.
    if (text.empty()) return k;
    k.t_ = makeText(type == Value::Type::Object ? spanKeys : nullptr, text);
    if (spanKeys && type == Value::Type::Object) {
        Span* spans = k.t_->spans();
        auto take = [&](std::string_view value, size_t i) {
            spans[i] = {uint32_t(value.data() - text.data()), uint32_t(value.size())};
        };
        if (members) {
            // A record has many members and few are named: most are passed by their name's length alone.
            uint64_t lengths = 0;
            for (const auto& k : *spanKeys) lengths |= k.size() < 64 ? uint64_t(1) << k.size() : ~uint64_t(0);
            for (const auto& m : *members) {
                if (m.key.size() < 64 && !((lengths >> m.key.size()) & 1)) continue;
                for (size_t i = 0; i < spanKeys->size(); ++i)
                    if (m.key == (*spanKeys)[i]) take(m.text, i);
            }
        } else {
            // A repeated name takes its last value, as a reading does.
            eachPart(text, [&](std::string_view name, std::string_view value) {
                for (size_t i = 0; i < spanKeys->size(); ++i)
                    if (nameIs(name, (*spanKeys)[i])) take(value, i);
            });
        }
    }
    return k;
}

Value KeptValue::readChecked(std::string_view t) {
    if (t.size() >= 2 && t.front() == '"' && t.find('\\') == std::string_view::npos) return Value(t.substr(1, t.size() - 2));
    return Value::parse(t).value_or(Value());
}

size_t KeptValue::count() const {
    if (v_) return v_->count();
    return type_ == Value::Type::Array ? count_ : type_ == Value::Type::Object ? value().count() : 0;
}

const KeptValue::Span* KeptValue::spanOf(std::string_view key) const {
    if (v_ || !t_ || !t_->spanKeys) return nullptr;
    for (size_t i = 0; i < t_->spanKeys->size(); ++i)
        if ((*t_->spanKeys)[i] == key) return &t_->spans()[i];
    return nullptr;
}

Value KeptValue::member(std::string_view key) const {
    if (const Span* s = spanOf(key))
        return s->size ? readChecked(text().substr(s->at, s->size)) : Value();
    return value()[key];
}

std::string KeptValue::memberText(std::string_view key) const {
    if (const Span* s = spanOf(key)) {
        const std::string_view t = text().substr(s->at, s->size);
        if (t.size() >= 2 && t.front() == '"' && t.find('\\') == std::string_view::npos) return std::string(t.substr(1, t.size() - 2));
        return t.empty() ? std::string() : readChecked(t).stringValue();
    }
    return value()[key].stringValue();
}

bool KeptValue::hasMember(std::string_view key) const {
    if (const Span* s = spanOf(key)) return s->size > 0;
    return value().has(key);
}

std::vector<Value> KeptValue::itemsRead() const {
    std::vector<Value> out;
    if (v_) {
        out = v_->items();
    } else if (type_ == Value::Type::Array) {
        out.reserve(count_);
        eachPart(text(), [&](std::string_view, std::string_view item) { out.push_back(readChecked(item)); });
    }
    return out;
}

Value KeptValue::copy() const {
    if (v_) return *v_;
    // Checked when it was kept: it reads.
    return !t_ ? Value() : Value::parse(text()).value_or(Value());
}

const Value& KeptValue::value() const {
    if (!v_) {
        v_ = std::make_unique<Value>(copy());
        t_.reset();
    }
    return *v_;
}

Value& KeptValue::edit() {
    value();
    return *v_;
}

bool KeptValue::operator==(const KeptValue& o) const {
    if (!v_ && !o.v_) return text() == o.text() || copy() == o.copy();
    if (v_ && o.v_) return *v_ == *o.v_;
    return copy() == o.copy();
}

}  // namespace sample
