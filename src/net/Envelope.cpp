/*
 * Builds the form fields a request sends and judges the envelope that comes back. The functions
 * share no state; each works only on the values handed to it. The upload functions that take a
 * picture count turn it into slots and call their ForSlots counterparts, so form fields, part
 * names and answer keys follow one numbering.
 */
#include "net/Envelope.h"

namespace net {

plat::Value requestBody(const plat::Value& args) {
    plat::Value body = plat::Value::object({{"id", kClientKind}});
    if (args.isObject() || args.isArray()) body.set("plainText", args.toJson());
    return body;
}

bool isSuccessAnswer(const plat::Value& answer) {
    // The code must be text: a numeric or missing "errCode" counts as failure.
    const plat::Value& code = answer["errCode"];
    return code.isString() && code.stringValue() == kErrCodeSuccess;
}

plat::Value failureWithMessage(const std::string& msg) { return plat::Value::object({{"msg", msg}}); }

plat::Value failureAnswer(plat::Value answer) {
    if (!answer.isObject()) return failureWithMessage(kMsgNotJson);
    const plat::Value& msg = answer["msg"];
    // Only "msg" is replaced, so a handler can still read "errCode" from the answer.
    if (!msg.isString() || msg.stringValue().empty()) answer.set("msg", kMsgNotJson);
    return answer;
}

namespace {
// Slots 1 .. pictures.
std::vector<size_t> firstSlots(size_t pictures) {
    std::vector<size_t> slots;
    // Starts at 1 to match "file1": 3 gives {1, 2, 3}, and 0 gives no slots.
    for (size_t i = 1; i <= pictures; ++i) slots.push_back(i);
    return slots;
}
}  // namespace

plat::Value uploadForm(size_t pictures) { return uploadFormForSlots(firstSlots(pictures)); }

std::vector<std::string> uploadPartNames(size_t pictures) { return uploadPartNamesForSlots(firstSlots(pictures)); }

std::optional<std::vector<std::string>> uploadedNames(const plat::Value& answer, size_t pictures) {
    return uploadedNamesForSlots(answer, firstSlots(pictures));
}

plat::Value uploadFormForSlots(const std::vector<size_t>& slots) {
    plat::Value form = plat::Value::object({{"id", kClientKind}});
    for (size_t slot : slots) {
        const std::string n = std::to_string(slot);
        form.set("file" + n, "file" + n);
        form.set("suffix" + n, "jpg");
    }
    return form;
}

std::vector<std::string> uploadPartNamesForSlots(const std::vector<size_t>& slots) {
    std::vector<std::string> names;
    for (size_t slot : slots) names.push_back("file" + std::to_string(slot));
    return names;
}

std::optional<std::vector<std::string>> uploadedNamesForSlots(const plat::Value& answer,
                                                              const std::vector<size_t>& slots) {
    std::vector<std::string> names;
    for (const auto& part : uploadPartNamesForSlots(slots)) {
        const plat::Value& name = answer["respBody"][part];
        // One bad name rejects the whole answer. Names keep the order of slots, not their numbers:
        // slots {2} puts "file2"'s name at index 0.
        if (!name.isString() || name.stringValue().empty()) return std::nullopt;
        names.push_back(name.stringValue());
    }
    return names;
}

}  // namespace net
