#pragma once
// The chat bar's text field: a multi-line text view that shows a placeholder
// while it is empty, and counts its lines by characters per line.

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

class XHMessageTextView : public plat::TextView {
public:
    explicit XHMessageTextView(plat::Rect frame = {});
    PLAT_CLASS_NAME(XHMessageTextView)

    // 33 on a phone, 109 on a tablet.
    static size_t maxCharactersPerLine();
    static size_t numberOfLinesForMessage(const std::string& text);
    size_t numberOfLinesOfText() const { return numberOfLinesForMessage(text()); }

    const std::string& placeHolder() const { return placeHolder_; }
    // A text longer than a line keeps its first (line − 8) characters,
    // trimmed, and "...".
    void setPlaceHolder(const std::string& text);
    const plat::Color& placeHolderTextColor() const { return placeHolderTextColor_; }
    void setPlaceHolderTextColor(const plat::Color& c);

    void setText(std::string t);
    void setFont(const plat::Font& f);
    void setTextAlignment(plat::TextAlignment a);
    // The placeholder as drawn (hidden while there is text).
    std::shared_ptr<plat::Label> placeHolderLabel() const { return placeHolderLabel_; }
    void layoutSubviews() override;

protected:
    void editApplied() override;

private:
    void refreshPlaceHolder();
    std::string placeHolder_;
    plat::Color placeHolderTextColor_ = plat::Color::lightGray();
    std::shared_ptr<plat::Label> placeHolderLabel_;
};
