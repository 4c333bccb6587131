/*
 * Runs net::checkServerAddress over two tables of addresses. The result carries a hostPort text
 * and an error text, and in both tables one of the two is empty. Accepted addresses lose an http
 * prefix in either letter case and a closing slash, while refused ones give a reason that is
 * matched by a fragment. Each row is traced by its input, so a failure names the address.
 */
#include <gtest/gtest.h>

#include "net/ServerAddress.h"

TEST(ServerAddressTest, TakesHostAndPortWithOrWithoutTheHttpPrefix) {
    struct Case {
        const char* given;
        const char* hostPort;
    };
    for (const Case& c : {Case{"127.0.0.1:8095", "127.0.0.1:8095"}, Case{"http://127.0.0.1:8095", "127.0.0.1:8095"},
                          Case{"HTTP://example.com/", "example.com"}, Case{"example.com", "example.com"},
                          Case{"http://[::1]:80", "[::1]:80"}, Case{"api-2.example.com:65535", "api-2.example.com:65535"}}) {
        SCOPED_TRACE(c.given);
        auto a = net::checkServerAddress(c.given);
        EXPECT_EQ(a.error, "");
        EXPECT_EQ(a.hostPort, c.hostPort);
    }
}

TEST(ServerAddressTest, RefusesWhatNoRequestCouldReachWithAReason) {
    struct Case {
        const char* given;
        const char* why;
    };
    // The port range is pinned from both sides: 65535 passes in the table above and 65536 is
    // refused here.
    for (const Case& c : {Case{"", "empty"}, Case{"host:", "port is missing"}, Case{"http://", "host is missing"},
                          Case{":8095", "host is missing"}, Case{"https://host", "plain http only"},
                          Case{"ftp://host", "plain http only"}, Case{"host:0", "1 to 65535"},
                          Case{"host:65536", "1 to 65535"}, Case{"host:80a", "1 to 65535"},
                          Case{"host/path", "letters, digits"}, Case{"user@host", "letters, digits"},
                          Case{"ho st", "letters, digits"}, Case{"[::1", "not closed"}, Case{"[::1]x", "only a port"}}) {
        SCOPED_TRACE(c.given);
        auto a = net::checkServerAddress(c.given);
        EXPECT_EQ(a.hostPort, "");
        EXPECT_NE(a.error.find(c.why), std::string::npos) << a.error;
        // Whatever the reason, the message must also show the expected form.
        EXPECT_NE(a.error.find("HOST:PORT"), std::string::npos);
    }
}
