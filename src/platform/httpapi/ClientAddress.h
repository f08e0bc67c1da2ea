#pragma once
// The client address as text, in the form clients, firewalls and `ss` write it, so that the log and
// the stored sessions can be searched for it.
#include <string>

#include "platform/httpapi/HttpApi.h"

namespace httpapi {

// IPv4 as "a.b.c.d". IPv6 as RFC 5952 gives it: lower-case groups without leading zeros, the longest
// run of two or more zero groups (the first of equal runs) written "::"; an IPv4-mapped address
// (::ffff:a.b.c.d) as its IPv4 form. Empty for any other family.
std::string ClientAddressText(const TAddress& AAddress);

}  // namespace httpapi
