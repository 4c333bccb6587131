#pragma once
// The step-by-step guide application's draft: what the four steps collected,
// one record per account. It holds identity data (birth date, province,
// contacts), so it lives in an owner-only file of the account's private
// folder, not in the shared user defaults, and goes with the account at
// sign-out and once the application has been accepted.

#include <string>

#include "platform/foundation/Value.h"

namespace earlier {

struct ApplicationDraft {
    // The uid of the signed-in account; empty when nobody is signed in.
    static std::string currentUid();
    // The draft of that account; null when there is none (or it cannot be read).
    static plat::Value load(const std::string& uid);
    static plat::Value loadCurrent() { return load(currentUid()); }
    // Replaces the whole draft; false without an account or when it cannot be written.
    static bool save(const std::string& uid, const plat::Value& draft);
    static void remove(const std::string& uid);
    // Sets the keys of `fields` in the signed-in account's draft, every other
    // key kept. Only the first step begins a draft (`start`); a later step
    // finding none stores nothing, and nothing failed. False without an
    // account or when the draft cannot be written.
    static bool start(const plat::Value& fields);
    static bool merge(const plat::Value& fields);
    static std::string path(const std::string& uid);

    // The arguments of the submission, in the order the server reads them.
    // A key the draft lacks is sent empty, so the submission never fails on it.
    static plat::Value submission(const plat::Value& draft);

    // The address rule of the contact step: name@domain with a top-level
    // domain of two letters or more.
    static bool validEmail(const std::string& text);
};

}  // namespace earlier
