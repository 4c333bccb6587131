#pragma once
// A chooser that sends one field of the personal data. On success the stored
// user takes the value, the personal data hears of it and the chooser goes; a
// lapsed session logs in again and the value is sent once more.

#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "screenkit/YTBaseViewController.h"

class YTProfileFieldViewController : public YTBaseViewController {
public:
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;

protected:
    // Sends {key: value} and remembers both for the answer and a repeat.
    void sendField(const std::string& key, const std::string& value);

    // A white row of the list: its text, and the check mark when chosen.
    static std::shared_ptr<plat::Button> chooserRow(plat::Rect frame, int64_t tag, double textInset,
                                                    const std::string& text, bool checked);

private:
    void send();
    std::string sentKey_;
    std::string sentValue_;
};
