#include "urlmon/FtpUrl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    std::string text;
    bool ftp;
};

TEST(FtpUrlTest, Table) {
    const Case cases[] = {
        // What a user copies.
        {"ftp://host", true},
        {"FTP://Host/dir/file.zip", true},
        {"fTp://host.example.com/pub/", true},
        {"ftp://user:pass@host:2121/a%20b", true},
        {"ftp://user@host", true},
        {"ftp://user:@host", true},
        {"ftp://user:p:a@ss@host/", true},
        {"ftp://host?x#y", true},
        {"ftp://host/caf%E9;type=i", true},
        {"ftp://h\xC3\xB6st.example/f\xC3\xBCr", true},
        {"ftp://ho%73t/", true},
        {"ftp://192.168.1.1:21/", true},
        {"ftp://[::1]/", true},
        {"ftp://[2001:db8::7]:2121/x", true},
        {"ftp://[::ffff:1.2.3.4]", true},
        {"ftp://[1:2:3:4:5:6:7:8]", true},
        {"ftp://host:/", true},
        {"ftp://host:00021/", true},
        {"ftp://host:65535", true},
        // Other services and malformed schemes.
        {"http://host/", false},
        {"https://host/", false},
        {"mailto:x", false},
        {"ftp:/host", false},
        {"ftp:host", false},
        {"ftps://host", false},
        {"xftp://host", false},
        {"", false},
        // No host.
        {"ftp://", false},
        {"ftp:///path", false},
        {"ftp://:21/x", false},
        {"ftp://user@/", false},
        {"ftp://...", false},
        {"ftp://ho%2Fst/", false},
        {"ftp://ho%20st/", false},
        {"ftp://h%E9st/", false},
        {"ftp://ho^st/", false},
        // User information.
        {"ftp://@host", false},
        {"ftp://:pw@host", false},
        // Ports.
        {"ftp://host:0/", false},
        {"ftp://host:65536/", false},
        {"ftp://host:99999/", false},
        {"ftp://host:99999999999999999999/", false},
        {"ftp://host:-1/", false},
        {"ftp://host:2%31/", false},
        {"ftp://host:21:22/", false},
        // IPv6 literals.
        {"ftp://[::1/", false},
        {"ftp://[1:2:3:4:5:6:7:8:9]", false},
        {"ftp://[1:2:3:4:5:6:7]", false},
        {"ftp://[1::2::3]", false},
        {"ftp://[:::1]", false},
        {"ftp://[12345::1]", false},
        {"ftp://[::1.2.3.256]", false},
        {"ftp://[fe80::1%25eth0]", false},
        {"ftp://[::1]x/", false},
        {"ftp://[::1]:0/", false},
        // Escapes and bytes that no URL holds.
        {"ftp://host/%zz", false},
        {"ftp://host/%4", false},
        {"ftp://host/%", false},
        {"ftp://host/%00", false},
        {"ftp://host/a%0Ab", false},
        {"ftp://us%00er@host/", false},
        {"ftp://host/a\tb", false},
        {"ftp://host/a\nb", false},
        {"ftp://host/a b", false},
        {"ftp://host/\xFF", false},
        {"ftp://host/\xC0\xAF", false},
        {"ftp://host/\xED\xA0\x80", false},
        {"ftp://host/\xEF\xBF\xBD", false},
        {std::string("ftp://host/\x01\x02\x80\xFE", 15), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFtpUrl(c.text), c.ftp) << c.text;
    }
}

TEST(FtpUrlTest, HugeTextsAreDecidedInOnePass) {
    const std::string path(5 * 1024 * 1024, 'a');
    EXPECT_TRUE(IsFtpUrl("ftp://host/" + path));
    EXPECT_FALSE(IsFtpUrl("ftp://host/" + path + "%zz"));
    EXPECT_FALSE(IsFtpUrl("ftp://" + path + ":0"));
}

} // namespace
