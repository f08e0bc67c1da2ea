#pragma once
// The Internet message text of a CDO message: headers without CR or LF inside a value, non-ASCII text
// as RFC 2047 UTF-8 words, a base64 body with CR LF lines, attachments as multipart/mixed.
#include <string>
#include <string_view>
#include <vector>

#include "platform/mail/CdoMail.h"

namespace Mail {

struct TMailbox {
    std::string DisplayName;
    std::string Address;
};

// "Name <address>", "\"Name\" <address>" or a bare address; blanks around trimmed.
TMailbox ParseMailbox(std::string_view AText);
// Items separated by "," or ";" outside quotes and angle brackets; empty items dropped.
std::vector<TMailbox> ParseMailboxList(std::string_view AText);

// A header value with every CR and LF removed.
std::string CleanHeaderValue(std::string_view AText);
// The text as it may stand after "Name: " in a header: unchanged when it is short printable ASCII,
// else RFC 2047 encoded words of at most 75 characters folded with CR LF and a blank.
std::string EncodeHeaderText(std::string_view AText);

// The whole message for the DATA command, CR LF line ends. Raises EMailComposeError when an attachment
// cannot be read.
std::string ComposeMimeMessage(const TCdoMessage& AMessage);

}  // namespace Mail
