#pragma once
// What a payment service does besides answering the program: it tells the
// merchant's server what the person did with one payment handed to it
// (confirmed, failed or cancelled on its page), and the merchant's result
// query goes by that word, never by the answer the program received. The
// stand-ins play the service only for a sample world on this machine: a
// notice goes to a loopback "http://" address and nowhere else.

#include <string>

namespace plat {

enum class PaymentAnswer { Confirm, Fail, Cancel };

// POSTs the form fields "handoff" (when not empty) and "answer" ("confirm",
// "fail", "cancel") to the address, in the background; the reply is not read.
// False, and nothing sent, when the address is not loopback http.
bool sendPaymentNotice(const std::string& address, const std::string& handoff, PaymentAnswer answer);

// "http://127.0.0.1…", "http://localhost…", "http://[::1]…".
bool isLoopbackHttpAddress(const std::string& address);

}  // namespace plat
