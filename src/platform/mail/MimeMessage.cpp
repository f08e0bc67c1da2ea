/*
 * Builds the Internet message text of a TCdoMessage for SMTP DATA. ComposeMimeMessage parses From,
 * To and CC into mailboxes, writes each one through MailboxText, and encodes the subject with
 * EncodeHeaderText. It then adds Date, a random Message-ID and MIME-Version. The body is either
 * one base64 text part or a multipart/mixed body with one base64 part per attachment file. Header
 * values taken from the message go through CleanHeaderValue, so their CR and LF cannot start a new
 * header line.
 */
#include "platform/mail/MimeMessage.h"

#include <ctime>

#include "core/FileUtils.h"
#include "core/Text.h"
#include "platform/crypto/Crypto.h"

namespace Mail {

namespace {

// Being a multiple of three, a full chunk encodes without padding; only the last chunk, or one
// that Utf8Prefix shortened, ends in =.
constexpr size_t MaxEncodedChunk = 45;  // bytes: 60 base64 characters, a word of 72
constexpr size_t MaxPlainHeader = 900;  // below SMTP's line limit of 998 with the header's name

bool IsAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool NeedsEncoding(std::string_view AText) {
    // Text containing =? is encoded even when it is plain ASCII, so it cannot be read back as an
    // encoded word; text that is too long is encoded so it gets folded.
    if (AText.size() > MaxPlainHeader || AText.find("=?") != std::string_view::npos) return true;
    // Control characters, DEL and every byte of a multi-byte UTF-8 sequence force encoding.
    for (unsigned char c : AText)
        if (c < 0x20 || c >= 0x7F) return true;
    return false;
}

// The length of the longest prefix of at most AMax bytes that ends on a character boundary.
size_t Utf8Prefix(std::string_view AText, size_t AMax) {
    if (AText.size() <= AMax) return AText.size();
    // Steps back over continuation bytes (10xxxxxx) from index AMax, so the byte at the returned
    // length starts a character. Example: AMax 45 with a two-byte character at 44..45 gives 44.
    size_t n = AMax;
    while (n > 0 && (static_cast<unsigned char>(AText[n]) & 0xC0) == 0x80) --n;
    // When no lead byte was found, the text is still cut at AMax, so for AMax > 0 the result is at
    // least 1 and the encoding loop always advances.
    return n == 0 ? AMax : n;
}

std::string QuotedDisplayName(std::string_view AName) {
    std::string quoted = "\"";
    for (char c : AName) {
        // Backslash and double quote are escaped to keep the quoted-string closed; MailboxText has
        // already removed CR and LF.
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string MailboxText(const TMailbox& AMailbox) {
    const std::string address = CleanHeaderValue(AMailbox.Address);
    const std::string name = Trim(CleanHeaderValue(AMailbox.DisplayName));
    // Without a display name only the bare address is written, with no angle brackets.
    if (name.empty()) return address;
    // A name that needs encoding becomes encoded words and any other name a quoted-string, so a
    // comma or semicolon in a name cannot split the list.
    const std::string shown = NeedsEncoding(name) ? EncodeHeaderText(name) : QuotedDisplayName(name);
    return shown + " <" + address + ">";
}

std::string MailboxListText(std::string_view AList) {
    std::vector<std::string> items;
    for (const TMailbox& mailbox : ParseMailboxList(AList)) items.push_back(MailboxText(mailbox));
    // Each mailbox goes on its own folded line: comma, CR LF and a space.
    return JoinStrings(items, ",\r\n ");
}

std::string Base64Lines(std::string_view AData) {
    const std::string encoded = Crypto::Base64Encode(Crypto::AsBytes(AData));
    std::string lines;
    // Lines of 76 characters, the MIME limit for base64, each ending in CR LF; empty data gives an
    // empty string.
    for (size_t i = 0; i < encoded.size(); i += 76) lines += encoded.substr(i, 76) + "\r\n";
    return lines;
}

std::string WithCrLf(std::string_view AText) {
    std::string result;
    // Every kind of line end becomes CR LF, and a CR LF pair counts as a single break. Example:
    // "a\r\nb\nc\r" becomes "a\r\nb\r\nc\r\n".
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] == '\r') {
            result += "\r\n";
            if (i + 1 < AText.size() && AText[i + 1] == '\n') ++i;
        } else if (AText[i] == '\n') {
            result += "\r\n";
        } else {
            result += AText[i];
        }
    }
    return result;
}

// A MIME parameter value or charset: token characters only.
std::string Token(std::string_view AText, std::string_view ADefault) {
    // Keeps only letters, digits, '-', '_' and '.'. Example: " iso-8859-2;" becomes iso-8859-2,
    // and text with no such character gives ADefault.
    std::string token;
    for (char c : AText)
        if (IsAsciiAlnum(c) || c == '-' || c == '_' || c == '.') token += c;
    return token.empty() ? std::string(ADefault) : token;
}

std::string DateHeader() {
    // Fixed English names, as RFC 5322 requires, whatever the process locale.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is in seconds east of UTC and is turned into minutes here. Example: 7200 gives 120
    // and then +0200; -16200 gives -270 and then -0430.
    const long offset = local.tm_gmtoff / 60;
    char text[64];
    snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[local.tm_wday],
             local.tm_mday, months[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
             local.tm_sec, offset < 0 ? '-' : '+', labs(offset) / 60, labs(offset) % 60);
    return text;
}

std::string RandomHex(size_t ABytes) {
    return BytesToHex(Crypto::RandomBytes(ABytes));
}

std::string MessageIdDomain(const std::string& AFromAddress) {
    // The domain is the text after the last @; with no @, or no token characters after it, Token
    // returns localhost.
    const size_t at = AFromAddress.rfind('@');
    std::string domain = Token(at == std::string::npos ? "" : AFromAddress.substr(at + 1), "localhost");
    return domain;
}

// The attachment's name for Content-Disposition: quoted when plain ASCII, else RFC 2231 UTF-8.
std::string FileNameParameter(const std::string& AName) {
    bool plain = true;
    // Printable ASCII without a quote or backslash can stand inside quotes unescaped; an empty
    // name counts as plain.
    for (unsigned char c : AName) plain = plain && c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
    if (plain) return "filename=\"" + AName + "\"";
    std::string encoded = "filename*=UTF-8''";
    for (unsigned char c : AName) {
        // Letters, digits and . - _ are kept; every other byte, including each byte of a UTF-8
        // sequence, becomes % and two hex digits. Example: "a b.txt" becomes a%20b.txt.
        if (IsAsciiAlnum(static_cast<char>(c)) || c == '.' || c == '-' || c == '_')
            encoded += static_cast<char>(c);
        else
            encoded += "%" + IntToHex(c, 2);
    }
    return encoded;
}

std::string TextPart(const TCdoMessage& AMessage) {
    // The text part's own charset wins over the message-wide one, and utf-8 is used when neither
    // gives a token; the charset only labels the TextBody bytes, which are not converted.
    const std::string charset =
        Token(AMessage.TextBodyPartCharset.empty() ? AMessage.BodyPartCharset : AMessage.TextBodyPartCharset,
              "utf-8");
    return "Content-Type: text/plain; charset=" + charset +
           "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(WithCrLf(AMessage.TextBody));
}

std::string AttachmentPart(const std::string& APath) {
    std::string data;
    try {
        // An unreadable file becomes EMailComposeError with the reader's message, the error the
        // header promises for attachments.
        data = ReadFileBytes(APath);
    } catch (const Exception& e) {
        throw EMailComposeError(e.Message());
    }
    // Only the file name from the path is shown, with CR and LF removed.
    const std::string name = CleanHeaderValue(ExtractFileName(APath));
    return "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; " +
           FileNameParameter(name) + "\r\n\r\n" + Base64Lines(data);
}

}  // namespace

TMailbox ParseMailbox(std::string_view AText) {
    const std::string text = Trim(AText);
    TMailbox mailbox;
    // The last < is taken, so a name that contains < still parses; text that does not end in > is
    // a bare address as a whole.
    const size_t open = text.rfind('<');
    if (open == std::string::npos || text.back() != '>') {
        mailbox.Address = text;
        return mailbox;
    }
    mailbox.Address = Trim(text.substr(open + 1, text.size() - open - 2));
    std::string name = Trim(text.substr(0, open));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        std::string unquoted;
        for (size_t i = 1; i + 1 < name.size(); ++i) {
            // A backslash makes the next character literal, but a backslash just before the
            // closing quote is kept as it is.
            if (name[i] == '\\' && i + 2 < name.size()) ++i;
            unquoted += name[i];
        }
        name = unquoted;
    }
    mailbox.DisplayName = name;
    return mailbox;
}

std::vector<TMailbox> ParseMailboxList(std::string_view AText) {
    std::vector<TMailbox> list;
    std::string item;
    bool quoted = false, angled = false;
    auto flush = [&] {
        if (!Trim(item).empty()) list.push_back(ParseMailbox(item));
        item.clear();
    };
    for (char c : AText) {
        // Quotes toggle only outside angle brackets and brackets count only outside quotes.
        // Example: "\"Doe, Ann\" <a@x>, b@y" gives two mailboxes.
        if (c == '"' && !angled) quoted = !quoted;
        if (!quoted && c == '<') angled = true;
        if (!quoted && c == '>') angled = false;
        if (!quoted && !angled && (c == ',' || c == ';')) {
            flush();
            continue;
        }
        item += c;
    }
    // Flushes the last item, which has no separator after it; flush drops blank items such as the
    // one between ",,".
    flush();
    return list;
}

std::string CleanHeaderValue(std::string_view AText) {
    std::string clean;
    for (char c : AText)
        if (c != '\r' && c != '\n') clean += c;
    return clean;
}

std::string EncodeHeaderText(std::string_view AText) {
    const std::string text = CleanHeaderValue(AText);
    // Short printable ASCII is returned unchanged, only with CR and LF removed.
    if (!NeedsEncoding(text)) return text;
    std::vector<std::string> words;
    // Each chunk of at most 45 bytes becomes its own word, so no character is split across two
    // words.
    for (std::string_view rest = text; !rest.empty();) {
        const size_t n = Utf8Prefix(rest, MaxEncodedChunk);
        words.push_back("=?UTF-8?B?" + Crypto::Base64Encode(Crypto::AsBytes(rest.substr(0, n))) + "?=");
        rest.remove_prefix(n);
    }
    // Decoders ignore the folding blank between adjacent encoded words, so the text rejoins
    // without spaces.
    return JoinStrings(words, "\r\n ");
}

std::string ComposeMimeMessage(const TCdoMessage& AMessage) {
    const TMailbox from = ParseMailbox(AMessage.From);
    std::string text = "From: " + MailboxText(from) + "\r\n";
    text += "To: " + MailboxListText(AMessage.To) + "\r\n";
    // Cc is written only when the list has a non-blank item; BCC never appears in the text.
    if (!ParseMailboxList(AMessage.CC).empty()) text += "Cc: " + MailboxListText(AMessage.CC) + "\r\n";
    text += "Subject: " + EncodeHeaderText(AMessage.Subject) + "\r\n";
    text += "Date: " + DateHeader() + "\r\n";
    // Sixteen random bytes give 32 hex characters before the @.
    text += "Message-ID: <" + RandomHex(16) + "@" + MessageIdDomain(from.Address) + ">\r\n";
    text += "MIME-Version: 1.0\r\n";
    // Without attachments the text part's headers follow the message headers directly.
    if (AMessage.Attachments.empty()) return text + TextPart(AMessage);
    // The boundary starts with =_, a pair base64 output never contains, so no encoded line can
    // match it.
    const std::string boundary = "=_quill_" + RandomHex(12);
    text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    text += "--" + boundary + "\r\n" + TextPart(AMessage);
    for (const std::string& path : AMessage.Attachments)
        text += "--" + boundary + "\r\n" + AttachmentPart(path);
    // Every part ends in CR LF, since Base64Lines and the header block both end with one, so each
    // delimiter starts its own line.
    return text + "--" + boundary + "--\r\n";
}

}  // namespace Mail
