#pragma once
// A dynamic value as server answers and the dictionaries screens pass around:
// null, bool, number, text, array or object. Reads are forgiving: a missing key
// or a wrong type gives null or zero, never an exception.

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

class Value {
public:
    enum class Type { Null, Bool, Int, Double, String, Array, Object };
    using Array = std::vector<Value>;
    using Member = std::pair<std::string, Value>;
    using Object = std::vector<Member>;  // insertion order kept

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : type_(Type::Bool), i_(b ? 1 : 0) {}
    Value(int v) : type_(Type::Int), i_(v) {}
    Value(long v) : type_(Type::Int), i_(v) {}
    Value(long long v) : type_(Type::Int), i_(v) {}
    Value(unsigned v) : type_(Type::Int), i_(v) {}
    Value(unsigned long v) : type_(Type::Int), i_(static_cast<int64_t>(v)) {}
    Value(double v) : type_(Type::Double), d_(v) {}
    Value(const char* s) : type_(s ? Type::String : Type::Null), s_(s ? s : "") {}
    Value(std::string s) : type_(Type::String), s_(std::move(s)) {}
    Value(std::string_view s) : type_(Type::String), s_(s) {}
    Value(Array a);
    Value(Object o);
    Value(const Value&) = default;
    Value(Value&&) noexcept = default;
    // Taking the old contents apart without recursion: a deeply nested value
    // built by code must not overflow the stack when it goes.
    Value& operator=(const Value& o);
    Value& operator=(Value&& o) noexcept;
    ~Value();

    // {{"k", v}, {"k2", v2}} builds an object.
    static Value object(std::initializer_list<Member> members = {});
    static Value array(std::initializer_list<Value> items = {});

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    bool isBool() const { return type_ == Type::Bool; }
    bool isNumber() const { return type_ == Type::Int || type_ == Type::Double; }
    bool isString() const { return type_ == Type::String; }
    bool isArray() const { return type_ == Type::Array; }
    bool isObject() const { return type_ == Type::Object; }

    // Forgiving reads.
    const Value& operator[](std::string_view key) const;
    const Value& operator[](size_t index) const;
    const Value& operator[](int index) const { return index < 0 ? null() : (*this)[size_t(index)]; }
    const Value& operator[](const char* key) const { return (*this)[std::string_view(key)]; }
    bool has(std::string_view key) const;
    size_t count() const;  // elements of an array, members of an object, else 0

    // Like the platform's intValue: leading blanks, a sign and digits of a text
    // ("3天" -> 3, "abc" -> 0); numbers truncate; true -> 1; anything else 0.
    int64_t intValue() const;
    double doubleValue() const;
    double floatValue() const { return doubleValue(); }
    bool boolValue() const;
    // The text of a string; a number's decimal text; empty for anything else.
    std::string stringValue() const;
    // What "%@" prints: the text itself, a number's decimal text, "(null)" for
    // null, JSON for arrays and objects.
    std::string description() const;
    // The text when this is a non-empty string, else the fallback.
    std::string str(std::string_view fallback = "") const;

    const Array& items() const;
    const Object& members() const;
    std::vector<std::string> keys() const;

    // Mutation. Setting a key on a non-object turns it into an object.
    Value& set(std::string_view key, Value v);
    Value& push(Value v);
    bool remove(std::string_view key);
    void removeAt(size_t index);
    Value& at(std::string_view key);  // mutable member, created as null when absent
    Value& at(size_t index);          // mutable element; index must exist
    Array& mutableItems();
    Object& mutableMembers();

    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }

    // JSON text. parse() gives nullopt for text that is not JSON, and for
    // text nested deeper than kMaxDepth arrays and objects (far beyond any
    // real answer; deeper text would only serve to exhaust the stack).
    static constexpr size_t kMaxDepth = 512;
    static std::optional<Value> parse(std::string_view text);
    // The shape of a JSON text, read as parse() reads it but building
    // nothing: its type, its elements' or members' count and, of an object,
    // each member's name with its value's text, type and count (a name
    // repeated keeps its first place and its last value). It points into
    // the text read: it is of use while that text is.
    struct Outline {
        struct Member {
            std::string_view key;   // within the text read, or writtenNames
            std::string_view text;  // within the text read
            Type type = Type::Null;
            size_t count = 0;
        };
        Type type = Type::Null;
        size_t count = 0;
        std::vector<Member> members;
        // Given innerKey: the members of that member's value when it is an object, likewise.
        std::vector<Member> inner;
        // Names that had escapes, written out: where their members' keys point.
        std::deque<std::string> writtenNames;
    };
    // False for a text parse() refuses. Each text in it (strings and member
    // names, as parse() gives them) goes to eachText when one is given.
    static bool outline(std::string_view text, Outline* out,
                        const std::function<void(const std::string&)>& eachText = {}, std::string_view innerKey = {});
    // Containers nested deeper than kMaxDepth are written as null, so what
    // is written can always be read back.
    std::string toJson(bool pretty = false) const;

    static const Value& null();

private:
    Type type_ = Type::Null;
    int64_t i_ = 0;
    double d_ = 0;
    std::string s_;
    std::shared_ptr<Array> a_;   // copied on write
    std::shared_ptr<Object> o_;  // copied on write
    void detach();
    void swap(Value& o) noexcept;
    void dismantle() noexcept;
    static constexpr unsigned kDropByRecursionDepth = 64;
};

// The same reading done by the general JSON library: what Value::parse must
// agree with, byte for byte, on every input.
std::optional<Value> parseWithJsonLibrary(std::string_view text);

}  // namespace plat
