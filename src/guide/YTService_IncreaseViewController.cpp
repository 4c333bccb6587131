/*
 * Runs the form for one service, from an optional load through editing to an optional picture
 * upload and the save. An empty serviceID builds the form at once; otherwise it is built when the
 * loaded service arrives. Kept picture names and new JPEG data live in two vectors that the grid
 * shows as one sequence, kept ones first. A save uploads the new pictures, appends the returned
 * names to the kept ones and only then sends the fields. indexStatc remembers the request last
 * started, so that a renewed login can repeat it.
 */
#include "guide/YTService_IncreaseViewController.h"

#include <algorithm>

#include "guide/GuideFormKit.h"
#include "guide/YTAttractionsCollectionViewCell.h"
#include "guide/YTGuide_PriceViewController.h"
#include "net/Envelope.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "screenkit/ViewHelpers.h"

using namespace plat;

namespace {

const Color kBlue = Color::rgb(0, 156, 255);
using guideform::line;

}  // namespace

// The array is built on the first call and shared afterwards. Its order matters: the picker's row
// is used as the index, and bianJiSuccessful takes index 0 for code "1" and index 1 for code "2".
const Value& YTService_IncreaseViewController::typeArray() {
    static const Value types = Value::array(
        {Value::object({{"type", "1"}, {"name", "美食"}}), Value::object({{"type", "2"}, {"name", "住宿"}})});
    return types;
}

std::string YTService_IncreaseViewController::typeName(const std::string& code) {
    static const std::pair<const char*, const char*> names[] = {{"1", "美食"},     {"2", "住宿"},     {"41", "徒步接机"},
                                                                {"42", "徒步送机"}, {"43", "带车接机"}, {"44", "带车送机"},
                                                                {"51", "徒步陪游"}, {"52", "带车陪游"}};
    for (const auto& [c, n] : names)
        if (code == c) return n;
    return {};
}

// Decides for a loaded service whether its texts are locked, its price row shown and a price rule
// demanded. Codes "1" and "2", an empty code and unknown codes give false.
bool YTService_IncreaseViewController::isServerType(const std::string& code) {
    return code == "41" || code == "42" || code == "43" || code == "44" || code == "51" || code == "52";
}

// For an existing service the widgets stay null until bianJiSuccessful builds the form, so code
// that can run before the answer must allow for that.
void YTService_IncreaseViewController::viewDidLoad() {
    photoFlow_ = guideform::makePhotoFlow(*this, [this](const ImagePtr& image) { cropped(image); });
    YTBaseViewController::viewDidLoad();
    guideform::addSaveNav(*this, "新增服务");
    if (!serviceID.empty()) {
        titleLab->setText("编辑服务");
        bianJiLoadDatas();
    } else {
        serviceIncreaseView();
    }
}

void YTService_IncreaseViewController::serviceIncreaseView() {
    // A load repeated after a new login reaches this method again; without the flag a second form
    // would be laid over the first.
    if (formBuilt_) return;
    formBuilt_ = true;
    auto root = view();
    const double W = root->W(), H = root->H();
    scrollView = std::make_shared<ScrollView>(Rect{0, 64, W, H - 64});
    scrollView->showsVerticalScrollIndicator = false;
    scrollView->bounces = false;
    root->addSubview(scrollView);

    serviceView = std::make_shared<View>(Rect{0, 15, W, 153});
    serviceView->setBackgroundColor(Color::white());
    scrollView->addSubview(serviceView);
    // The lines bound three rows: the type button fills 1 to 50, the fields start at 51 and 102,
    // and the last line at 152 closes the height of 153.
    for (double y : {0.0, 50.0, 101.0, 152.0}) serviceView->addSubview(line(0, y, W));

    typeBtn = std::make_shared<Button>(Rect{0, 1, W, 49});
    typeBtn->setBackgroundColor(Color::white());
    typeBtn->addTarget(this, &YTService_IncreaseViewController::typeCilck, TouchUpInside);
    serviceView->addSubview(typeBtn);
    typeLab = guideform::addDisclosureRow(typeBtn, "服务类型", 80, "请选择服务类型");

    auto field = [&](double y, const std::string& title, const std::string& placeholder) {
        return guideform::addField(this, serviceView, y, y, title, placeholder);
    };
    serviceNameTxt = field(51, "服务名称", "请填写服务名称(10个文字以内)");
    serviceDescriptionTxt = field(102, "服务描述", "请填写服务描述(20个文字以内)");

    DisplayView = std::make_shared<View>(Rect{0, serviceView->endY() + 20, W, 151});
    scrollView->addSubview(DisplayView);
    DisplayView->addSubview(line(0, 0, W));
    dispayCollectionView =
        guideform::addGrid(this, DisplayView, W, guideform::sectionHeader(DisplayView, "服务展示图片"));

    moneyView = std::make_shared<View>(Rect{0, DisplayView->endY(), W, 72});
    moneyView->setBackgroundColor(Color::clear());
    // The price row starts invisible and only bianJiSuccessful shows it, for server types, so a
    // new service never displays it. It still counts towards the scroll height.
    moneyView->setAlpha(0);
    scrollView->addSubview(moneyView);
    auto top = line(0, 0, W);
    // The tag lets relayout find this one line again and take it out.
    top->setTag(kPriceTopLine);
    moneyView->addSubview(top);
    moneyView->addSubview(line(0, 20, W));
    auto priceBtn = std::make_shared<Button>(Rect{0, 21, W, 50});
    priceBtn->setBackgroundColor(Color::white());
    priceBtn->addTarget(this, &YTService_IncreaseViewController::moneyCilck, TouchUpInside);
    moneyView->addSubview(priceBtn);
    moneyTiShiLab = guideform::addDisclosureRow(priceBtn, "服务价格", 100, "请设置服务价格算法");
    moneyView->addSubview(line(0, 71, W));

    dispayCollectionView->reloadData();
    relayout();
}

// Places the price row below the pictures, or directly below the texts for types "41" and "42",
// whose picture section is hidden. In that second case the row starts at 15 + 153 = 168 and ends
// at 240, so the content is 250 high. Call it after any change to the number of pictures or to the
// loaded type.
void YTService_IncreaseViewController::relayout() {
    if (!dispayCollectionView) return;
    const std::string type = loadedType();
    if (type == "41" || type == "42") {
        DisplayView->setAlpha(0);
        // The last line of serviceView now sits right above this one, so the two would show as a
        // double line. The removal is permanent, and a later call simply finds no such view.
        if (auto l = moneyView->viewWithTag(kPriceTopLine)) l->removeFromSuperview();
        Rect f = moneyView->frame();
        moneyView->setFrame({f.x(), serviceView->endY(), f.width(), f.height()});
    } else {
        // The extra one is the add tile: two kept pictures and one new one need room for four
        // tiles. The count must agree with numberOfItemsInSection.
        guideform::fitGrid(dispayCollectionView, DisplayView, view()->W(),
                           zhanshiArray.size() + dispayArray.size() + 1);
        Rect f = moneyView->frame();
        moneyView->setFrame({f.x(), DisplayView->endY(), f.width(), f.height()});
    }
    scrollView->setContentSize({scrollView->W(), moneyView->endY() + 10});
}

// ---- loading a service ----

void YTService_IncreaseViewController::bianJiLoadDatas() {
    indexStatc = 0;
    // The page's values are only data in the address.
    const std::string path = "/service15/detail?service_id=" + percentEncode(serviceID) +
                             "&status=" + percentEncode(serviceStatc.stringValue());
    net::RQHttpKit::AsyncRequestApi(path, "POST", paramDic(Value()), self(),
                                    handler(&YTService_IncreaseViewController::bianJiSuccessful),
                                    handler(&YTService_IncreaseViewController::bianJiFailure), view());
}

void YTService_IncreaseViewController::bianJiSuccessful(const Value& answer) {
    const Value& body = answer["respBody"];
    // Text in place of an object means there is no service to edit, so the screen closes itself
    // after a second, long enough to show the message.
    if (body.isString()) {
        alertShowWithMsg("数据异常");
        leaveAfter(1.0);
        return;
    }
    dataDic = body.isObject() ? body : Value::object();
    if (dataDic.count() == 0) return;
    // The form has to exist before the lines below, which write into its fields and switch them
    // off.
    serviceIncreaseView();
    const std::string type = loadedType();
    // The type, name and description of a server service cannot be changed here, but the price
    // can. Pictures are locked only for "41" and "42"; "43", "44", "51" and "52" still accept
    // them.
    if (isServerType(type)) {
        typeDic = Value::object({{"type", type}, {"name", typeName(type)}});
        typeBtn->setUserInteractionEnabled(false);
        serviceNameTxt->setUserInteractionEnabled(false);
        serviceDescriptionTxt->setUserInteractionEnabled(false);
        if (type == "41" || type == "42") dispayCollectionView->setUserInteractionEnabled(false);
        moneyView->setAlpha(1);
    } else if (type == "1" || type == "2") {
        typeDic = typeArray()[size_t(type == "1" ? 0 : 1)];
    }
    // A code outside the table leaves the type to be chosen again.
    typeLab->setText(typeDic["name"].isString() ? typeDic["name"].stringValue() : "请选择服务类型");
    serviceNameTxt->setText(dataDic["service_TITLE"].stringValue());
    serviceDescriptionTxt->setText(dataDic["service_CONTENT"].stringValue());
    const std::string imgs = dataDic["service_IMG"].isString() ? dataDic["service_IMG"].stringValue() : "";
    // Empty parts are skipped, so "a.jpg,,b.jpg" gives two pictures and an empty text gives none,
    // instead of a blank tile that would use up one of the three places.
    if (!imgs.empty())
        for (auto& name : componentsSeparatedBy(imgs, ","))
            if (!name.empty()) zhanshiArray.push_back(name);
    const Value& rule = dataDic["setprice"];
    // Without a usable rule moneyStr stays unset, and saveArguments then leaves the price out.
    if (rule.isString() || rule.isNumber()) moneyStr = rule.stringValue();
    moneyTiShiLab->setText(guideform::priceHint(moneyStr, "请设置服务价格算法"));
    dispayCollectionView->reloadData();
    relayout();
}

void YTService_IncreaseViewController::bianJiFailure(const Value& failure) {
    // When the login has lapsed no message is shown, because LoginSuccessful repeats the load.
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

// ---- type sheet ----

void YTService_IncreaseViewController::typeCilck(ViewPtr) {
    view()->endEditing(true);
    auto root = view();
    const double W = root->W(), H = root->H();
    auto cover = std::make_shared<View>(root->bounds());
    cover->setTag(kSheetCover);
    cover->setBackgroundColor(Color::clear());
    root->addSubview(cover);
    auto sheet = std::make_shared<View>(Rect{0, H, W, 244});
    sheet->setTag(kTypeSheet);
    sheet->setBackgroundColor(Color::white());
    root->addSubview(sheet);
    auto bar = std::make_shared<View>(Rect{0, 0, W, 44});
    bar->setBackgroundColor(Color::rgb(240, 240, 240));
    sheet->addSubview(bar);
    auto button = [&](const std::string& title, double x, int64_t tag) {
        auto b = std::make_shared<Button>(Rect{x, 0, 60, 44});
        b->setTitle(title);
        b->setTitleColor(kBlue);
        b->titleLabel()->font = Font::system(15);
        b->setTag(tag);
        b->addTarget(this, &YTService_IncreaseViewController::CaneladdDoneCilck, TouchUpInside);
        bar->addSubview(b);
    };
    button("取消", 0, kSheetCancel);
    button("确定", W - 60, kSheetDone);
    typePicker = std::make_shared<PickerView>(Rect{0, 44, W, 200});
    auto me = weak_from_this().lock();
    // The aliasing constructor gives a pointer to the picker's interface that shares ownership
    // with the controller, instead of starting a second reference count for the same object.
    typePicker->setDataSource(std::shared_ptr<PickerViewDataSource>(me, static_cast<PickerViewDataSource*>(this)));
    typePicker->setDelegate(std::shared_ptr<PickerViewDelegate>(me, static_cast<PickerViewDelegate*>(this)));
    typePicker->selectRow(0, 0);
    sheet->addSubview(typePicker);
    // An unset row means the wheel has not been turned since the sheet opened, and
    // CaneladdDoneCilck relies on that difference.
    pickedRow_.reset();
    View::animate(0.3, [sheet, H] {
        Rect f = sheet->frame();
        sheet->setFrame({f.x(), H - f.height(), f.width(), f.height()});
    });
}

int YTService_IncreaseViewController::numberOfRowsInComponent(PickerView&, int) {
    return int(typeArray().count());
}

std::string YTService_IncreaseViewController::titleForRow(PickerView&, int row, int) {
    // A negative row is raised to 0 first, since converting it to size_t would give a huge index.
    return typeArray()[size_t(std::max(0, row))]["name"].stringValue();
}

void YTService_IncreaseViewController::didSelectRow(PickerView&, int row, int) {
    // The sign is tested before the conversion, so the stored row is a valid index into typeArray.
    if (row >= 0 && size_t(row) < typeArray().count()) pickedRow_ = row;
}

// Serves both sheet buttons: either one closes the sheet, but only the one tagged kSheetDone goes
// on to change the type.
void YTService_IncreaseViewController::CaneladdDoneCilck(ViewPtr sender) {
    auto root = view();
    if (auto cover = root->viewWithTag(kSheetCover)) cover->removeFromSuperview();
    if (auto sheet = root->viewWithTag(kTypeSheet)) {
        const double H = root->H();
        // It takes the touches while it slides away.
        if (sheet->frame().y() < H) sheetGoes(*sheet, 0.3);
        View::animate(
            0.3,
            [sheet, H] {
                Rect f = sheet->frame();
                sheet->setFrame({f.x(), H, f.width(), f.height()});
            },
            [sheet](bool) { sheet->removeFromSuperview(); });
    }
    if (!sender || sender->tag() != kSheetDone) return;
    // A turned wheel decides the type. If it was not turned, a type already chosen stays, and with
    // none chosen the first entry, "美食", is taken.
    if (pickedRow_) typeDic = typeArray()[size_t(*pickedRow_)];
    else if (typeDic.count() == 0) typeDic = typeArray()[0];
    typeLab->setText(typeDic["name"].stringValue());
}

// ---- texts ----

size_t YTService_IncreaseViewController::limitOf(const TextField& tf) const {
    if (&tf == serviceNameTxt.get()) return kNameLimit;
    if (&tf == serviceDescriptionTxt.get()) return kDescriptionLimit;
    return SIZE_MAX;
}

// ---- pictures ----

int YTService_IncreaseViewController::numberOfItemsInSection(CollectionView&, int) {
    // One more than the pictures, for the add tile, which remains even when the limit is reached;
    // tapping it then brings a message instead of the source sheet.
    return int(zhanshiArray.size() + dispayArray.size() + 1);
}

// Rows run over the kept pictures, then the new ones, then the add tile. With two kept and one
// new, rows 0 and 1 are addresses, row 2 is JPEG data and row 3 adds a picture.
CollectionViewCellPtr YTService_IncreaseViewController::cellForItemAtIndexPath(CollectionView& cv,
                                                                               const IndexPath& ip) {
    auto cell = cv.dequeueReusableCell<YTAttractionsCollectionViewCell>("Cell", ip);
    if (!cell) return std::make_shared<YTAttractionsCollectionViewCell>();
    const size_t row = size_t(ip.item());
    // Cells are reused, so one that last served as the add tile or showed another picture has to
    // be reset before it is filled.
    guideform::resetTile(*cell);
    // The tag carries the row to shanchuCilck: row 2 becomes 502.
    cell->shanchuBtn->setTag(kDeleteBase + int64_t(row));
    if (row < zhanshiArray.size() + dispayArray.size()) {
        guideform::showPicture(*cell, row, zhanshiArray, dispayArray);
        guideform::liveTile(*cell, kDeleteBase + int64_t(row));
        cell->shanchuBtn->addTarget(this, &YTService_IncreaseViewController::shanchuCilck, TouchUpInside);
    } else {
        guideform::addTile(*cell, "all_main_btn_sctp");
    }
    return cell;
}

void YTService_IncreaseViewController::didSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) {
    const size_t all = zhanshiArray.size() + dispayArray.size();
    if (size_t(ip.item()) < all) return;
    if (all >= kMaxPictures) return alertShowWithMsg("最多只能选择3张");
    guideform::showSourceSheet(*this, kSourceSheetTag);
}

void YTService_IncreaseViewController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
    // Sheets with another tag belong to the base class and must still reach it.
    if (sheet.tag() != kSourceSheetTag) return YTBaseViewController::actionSheetClickedButtonAtIndex(sheet, index);
    photoFlow_->sheetAnswered(*this, sheet, index);
}

// Receives the picture from the photo flow. A null image, or one that cannot be turned into JPEG,
// is dropped without a message and leaves the form as it was.
void YTService_IncreaseViewController::cropped(const ImagePtr& image) {
    // Kept and new pictures together stay within the limit.
    if (!image || zhanshiArray.size() + dispayArray.size() >= kMaxPictures) return;
    auto jpeg = guideform::jpegOf(image);
    if (!jpeg) return;
    dispayArray.push_back(std::move(*jpeg));
    dispayCollectionView->reloadData();
    // One more tile can need another grid row, which moves the price row and the end of the scroll
    // area.
    relayout();
}

void YTService_IncreaseViewController::shanchuCilck(ViewPtr sender) {
    // Subtracting the base turns tag 501 back into index 1 of the combined sequence. When nothing
    // was removed there is nothing to redraw.
    if (!sender || !guideform::removePicture(zhanshiArray, dispayArray, sender->tag() - kDeleteBase)) return;
    // Deleting shifts the later pictures down by one, so the tiles must be reloaded to carry tags
    // that match their new indexes.
    dispayCollectionView->reloadData();
    relayout();
}

// ---- price rule ----

void YTService_IncreaseViewController::moneyCilck(ViewPtr) {
    // Hands the current rule to the price screen; its answer comes back as a notification to
    // moneyNotif, not as a return value.
    guideform::openPriceRule(*this, "服务价格规则", moneyStr);
    guideform::observe(this, YTGuide_PriceViewController::kAnswerNotification,
                       &YTService_IncreaseViewController::moneyNotif);
}

void YTService_IncreaseViewController::moneyNotif(const Value& userInfo) {
    moneyStr = guideform::priceRuleFrom(userInfo);
    moneyTiShiLab->setText(guideform::priceHint(moneyStr, "请设置服务价格算法"));
    // The subscription covers one answer only; moneyCilck makes a new one at the next opening.
    NotificationCenter::defaultCenter().removeObserver(this, YTGuide_PriceViewController::kAnswerNotification);
}

// ---- saving ----

void YTService_IncreaseViewController::PreservationClick(ViewPtr) {
    view()->endEditing(true);
    if (typeDic.count() == 0) return alertString("请选择服务类型");
    // A null field means the form has not been built. The description field is created in the same
    // method, so it needs no null test of its own.
    if (!serviceNameTxt || serviceNameTxt->text().empty()) return alertString("请填写服务名称");
    if (serviceDescriptionTxt->text().empty()) return alertString("请填写服务描述");
    // The rule is demanded only where the price row is visible, that is, for a loaded service of a
    // server type. "美食" and "住宿" can be saved without one.
    if (!isNewService() && isServerType(loadedType()) && (!moneyStr || moneyStr->empty()))
        return alertString("请设置服务价格算法");
    guideform::ask(*this, "确认提交吗？", kSubmitAlert);
}

void YTService_IncreaseViewController::backClick(ViewPtr) {
    guideform::ask(*this, "有未保存数据，确定退出吗？", kLeaveAlert);
}

void YTService_IncreaseViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    // A true result means the alert was the save or leave question and has been dealt with; other
    // alerts go to the base class.
    if (guideform::answerSaveOrLeave(*this, alert, index, kSubmitAlert, kLeaveAlert, [this] { submit(); })) return;
    YTBaseViewController::alertViewClickedButtonAtIndex(alert, index);
}

// The save sends picture names, and new pictures get theirs from the upload, so the upload has to
// finish first. With no new pictures that step is skipped.
void YTService_IncreaseViewController::submit() {
    if (!dispayArray.empty()) imgLoadData();
    else LoadDatas();
}

void YTService_IncreaseViewController::imgLoadData() {
    indexStatc = 1;
    // LoginSuccessful can call this method directly, without the test in submit.
    if (dispayArray.empty()) return LoadDatas();
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/fs/upload"), dispayArray, net::uploadPartNames(dispayArray.size()),
                                    net::uploadForm(dispayArray.size()), self(),
                                    handler(&YTService_IncreaseViewController::imgSuccessful),
                                    handler(&YTService_IncreaseViewController::imgFailure), view());
}

void YTService_IncreaseViewController::imgSuccessful(const Value& answer) {
    auto names = net::uploadedNames(answer, dispayArray.size());
    if (!names) return alertShowWithMsg(net::kMsgNotJson);
    // dispayArray keeps its data until the save succeeds, so for that time the new pictures are in
    // both vectors. With one kept and two new, zhanshiArray grows to three and uploadedNames_ is
    // 2, which lets Failure go back to the one kept name.
    zhanshiArray.insert(zhanshiArray.end(), names->begin(), names->end());
    uploadedNames_ = names->size();
    LoadDatas();
}

void YTService_IncreaseViewController::imgFailure(const Value& failure) {
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

// Reads the form as it is at the call, so with new pictures it must run after imgSuccessful has
// added their names. The price is sent only if a rule is set, and the id and status only for an
// existing service.
Value YTService_IncreaseViewController::saveArguments() const {
    const std::string imgs = guideform::joined(zhanshiArray);
    Value args = Value::object({{"serviceTitle", serviceNameTxt ? serviceNameTxt->text() : ""},
                                {"serviceContent", serviceDescriptionTxt ? serviceDescriptionTxt->text() : ""},
                                {"serviceType", typeDic["type"].stringValue()},
                                {"serviceImg", imgs}});
    if (moneyStr) args.set("price", *moneyStr);
    if (!isNewService()) {
        args.set("serviceId", serviceID);
        // The status comes from the loaded service, not from serviceStatc, which is used for the
        // load request.
        const Value& status = dataDic["status"];
        if (status.isString() || status.isNumber()) args.set("status", status.stringValue());
    }
    return args;
}

void YTService_IncreaseViewController::LoadDatas() {
    // Set here as well as in imgLoadData, so a lapse during the save is not mistaken for one
    // during the upload.
    indexStatc = 2;
    const std::string path = isNewService() ? "/service15/addService" : "/service15/updateService";
    net::RQHttpKit::AsyncRequestApi(path, "POST", paramDic(saveArguments()), self(),
                                    handler(&YTService_IncreaseViewController::Successful),
                                    handler(&YTService_IncreaseViewController::Failure), view());
}

void YTService_IncreaseViewController::Successful(const Value&) {
    uploadedNames_ = 0;
    dispayArray.clear();
    // Tells the list screen that opened this editor to reload its page. The post comes before the
    // delayed closing, so the list can refresh while the message is still shown.
    NotificationCenter::defaultCenter().post(kSavedNotification, Value(), Value(), weak_from_this().lock());
    alertShowWithMsg("保存成功");
    leaveAfter(1.0);
}

void YTService_IncreaseViewController::Failure(const Value& failure) {
    // The names of this save's upload go again, so the next submit uploads
    // the new pictures afresh and no name is sent twice.
    guideform::dropUploaded(zhanshiArray, uploadedNames_);
    // The names are dropped before this test because a lapsed login returns here, and the repeated
    // submit would otherwise add the same pictures a second time.
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

// Lets the base class finish the login, then repeats the request that was interrupted. With -1 no
// request has been started and nothing is repeated.
void YTService_IncreaseViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    switch (indexStatc) {
        case 0: bianJiLoadDatas(); break;
        case 1: imgLoadData(); break;
        // Goes back to submit instead of LoadDatas: Failure has already dropped the uploaded
        // names, so new pictures must be uploaded again before the save.
        case 2: submit(); break;
        default: break;
    }
}

