#pragma once
// A real SMTP server on a free loopback port for the mail tests (smtp_server.py over aiosmtpd, run with
// /usr/bin/python3), its certificate made by openssl at test time, and what it received.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/E2eKit.h"
#include "platform/service/ChildProcess.h"

namespace MailTest {

// A self-signed certificate for the names (e.g. "IP:127.0.0.1,DNS:localhost") with its key, as
// <AFolder>/<AStem>.pem and <AStem>.key; false when openssl failed.
inline bool MakeServerCertificate(const std::string& AFolder, const std::string& AStem,
                                  const std::string& ANames) {
    return service::RunChildProcess({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                     "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                                     AFolder + "/" + AStem + ".key", "-out", AFolder + "/" + AStem + ".pem",
                                     "-subj", "/CN=Test", "-addext", "subjectAltName=" + ANames, "-days", "2"},
                                    60000) == 0;
}

inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct TReceived {
    std::string From;
    std::vector<std::string> Recipients;
    std::vector<std::pair<std::string, std::string>> Headers;  // decoded values
    std::string Body;
    std::string BodyType;
    std::string BodyCharset;
    std::vector<std::pair<std::string, std::string>> Attachments;  // file name, base64 content

    std::vector<std::string> HeaderValues(const std::string& AName) const {
        std::vector<std::string> values;
        for (const auto& [name, value] : Headers)
            if (name == AName) values.push_back(value);
        return values;
    }
};

class TSmtpServer {
public:
    // AArgs: the script's options beyond --out (e.g. {"--mode", "tls", "--login", "jan:haslo"}).
    explicit TSmtpServer(const std::vector<std::string>& AArgs) {
        std::vector<std::string> command = {"/usr/bin/python3", "-W", "ignore", Script(), "--out",
                                            FFolder.Path()};
        command.insert(command.end(), AArgs.begin(), AArgs.end());
        FProgram = std::make_unique<e2e::TProgram>(command);
        if (!FProgram->WaitForOutput("READY ")) throw std::runtime_error("SMTP server: " + FProgram->Output());
        const std::string output = FProgram->Output();
        FPort = std::stoi(output.substr(output.find("READY ") + 6));
    }

    int Port() const { return FPort; }
    std::vector<TReceived> Messages() const {
        std::vector<TReceived> messages;
        for (int n = 1; std::filesystem::exists(FFolder.File(std::to_string(n) + ".json")); ++n) {
            const auto json = nlohmann::json::parse(e2e::ReadText(FFolder.File(std::to_string(n) + ".json")));
            TReceived r;
            r.From = json["from"];
            r.Recipients = json["rcpt"].get<std::vector<std::string>>();
            for (const auto& h : json["headers"]) r.Headers.emplace_back(h[0], h[1]);
            r.Body = json["body"];
            r.BodyType = json["body_type"];
            r.BodyCharset = json["body_charset"];
            for (const auto& a : json["attachments"]) r.Attachments.emplace_back(a[0], a[1]);
            messages.push_back(r);
        }
        return messages;
    }
    // The login attempts, one "<mechanism> <login>" line each.
    std::string AuthLog() const { return e2e::ReadText(FFolder.File("auth.log")); }

private:
    static std::string Script() { return std::string(QUILL_TEST_DATA) + "/platform/mail/smtp_server.py"; }

    e2e::TTempDir FFolder;
    std::unique_ptr<e2e::TProgram> FProgram;
    int FPort = 0;
};

}  // namespace MailTest
