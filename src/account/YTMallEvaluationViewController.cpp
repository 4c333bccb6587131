/*
 * Collects a review of a mall item, with text, star score and photos, and submits it in up to two
 * requests. Photos are uploaded first, because the review carries the file names the server
 * returns for them; without an upload the review goes out directly. After success the mall screen
 * is notified and this one closes. Both requests share one failure path, and a renewed login
 * starts the whole sequence again.
 */
#include "account/YTMallEvaluationViewController.h"

#include "account/YTMallViewController.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Window.h"
#include "screenkit/AccountForms.h"

using namespace plat;

void YTMallEvaluationViewController::viewDidLoad() {
    photoFlow_ = std::make_shared<PhotoPickFlow>(PhotoPickFlow::Options{
        PhotoPickFlow::Choice::ByTitle,
        [] {
            // The screen size is read when the callback runs, not when the flow is built. A width
            // of 375 gives a 375 by 250 rectangle, a 3:2 shape.
            const double width = Screen::size().width;
            return Rect{0, 150, width, width * 2 / 3};
        },
        [this](const ImagePtr& image) { cropperDidFinish(image); },
        false});
    YTBaseViewController::viewDidLoad();
    addPage();
    const double width = view()->bounds().width();

    // Goods box.
    auto goods = targetBox(15, width, dataDic["icon"].stringValue());
    auto name = std::make_shared<Label>(Rect{kTargetTextLeft, 10, (width - 120) / 2, 30});
    name->font = Font::system(16);
    name->textColor = Color::rgb(20, 20, 20);
    name->setText(dataDic["name"].stringValue());
    goods->addSubview(name);
    auto content = std::make_shared<Label>(
        Rect{name->frame().minX(), name->frame().maxY() + 5, width - 10 - name->frame().minX(), 40});
    content->font = Font::system(14);
    content->textColor = Color::rgb(150, 150, 150);
    content->numberOfLines = 0;
    content->setText(dataDic["content"].stringValue());
    goods->addSubview(content);
    scrollView->addSubview(goods);

    // Review box.
    auto box = std::make_shared<View>(Rect{0, goods->frame().maxY() + 20, width, 0});
    box->setBackgroundColor(Color::white());
    box->addSubview(rule({0, 0, width, 1}));
    auto heading = std::make_shared<Label>(Rect{15, 0, 60, 30});
    heading->font = Font::system(15);
    heading->setText("商品评价");
    box->addSubview(heading);
    addStars(*box, width - 15, 5);
    box->addSubview(rule({15, 30, width - 15, 1}));
    addTextView(*box, {15, 35, width - 30, 160}, {10, 5, width - 30 - 20, 40});
    // The photo slots are positioned from the text view's bottom edge, so addTextView has to run
    // before this line.
    addCard(box, addPhotoSlots(*box, commTxtView->frame().maxY() + 10, 0));

    followKeyboard();
}

// ---- sending ----

void YTMallEvaluationViewController::PreservationClick(ViewPtr) {
    if (refusedWithoutText())
        return;
    sendPhotosAndReview();
}

void YTMallEvaluationViewController::sendPhotosAndReview() {
    // A false result means no upload is under way, so the review is sent at once with no file
    // names. Otherwise imgSuccessful sends it when the upload has finished.
    if (!uploadPhotos(handler(&YTMallEvaluationViewController::imgSuccessful),
                      handler(&YTMallEvaluationViewController::imgFailure)))
        sendReview({});
}

void YTMallEvaluationViewController::imgSuccessful(const Value& answer) {
    std::vector<std::string> names;
    // Null and empty entries are skipped and the order is kept: "a.jpg", null and "c.jpg" become
    // two names, later joined as "a.jpg,c.jpg".
    for (const char* key : {"file1", "file2", "file3"}) {
        const Value& v = answer["respBody"][key];
        if (v.isNull())
            continue;
        std::string name = v.stringValue();
        if (!name.empty())
            names.push_back(std::move(name));
    }
    sendReview(names);
}

void YTMallEvaluationViewController::sendReview(const std::vector<std::string>& fileNames) {
    auto args = Value::object({{"order_id", dataDic["orderId"]},
                               {"evaluation_msg", commTxtView ? commTxtView->text() : std::string()},
                               {"evaluation_score", plat::format("%.1lf", score())},
                               {"evaluation_img_url", join(fileNames, ",")}});
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/integral/insertEvaluation"), "POST", paramDic(args), self(),
                                    handler(&YTMallEvaluationViewController::Successful),
                                    handler(&YTMallEvaluationViewController::Failure), view());
}

void YTMallEvaluationViewController::Successful(const Value&) {
    alertString("评论成功");
    NotificationCenter::defaultCenter().post(YTMallViewController::kRefreshNotification);
    leaveAfter(1.5);
}

void YTMallEvaluationViewController::Failure(const Value& failure) {
    account::loginAgainOrAlert(*this, failure);
}

// A failed upload ends the attempt: the review is not sent without its photos.
void YTMallEvaluationViewController::imgFailure(const Value& failure) { Failure(failure); }

void YTMallEvaluationViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // Starts from the photos again, since the names from an earlier upload are not stored in any
    // member here.
    sendPhotosAndReview();
}

// ---- photos ----

void YTMallEvaluationViewController::sourceChosen(ActionSheet& sheet, int index) {
    photoFlow_->sheetAnswered(*this, sheet, index);
}

// The image goes into the slot imgIndex names at this moment, so that index must not change
// between choosing a slot and finishing the crop.
void YTMallEvaluationViewController::cropperDidFinish(const ImagePtr& cropped) {
    // Compressed toward 1024 KB, as every cropped photo.
    fillSlot(imgIndex, cropped, 1024);
}
