#include "KeptValue.h"

#include <algorithm>

namespace sample {

using plat::Value;

KeptValue& KeptValue::operator=(const KeptValue& o) {
    if (this == &o) return *this;
    v_ = o.v_ ? std::make_unique<Value>(*o.v_) : nullptr;
    text_ = o.text_;
    type_ = o.type_;
    count_ = o.count_;
    spanKeys_ = o.spanKeys_;
    spans_.reset();
    if (o.spans_ && spanKeys_) {
        spans_ = std::make_unique<Span[]>(spanKeys_->size());
        std::copy(o.spans_.get(), o.spans_.get() + spanKeys_->size(), spans_.get());
    }
    return *this;
}

KeptValue KeptValue::fromText(std::string text, Value::Type type, size_t count, const std::vector<std::string_view>* spanKeys) {
    KeptValue k;
    k.type_ = type;
    k.count_ = uint32_t(type == Value::Type::Array ? count : 0);
    Value::Outline shape;
    if (spanKeys && type == Value::Type::Object && Value::outline(text, &shape)) {
        k.spanKeys_ = spanKeys;
        k.spans_ = std::make_unique<Span[]>(spanKeys->size());
        for (const auto& m : shape.members)
            for (size_t i = 0; i < spanKeys->size(); ++i)
                if (m.key == (*spanKeys)[i])
                    k.spans_[i] = {uint32_t(m.text.data() - text.data()), uint32_t(m.text.size())};
    }
    k.text_ = std::move(text);
    return k;
}

size_t KeptValue::count() const {
    if (v_) return v_->count();
    return type_ == Value::Type::Array ? count_ : type_ == Value::Type::Object ? value().count() : 0;
}

const KeptValue::Span* KeptValue::spanOf(std::string_view key) const {
    if (v_ || !spans_) return nullptr;
    for (size_t i = 0; i < spanKeys_->size(); ++i)
        if ((*spanKeys_)[i] == key) return &spans_[i];
    return nullptr;
}

Value KeptValue::member(std::string_view key) const {
    if (const Span* s = spanOf(key))
        return s->size ? Value::parse(std::string_view(text_).substr(s->at, s->size)).value_or(Value()) : Value();
    return value()[key];
}

bool KeptValue::hasMember(std::string_view key) const {
    if (const Span* s = spanOf(key)) return s->size > 0;
    return value().has(key);
}

Value KeptValue::copy() const {
    if (v_) return *v_;
    // Checked when it was kept: it reads.
    return text_.empty() ? Value() : Value::parse(text_).value_or(Value());
}

const Value& KeptValue::value() const {
    if (!v_) {
        v_ = std::make_unique<Value>(copy());
        const_cast<KeptValue*>(this)->dropText();
    }
    return *v_;
}

Value& KeptValue::edit() {
    value();
    return *v_;
}

bool KeptValue::operator==(const KeptValue& o) const {
    if (!v_ && !o.v_) return text_ == o.text_ || copy() == o.copy();
    if (v_ && o.v_) return *v_ == *o.v_;
    return copy() == o.copy();
}

}  // namespace sample
