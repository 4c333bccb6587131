#include "guide/YTService_IncreaseViewController.h"

#include <algorithm>

#include "guide/YTAttractionsCollectionViewCell.h"
#include "guide/YTGuide_PriceViewController.h"
#include "net/Envelope.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "shell/ViewHelpers.h"

using namespace plat;

namespace {

const Color kLineGrey = Color::rgb(216, 216, 216);
const Color kBlue = Color::rgb(0, 156, 255);

ViewPtr line(double x, double y, double w) {
    auto l = std::make_shared<Label>(Rect{x, y, w, 1});
    l->setBackgroundColor(kLineGrey);
    return l;
}

LabelPtr caption(const std::string& text, Rect frame) {
    auto l = std::make_shared<Label>(frame);
    l->font = Font::system(15);
    l->setText(text);
    return l;
}

}  // namespace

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

bool YTService_IncreaseViewController::isServerType(const std::string& code) {
    return code == "41" || code == "42" || code == "43" || code == "44" || code == "51" || code == "52";
}

void YTService_IncreaseViewController::viewDidLoad() {
    photoFlow_ = std::make_shared<PhotoPickFlow>(PhotoPickFlow::Options{
        PhotoPickFlow::Choice::ByIndex,
        [this] {
            const double width = view()->W();
            return Rect{0, 100, width, width / 6 * 7};
        },
        [this](const ImagePtr& image) { cropped(image); },
        false});
    YTBaseViewController::viewDidLoad();
    view()->addSubview(addNav("新增服务", kLeftBack, kRightText));
    nav_rightBtn->setTitle("保存");
    nav_rightBtn->setImage(imageNamed(""));
    nav_rightBtn->setTitleColor(kBlue);
    if (!serviceID.empty()) {
        titleLab->setText("编辑服务");
        bianJiLoadDatas();
    } else {
        serviceIncreaseView();
    }
}

void YTService_IncreaseViewController::serviceIncreaseView() {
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
    for (double y : {0.0, 50.0, 101.0, 152.0}) serviceView->addSubview(line(0, y, W));

    typeBtn = std::make_shared<Button>(Rect{0, 1, W, 49});
    typeBtn->setBackgroundColor(Color::white());
    typeBtn->addTarget(this, &YTService_IncreaseViewController::typeCilck, TouchUpInside);
    serviceView->addSubview(typeBtn);
    typeBtn->addSubview(caption("服务类型", {10, 0, 80, 49}));
    typeLab = std::make_shared<Label>(Rect{95, 0, W - 95 - 35, 49});
    typeLab->font = Font::system(14);
    typeLab->textColor = Color::rgb(150, 150, 150);
    typeLab->textAlignment = TextAlignment::Right;
    typeLab->setText("请选择服务类型");
    typeBtn->addSubview(typeLab);
    auto arrow = std::make_shared<ImageView>(Rect{W - 30, 0, 30, 49});
    arrow->setImage(imageNamed("icon_more"));
    arrow->setContentMode(ContentMode::Center);
    typeBtn->addSubview(arrow);

    auto field = [&](double y, const std::string& title, const std::string& placeholder) {
        serviceView->addSubview(caption(title, {10, y, 80, 50}));
        auto tf = std::make_shared<TextField>(Rect{95, y, W - 95 - 15, 50});
        tf->font = Font::system(15);
        tf->textAlignment = TextAlignment::Right;
        tf->placeholder = placeholder;
        tf->returnKeyType = ReturnKeyType::Done;
        tf->setDelegate(sharedAs<TextFieldDelegate>(this));
        tf->addTarget(this, &YTService_IncreaseViewController::changTxtCilkc, EditingChanged);
        serviceView->addSubview(tf);
        return tf;
    };
    serviceNameTxt = field(51, "服务名称", "请填写服务名称(10个文字以内)");
    serviceDescriptionTxt = field(102, "服务描述", "请填写服务描述(20个文字以内)");

    DisplayView = std::make_shared<View>(Rect{0, serviceView->endY() + 20, W, 151});
    DisplayView->setBackgroundColor(Color::white());
    scrollView->addSubview(DisplayView);
    DisplayView->addSubview(line(0, 0, W));
    auto head = caption("服务展示图片", {10, 10, 0, 0});
    const Size fit = labelAutoCalculateRectWith("服务展示图片", Font::system(15), {W, 100});
    head->setFrame({10, 10, fit.width, fit.height});
    DisplayView->addSubview(head);
    auto rule = std::make_shared<ImageView>(Rect{10, head->endY() + 10, W - 10, 1});
    rule->setImage(imageNamed("all_main_xx"));
    DisplayView->addSubview(rule);

    auto layout = std::make_shared<FlowLayout>();
    const double side = (W - 11) / 3;
    layout->itemSize = {side, side};
    layout->minimumLineSpacing = 0;
    layout->minimumInteritemSpacing = 0;
    layout->sectionInset = {0, 0, 0, 10};
    dispayCollectionView = std::make_shared<CollectionView>(Rect{0, rule->endY(), W, side}, layout);
    dispayCollectionView->setBackgroundColor(Color::clear());
    dispayCollectionView->registerClass<YTAttractionsCollectionViewCell>("Cell");
    auto me = weak_from_this().lock();
    dispayCollectionView->setDataSource(
        std::shared_ptr<CollectionViewDataSource>(me, static_cast<CollectionViewDataSource*>(this)));
    dispayCollectionView->setDelegate(
        std::shared_ptr<CollectionViewDelegate>(me, static_cast<CollectionViewDelegateFlowLayout*>(this)));
    DisplayView->addSubview(dispayCollectionView);

    moneyView = std::make_shared<View>(Rect{0, DisplayView->endY(), W, 72});
    moneyView->setBackgroundColor(Color::clear());
    moneyView->setAlpha(0);
    scrollView->addSubview(moneyView);
    auto top = line(0, 0, W);
    top->setTag(kPriceTopLine);
    moneyView->addSubview(top);
    moneyView->addSubview(line(0, 20, W));
    auto priceBtn = std::make_shared<Button>(Rect{0, 21, W, 50});
    priceBtn->setBackgroundColor(Color::white());
    priceBtn->addTarget(this, &YTService_IncreaseViewController::moneyCilck, TouchUpInside);
    moneyView->addSubview(priceBtn);
    priceBtn->addSubview(caption("服务价格", {10, 0, 100, 50}));
    moneyTiShiLab = std::make_shared<Label>(Rect{115, 0, W - 115 - 35, 50});
    moneyTiShiLab->font = Font::system(14);
    moneyTiShiLab->textColor = Color::rgb(150, 150, 150);
    moneyTiShiLab->textAlignment = TextAlignment::Right;
    moneyTiShiLab->setText("请设置服务价格算法");
    priceBtn->addSubview(moneyTiShiLab);
    auto arrow2 = std::make_shared<ImageView>(Rect{W - 30, 0, 30, 50});
    arrow2->setImage(imageNamed("icon_more"));
    arrow2->setContentMode(ContentMode::Center);
    priceBtn->addSubview(arrow2);
    moneyView->addSubview(line(0, 71, W));

    dispayCollectionView->reloadData();
    relayout();
}

void YTService_IncreaseViewController::relayout() {
    if (!dispayCollectionView) return;
    const std::string type = loadedType();
    if (type == "41" || type == "42") {
        DisplayView->setAlpha(0);
        if (auto l = moneyView->viewWithTag(kPriceTopLine)) l->removeFromSuperview();
        Rect f = moneyView->frame();
        moneyView->setFrame({f.x(), serviceView->endY(), f.width(), f.height()});
    } else {
        const size_t items = zhanshiArray.size() + dispayArray.size() + 1;
        const double side = (view()->W() - 11) / 3;
        const double gridH = double((items + 2) / 3) * side;
        Rect g = dispayCollectionView->frame();
        dispayCollectionView->setFrame({g.x(), g.y(), g.width(), gridH});
        Rect d = DisplayView->frame();
        DisplayView->setFrame({d.x(), d.y(), d.width(), dispayCollectionView->endY()});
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
    if (body.isString()) {
        alertShowWithMsg("数据异常");
        popLater();
        return;
    }
    dataDic = body.isObject() ? body : Value::object();
    if (dataDic.count() == 0) return;
    serviceIncreaseView();
    const std::string type = loadedType();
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
    if (!imgs.empty())
        for (auto& name : componentsSeparatedBy(imgs, ","))
            if (!name.empty()) zhanshiArray.push_back(name);
    const Value& rule = dataDic["setprice"];
    if (rule.isString() || rule.isNumber()) moneyStr = rule.stringValue();
    // "已设置" only for a rule that is there.
    moneyTiShiLab->setText(moneyStr && !moneyStr->empty() ? "已设置" : "请设置服务价格算法");
    dispayCollectionView->reloadData();
    relayout();
}

void YTService_IncreaseViewController::bianJiFailure(const Value& failure) {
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
    typePicker->setDataSource(std::shared_ptr<PickerViewDataSource>(me, static_cast<PickerViewDataSource*>(this)));
    typePicker->setDelegate(std::shared_ptr<PickerViewDelegate>(me, static_cast<PickerViewDelegate*>(this)));
    typePicker->selectRow(0, 0);
    sheet->addSubview(typePicker);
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
    return typeArray()[size_t(std::max(0, row))]["name"].stringValue();
}

void YTService_IncreaseViewController::didSelectRow(PickerView&, int row, int) {
    if (row >= 0 && size_t(row) < typeArray().count()) pickedRow_ = row;
}

void YTService_IncreaseViewController::CaneladdDoneCilck(ViewPtr sender) {
    auto root = view();
    if (auto cover = root->viewWithTag(kSheetCover)) cover->removeFromSuperview();
    if (auto sheet = root->viewWithTag(kTypeSheet)) {
        const double H = root->H();
        View::animate(
            0.3,
            [sheet, H] {
                Rect f = sheet->frame();
                sheet->setFrame({f.x(), H, f.width(), f.height()});
            },
            [sheet](bool) { sheet->removeFromSuperview(); });
    }
    if (!sender || sender->tag() != kSheetDone) return;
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

bool YTService_IncreaseViewController::textFieldShouldChangeCharactersInRange(TextField& tf, Range range,
                                                                             const std::string&) {
    return range.location < limitOf(tf);
}

bool YTService_IncreaseViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

void YTService_IncreaseViewController::changTxtCilkc(ViewPtr sender) {
    auto tf = std::dynamic_pointer_cast<TextField>(sender);
    if (!tf) return;
    const size_t limit = limitOf(*tf);
    if (utf16Length(tf->text()) > limit) tf->setText(utf16Substring(tf->text(), 0, limit));
}

// ---- pictures ----

int YTService_IncreaseViewController::numberOfItemsInSection(CollectionView&, int) {
    return int(zhanshiArray.size() + dispayArray.size() + 1);
}

CollectionViewCellPtr YTService_IncreaseViewController::cellForItemAtIndexPath(CollectionView& cv,
                                                                               const IndexPath& ip) {
    auto cell = cv.dequeueReusableCell<YTAttractionsCollectionViewCell>("Cell", ip);
    if (!cell) return std::make_shared<YTAttractionsCollectionViewCell>();
    const size_t row = size_t(ip.item());
    const size_t kept = zhanshiArray.size(), all = kept + dispayArray.size();
    cell->iconImgView->setContentMode(ContentMode::ScaleAspectFill);
    cell->iconImgView->setClipsToBounds(true);
    cell->shanchuBtn->removeAllTargets();
    cell->mytiteLab->setText("");
    cell->bgImgView->setImage(nullptr);
    cell->shanchuBtn->setTag(kDeleteBase + int64_t(row));
    if (row < all) {
        if (row < kept) {
            setImageWithURL(cell->iconImgView, zhanshiArray[row], imageNamed("me_pass_img1"));
        } else {
            const std::string& data = dispayArray[row - kept];
            cell->iconImgView->setImage(decodeImage(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
        }
        cell->yuanview->setCornerRadius(5);
        cell->yuanview->setClipsToBounds(true);
        cell->shanchuBtn->setUserInteractionEnabled(true);
        cell->shanchuBtn->setImage(imageNamed("all_main_btn_picdelete"));
        cell->shanchuBtn->imageView()->setContentMode(ContentMode::ScaleAspectFill);
        cell->shanchuBtn->addTarget(this, &YTService_IncreaseViewController::shanchuCilck, TouchUpInside);
    } else {
        cell->iconImgView->setImage(imageNamed("all_main_btn_sctp"));
        cell->yuanview->setCornerRadius(0);
        cell->shanchuBtn->setImage(imageNamed(""));
        cell->shanchuBtn->setUserInteractionEnabled(false);
    }
    return cell;
}

void YTService_IncreaseViewController::didSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) {
    const size_t all = zhanshiArray.size() + dispayArray.size();
    if (size_t(ip.item()) < all) return;
    if (all >= kMaxPictures) return alertShowWithMsg("最多只能选择3张");
    auto sheet = std::make_shared<ActionSheet>("选择", sharedAs<ActionSheetDelegate>(this), std::string("取消"),
                                               std::string("直接拍照"), std::vector<std::string>{"从相册中选择"});
    sheet->setTag(kSourceSheetTag);
    sheet->actionSheetStyle = ActionSheetStyle::BlackOpaque;
    sheet->showInView(view());
}

void YTService_IncreaseViewController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
    if (sheet.tag() != kSourceSheetTag) return YTBaseViewController::actionSheetClickedButtonAtIndex(sheet, index);
    photoFlow_->sheetAnswered(*this, sheet, index);
}

void YTService_IncreaseViewController::cropped(const ImagePtr& image) {
    if (!image) return;
    // Kept and new pictures together stay within the limit.
    if (zhanshiArray.size() + dispayArray.size() >= kMaxPictures) return;
    auto jpeg = PhotoPickFlow::jpeg(image);
    if (!jpeg) return;
    dispayArray.emplace_back(jpeg->begin(), jpeg->end());
    dispayCollectionView->reloadData();
    relayout();
}

void YTService_IncreaseViewController::shanchuCilck(ViewPtr sender) {
    if (!sender) return;
    const int64_t row = sender->tag() - kDeleteBase;
    const size_t kept = zhanshiArray.size();
    if (row < 0) return;
    if (size_t(row) < kept) zhanshiArray.erase(zhanshiArray.begin() + row);
    else if (size_t(row) - kept < dispayArray.size()) dispayArray.erase(dispayArray.begin() + (row - int64_t(kept)));
    else return;
    dispayCollectionView->reloadData();
    relayout();
}

// ---- price rule ----

void YTService_IncreaseViewController::moneyCilck(ViewPtr) {
    auto page = std::make_shared<YTGuide_PriceViewController>();
    page->jiemianStr = "服务价格规则";
    page->moneyJSON = moneyStr;
    if (auto nav = navigationController()) nav->pushViewController(page, true);
    std::weak_ptr<YTService_IncreaseViewController> weak =
        std::static_pointer_cast<YTService_IncreaseViewController>(shared_from_this());
    auto owner = weak_from_this().lock();
    NotificationCenter::defaultCenter().removeObserver(owner.get(), YTGuide_PriceViewController::kAnswerNotification);
    NotificationCenter::defaultCenter().addObserver(owner, YTGuide_PriceViewController::kAnswerNotification,
                                                    [weak](const Notification& n) {
                                                        if (auto me = weak.lock()) me->moneyNotif(n.userInfo);
                                                    });
}

void YTService_IncreaseViewController::moneyNotif(const Value& userInfo) {
    const Value& json = userInfo["json"];
    if (json.isString()) moneyStr = json.stringValue();
    else moneyStr.reset();
    moneyTiShiLab->setText(moneyStr && !moneyStr->empty() ? "已设置" : "请设置服务价格算法");
    NotificationCenter::defaultCenter().removeObserver(this, YTGuide_PriceViewController::kAnswerNotification);
}

// ---- saving ----

void YTService_IncreaseViewController::PreservationClick(ViewPtr) {
    view()->endEditing(true);
    if (typeDic.count() == 0) return alertString("请选择服务类型");
    if (!serviceNameTxt || serviceNameTxt->text().empty()) return alertString("请填写服务名称");
    if (serviceDescriptionTxt->text().empty()) return alertString("请填写服务描述");
    if (!isNewService() && isServerType(loadedType()) && (!moneyStr || moneyStr->empty()))
        return alertString("请设置服务价格算法");
    auto alert = std::make_shared<AlertView>("提示", "确认提交吗？", sharedAs<AlertViewDelegate>(this),
                                             std::string("取消"), std::vector<std::string>{"确定"});
    alert->setTag(kSubmitAlert);
    alert->show();
}

void YTService_IncreaseViewController::backClick(ViewPtr) {
    auto alert = std::make_shared<AlertView>("提示", "有未保存数据，确定退出吗？", sharedAs<AlertViewDelegate>(this),
                                             std::string("取消"), std::vector<std::string>{"确定"});
    alert->setTag(kLeaveAlert);
    alert->show();
}

void YTService_IncreaseViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    if (alert.tag() == kSubmitAlert) {
        if (index == 1) submit();
        return;
    }
    if (alert.tag() == kLeaveAlert) {
        if (index == 1)
            if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
        return;
    }
    YTBaseViewController::alertViewClickedButtonAtIndex(alert, index);
}

void YTService_IncreaseViewController::submit() {
    if (!dispayArray.empty()) imgLoadData();
    else LoadDatas();
}

void YTService_IncreaseViewController::imgLoadData() {
    indexStatc = 1;
    if (dispayArray.empty()) return LoadDatas();
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/fs/upload"), dispayArray, net::uploadPartNames(dispayArray.size()),
                                    net::uploadForm(dispayArray.size()), self(),
                                    handler(&YTService_IncreaseViewController::imgSuccessful),
                                    handler(&YTService_IncreaseViewController::imgFailure), view());
}

void YTService_IncreaseViewController::imgSuccessful(const Value& answer) {
    auto names = net::uploadedNames(answer, dispayArray.size());
    if (!names) return alertShowWithMsg(net::kMsgNotJson);
    zhanshiArray.insert(zhanshiArray.end(), names->begin(), names->end());
    uploadedNames_ = names->size();
    LoadDatas();
}

void YTService_IncreaseViewController::imgFailure(const Value& failure) {
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

Value YTService_IncreaseViewController::saveArguments() const {
    std::string imgs;
    for (size_t i = 0; i < zhanshiArray.size(); ++i) imgs += (i ? "," : "") + zhanshiArray[i];
    Value args = Value::object({{"serviceTitle", serviceNameTxt ? serviceNameTxt->text() : ""},
                                {"serviceContent", serviceDescriptionTxt ? serviceDescriptionTxt->text() : ""},
                                {"serviceType", typeDic["type"].stringValue()},
                                {"serviceImg", imgs}});
    if (moneyStr) args.set("price", *moneyStr);
    if (!isNewService()) {
        args.set("serviceId", serviceID);
        const Value& status = dataDic["status"];
        if (status.isString() || status.isNumber()) args.set("status", status.stringValue());
    }
    return args;
}

void YTService_IncreaseViewController::LoadDatas() {
    indexStatc = 2;
    const std::string path = isNewService() ? "/service15/addService" : "/service15/updateService";
    net::RQHttpKit::AsyncRequestApi(path, "POST", paramDic(saveArguments()), self(),
                                    handler(&YTService_IncreaseViewController::Successful),
                                    handler(&YTService_IncreaseViewController::Failure), view());
}

void YTService_IncreaseViewController::Successful(const Value&) {
    uploadedNames_ = 0;
    dispayArray.clear();
    NotificationCenter::defaultCenter().post(kSavedNotification, Value(), Value(), weak_from_this().lock());
    alertShowWithMsg("保存成功");
    popLater();
}

void YTService_IncreaseViewController::Failure(const Value& failure) {
    // The names of this save's upload go again, so the next submit uploads
    // the new pictures afresh and no name is sent twice.
    const size_t drop = std::min(uploadedNames_, zhanshiArray.size());
    zhanshiArray.erase(zhanshiArray.end() - long(drop), zhanshiArray.end());
    uploadedNames_ = 0;
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTService_IncreaseViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    switch (indexStatc) {
        case 0: bianJiLoadDatas(); break;
        case 1: imgLoadData(); break;
        case 2: submit(); break;
        default: break;
    }
}

void YTService_IncreaseViewController::popLater() {
    auto me = std::static_pointer_cast<YTService_IncreaseViewController>(shared_from_this());
    RunLoop::main().after(1.0, [me] {
        if (auto nav = me->navigationController()) nav->popViewControllerAnimated(true);
    });
}
