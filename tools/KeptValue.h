#pragma once
// A value read from the store, kept as its JSON text until something reads
// it, and from then on as the value. A tree of values costs many times its
// text, and most of what a kept world holds is read by no call of a run: the
// start only checks the text (Value::outline) and reads the few members it
// needs (member) without building the rest. Its type and its count of
// elements are known without reading it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace sample {

class KeptValue {
public:
    KeptValue() = default;
    KeptValue(plat::Value v) : v_(std::make_unique<plat::Value>(std::move(v))) {}
    KeptValue(const KeptValue& o) { *this = o; }
    KeptValue(KeptValue&&) noexcept = default;
    KeptValue& operator=(const KeptValue& o);
    KeptValue& operator=(KeptValue&&) noexcept = default;
    KeptValue& operator=(plat::Value v) {
        v_ = std::make_unique<plat::Value>(std::move(v));
        t_.reset();
        return *this;
    }

    // JSON text Value::outline took, of that type and count (of an array's
    // elements). `spanKeys`: of an object, the members whose texts member()
    // reads while the rest is not read (a list that lasts as long as the
    // program), found in `members` (its outline) when given.
    static KeptValue fromText(std::string_view text, plat::Value::Type type, size_t count,
                              const std::vector<std::string_view>* spanKeys = nullptr,
                              const std::vector<plat::Value::Outline::Member>* members = nullptr);
    // A value of JSON text Value::outline took: a string without escapes at no parse.
    static plat::Value readChecked(std::string_view text);

    // Read without reading the whole.
    plat::Value::Type type() const { return v_ ? v_->type() : type_; }
    bool isObject() const { return type() == plat::Value::Type::Object; }
    bool isArray() const { return type() == plat::Value::Type::Array; }
    bool isNull() const { return type() == plat::Value::Type::Null; }
    // Elements of an array (members of an object, once read), else 0.
    size_t count() const;
    // A member of an object: of the members named at fromText, read alone;
    // of any other, the whole is read.
    plat::Value member(std::string_view key) const;
    // Its text, as stringValue() reads it.
    std::string memberText(std::string_view key) const;
    bool hasMember(std::string_view key) const;
    // The elements of an array, each read alone, nothing kept.
    std::vector<plat::Value> itemsRead() const;
    // The value, without keeping it when it was not read yet (writing it out).
    plat::Value copy() const;
    // Whatever is kept as text: what a look for names in it reads (nothing once read).
    bool held() const { return !v_; }
    std::string_view text() const;

    // Reads: the whole is read at the first and kept.
    const plat::Value& value() const;
    operator const plat::Value&() const { return value(); }
    const plat::Value& operator[](std::string_view key) const { return value()[key]; }
    const plat::Value& operator[](const char* key) const { return value()[key]; }
    const plat::Value& operator[](size_t index) const { return value()[index]; }
    const plat::Value& operator[](int index) const { return value()[index]; }
    bool has(std::string_view key) const { return value().has(key); }
    const plat::Value::Array& items() const { return value().items(); }
    std::string stringValue() const { return value().stringValue(); }

    // Changes.
    plat::Value& edit();
    plat::Value& set(std::string_view key, plat::Value v) { return edit().set(key, std::move(v)); }
    plat::Value& push(plat::Value v) { return edit().push(std::move(v)); }
    plat::Value& at(size_t index) { return edit().at(index); }

    bool operator==(const KeptValue& o) const;

private:
    struct Span {
        uint32_t at = 0, size = 0;  // size 0: no such member
    };
    // The text and what was found in it, in one block, so an order's many
    // small members cost little more than their texts: this header, a Span
    // for each of spanKeys, then the text's `size` characters.
    struct Text {
        const std::vector<std::string_view>* spanKeys = nullptr;
        uint32_t size = 0;
        size_t spanCount() const { return spanKeys ? spanKeys->size() : 0; }
        Span* spans() { return reinterpret_cast<Span*>(this + 1); }
        const Span* spans() const { return reinterpret_cast<const Span*>(this + 1); }
        const char* chars() const { return reinterpret_cast<const char*>(spans() + spanCount()); }
        static size_t bytes(size_t spans, size_t size) { return sizeof(Text) + spans * sizeof(Span) + size; }
    };
    struct FreeText {
        void operator()(Text* t) const { ::operator delete(t); }
    };
    static std::unique_ptr<Text, FreeText> makeText(const std::vector<std::string_view>* spanKeys, std::string_view text);
    const Span* spanOf(std::string_view key) const;

    mutable std::unique_ptr<plat::Value> v_;  // null while only the text is kept
    mutable std::unique_ptr<Text, FreeText> t_;  // null once read, or for none
    uint32_t count_ = 0;
    plat::Value::Type type_ = plat::Value::Type::Null;
};

}  // namespace sample
