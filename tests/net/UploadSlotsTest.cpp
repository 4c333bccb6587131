// The picture upload's form and answer for photos numbered by their slot.

#include <gtest/gtest.h>

#include "net/Envelope.h"

using plat::Value;

namespace {

TEST(UploadSlots, TheFormAndPartsFollowTheSlotNumbers) {
    // Slot 2 alone gives file2 and suffix2, not file1: the number comes from the slot, not from
    // its position in the list.
    EXPECT_EQ(net::uploadFormForSlots({2}), Value::object({{"id", "I"}, {"file2", "file2"}, {"suffix2", "jpg"}}));
    EXPECT_EQ(net::uploadPartNamesForSlots({1, 3}), (std::vector<std::string>{"file1", "file3"}));
    EXPECT_EQ(net::uploadFormForSlots({}), Value::object({{"id", "I"}}));
    // Slots 1..n are the numbered form.
    EXPECT_EQ(net::uploadFormForSlots({1, 2, 3}), net::uploadForm(3));
}

TEST(UploadSlots, EveryPartSentNeedsItsStoredName) {
    // Wraps a body in the same answer code for each row, so the rows differ only in respBody and
    // in the slots sent.
    const auto answer = [](Value body) { return Value::object({{"errCode", "0000"}, {"respBody", std::move(body)}}); };
    struct Case {
        const char* name;
        Value body;
        std::vector<size_t> slots;
        // nullopt means that the answer is refused. It differs from an empty list, which is the
        // right result when nothing was sent.
        std::optional<std::vector<std::string>> names;
    } cases[] = {
        {"both present", Value::object({{"file1", "a.jpg"}, {"file3", "c.jpg"}}), {1, 3},
         std::vector<std::string>{"a.jpg", "c.jpg"}},
        {"a name for a part not sent is ignored", Value::object({{"file1", "a.jpg"}, {"file2", "b.jpg"}}), {2},
         std::vector<std::string>{"b.jpg"}},
        {"one missing", Value::object({{"file1", "a.jpg"}}), {1, 3}, std::nullopt},
        {"one empty", Value::object({{"file1", "a.jpg"}, {"file3", ""}}), {1, 3}, std::nullopt},
        {"one a number", Value::object({{"file1", "a.jpg"}, {"file3", 3}}), {1, 3}, std::nullopt},
        {"no body", Value(), {1}, std::nullopt},
        {"nothing sent", Value(), {}, std::vector<std::string>{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One bad name spoils the whole answer: for slots 1 and 3 with file1 a.jpg and file3
        // empty, the result is nullopt and not a list with a.jpg alone.
        EXPECT_EQ(net::uploadedNamesForSlots(answer(c.body), c.slots), c.names);
    }
}

}  // namespace
