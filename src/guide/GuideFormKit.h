#pragma once
// What the guide's two editing forms (a featured line, a service) build and
// handle alike: rules and captions, entry fields with their length limits,
// the picture grid of kept and new pictures, the tappable rows with a hint
// and arrow, the price rule page, and the save and leave questions.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "guide/YTAttractionsCollectionViewCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/TextField.h"
#include "screenkit/PhotoPickFlow.h"
#include "screenkit/YTBaseViewController.h"

// A form whose entry fields keep to their lengths and close the keyboard on
// "Done"; each form says the limit of each of its fields.
class GuideFormViewController : public YTBaseViewController, public plat::TextFieldDelegate {
public:
    // Cuts a paste past its field's limit back to it (in UTF-16 units, as typed).
    void changTxtCilkc(plat::ViewPtr sender);
    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(plat::TextField& tf) override;

protected:
    virtual size_t limitOf(const plat::TextField& tf) const = 0;
};

namespace guideform {

// A one-point grey rule.
plat::ViewPtr line(double x, double y, double w);
plat::LabelPtr label(const std::string& text, plat::Rect frame, double size = 15,
                     plat::Color color = plat::Color::black());

// The nav bar with its title and a blue "保存" on the right.
void addSaveNav(YTBaseViewController& form, const std::string& title);

// Picks by index and crops to six wide by seven high across the screen.
std::shared_ptr<PhotoPickFlow> makePhotoFlow(YTBaseViewController& form, PhotoPickFlow::Cropped cropped);

// A white section's header with its dashed rule; returns the content's top.
double sectionHeader(const plat::ViewPtr& section, const std::string& title, const std::string& note = {});

// An entry row in host: caption on the left at captionY, a right-aligned
// field of the row's height with "Done" as its return key.
plat::TextFieldPtr makeField(const plat::ViewPtr& host, double y, double captionY, const std::string& title,
                             const std::string& placeholder, const std::shared_ptr<plat::TextFieldDelegate>& delegate);
template <class Form>
plat::TextFieldPtr addField(Form* form, const plat::ViewPtr& host, double y, double captionY, const std::string& title,
                            const std::string& placeholder) {
    auto tf = makeField(host, y, captionY, title, placeholder, plat::sharedAs<plat::TextFieldDelegate>(form));
    tf->addTarget(form, &GuideFormViewController::changTxtCilkc, plat::EditingChanged);
    return tf;
}

// A row across button: caption, grey right-aligned hint, and the arrow; returns the hint.
plat::LabelPtr addDisclosureRow(const plat::ViewPtr& button, const std::string& caption, double captionWidth,
                                const std::string& hint);

// The three-across grid of pictures with the add tile last.
double tileSide(double width);
std::shared_ptr<plat::CollectionView> makeGrid(double width, double top,
                                               const std::shared_ptr<plat::CollectionViewDataSource>& source,
                                               const std::shared_ptr<plat::CollectionViewDelegate>& delegate);
template <class Form>
std::shared_ptr<plat::CollectionView> addGrid(Form* form, const plat::ViewPtr& section, double width, double top) {
    auto me = form->weak_from_this().lock();
    auto cv = makeGrid(width, top,
                       std::shared_ptr<plat::CollectionViewDataSource>(
                           me, static_cast<plat::CollectionViewDataSource*>(form)),
                       std::shared_ptr<plat::CollectionViewDelegate>(
                           me, static_cast<plat::CollectionViewDelegateFlowLayout*>(form)));
    section->addSubview(cv);
    return cv;
}
// The grid as high as its rows of items, and its section down to the grid's end.
void fitGrid(const std::shared_ptr<plat::CollectionView>& grid, const plat::ViewPtr& section, double width,
             size_t items);
// A tile made blank before it is filled.
void resetTile(YTAttractionsCollectionViewCell& cell);
// The picture of row: a kept address first, then the new pictures' JPEG data.
void showPicture(YTAttractionsCollectionViewCell& cell, size_t row, const std::vector<std::string>& kept,
                 const std::vector<std::string>& fresh);
// A filled tile with its live delete button tagged deleteTag.
void liveTile(YTAttractionsCollectionViewCell& cell, int64_t deleteTag);
// The add tile past the pictures.
void addTile(YTAttractionsCollectionViewCell& cell, const std::string& image);
// Removes row from kept then new pictures; false when there is no such row.
bool removePicture(std::vector<std::string>& kept, std::vector<std::string>& fresh, int64_t row);
// The camera or library question, answered through the form's photo flow.
void showSourceSheet(YTBaseViewController& form, int64_t tag);
// A picture as JPEG data, if it encodes.
std::optional<std::string> jpegOf(const plat::ImagePtr& image);

// Calls handler on the form while it lives, replacing an earlier listener.
template <class Form>
void observe(Form* form, const char* name, void (Form::*handler)(const plat::Value&)) {
    auto owner = form->weak_from_this().lock();
    std::weak_ptr<Form> weak = std::static_pointer_cast<Form>(owner);
    plat::NotificationCenter::defaultCenter().removeObserver(owner.get(), name);
    plat::NotificationCenter::defaultCenter().addObserver(owner, name, [weak, handler](const plat::Notification& n) {
        if (auto me = weak.lock()) ((*me).*handler)(n.userInfo);
    });
}
// Opens the price rule page titled title on rule.
void openPriceRule(YTBaseViewController& form, const std::string& title, const std::optional<std::string>& rule);
// The rule the page answered, if any; the hint is "已设置" only for a rule there.
std::optional<std::string> priceRuleFrom(const plat::Value& userInfo);
std::string priceHint(const std::optional<std::string>& rule, const std::string& unset);

// "提示" with message, "取消" and "确定".
void ask(YTBaseViewController& form, const std::string& message, int64_t tag);
// The submit and leave questions; false for any other alert.
bool answerSaveOrLeave(YTBaseViewController& form, plat::AlertView& alert, int index, int64_t submitTag,
                       int64_t leaveTag, const std::function<void()>& submit);
// Forgets the names a failed save's upload appended, so no picture goes twice.
void dropUploaded(std::vector<std::string>& names, size_t& uploaded);
std::string joined(const std::vector<std::string>& parts);

}  // namespace guideform
