// The client address as the log and the sessions write it: IPv4 dotted, IPv6 compressed as RFC 5952
// gives it, an IPv4-mapped address as the IPv4 address it carries.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "platform/httpapi/ClientAddress.h"

using httpapi::ClientAddressText;
using httpapi::TAddress;

namespace {

TAddress Parsed(int AFamily, const char* AText) {
    TAddress address;
    address.Family = AFamily;
    const int parsed = inet_pton(AFamily == 4 ? AF_INET : AF_INET6, AText, address.Bytes.data());
    EXPECT_EQ(parsed, 1) << AText;
    return address;
}

}  // namespace

TEST(ClientAddressText, Ipv6IsCompressedAndIpv4MappedIsIpv4) {
    const struct {
        const char* Written;  // any form inet_pton reads
        const char* Text;
    } cases[] = {
        {"fd00:1:0:0:0:0:0:abcd", "fd00:1::abcd"},
        {"0:0:0:0:0:0:0:1", "::1"},
        {"0:0:0:0:0:0:0:0", "::"},
        {"fe80:0:0:0:0:0:0:0", "fe80::"},
        {"2001:DB8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},     // equal runs: the first one
        {"2001:db8:0:0:1:0:0:0", "2001:db8:0:0:1::"},      // the longer run wins
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // one zero group stays
        {"2001:0db8:00aa:0001:9c3e:12ff:fe00:0077", "2001:db8:aa:1:9c3e:12ff:fe00:77"},
        {"ABCD:EF01:2345:6789:ABCD:EF01:2345:6789", "abcd:ef01:2345:6789:abcd:ef01:2345:6789"},
        {"0:0:0:0:0:ffff:c0a8:114", "192.168.1.20"},
        {"::ffff:10.0.0.255", "10.0.0.255"},
        {"::ffff:0:0", "0.0.0.0"},
        {"0:0:0:0:1:ffff:c0a8:114", "::1:ffff:c0a8:114"},  // not mapped: one group differs
        {"::c0a8:114", "::c0a8:114"},
    };
    for (const auto& c : cases) EXPECT_EQ(ClientAddressText(Parsed(6, c.Written)), c.Text) << c.Written;
}
