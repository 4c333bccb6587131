/*
 * Keeps one optional string in memory and counts each setString, even one that stores the same
 * text or none, so a reader can notice a write by comparing changeCount.
 */
#pragma once
// The general pasteboard (text only).

#include <optional>
#include <string>

namespace plat {

class Pasteboard {
public:
    static Pasteboard& general();
    std::optional<std::string> string() const { return string_; }
    void setString(std::optional<std::string> s) {
        string_ = std::move(s);
        ++changeCount_;
    }
    bool hasStrings() const { return string_.has_value(); }
    int changeCount() const { return changeCount_; }
    void reset() {
        string_.reset();
        changeCount_ = 0;
    }

private:
    std::optional<std::string> string_;
    int changeCount_ = 0;
};

}  // namespace plat
