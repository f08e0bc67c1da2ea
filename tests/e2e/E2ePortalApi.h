/*
 * Sends one HTTP request over curl and returns its status, response headers and JSON body in a
 * TCall, whose helpers read fields of the portal's answer. HttpCall collects the body and header
 * bytes into two strings while the request runs, frees the curl handle and header list, then
 * splits the header text into pairs and parses the body.
 */
#pragma once
// A JSON client of the portal API for the end-to-end tests: one call over a fresh curl handle, with its
// status, parsed body and response headers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/Json.h"
#include "core/Text.h"
#include "e2e/E2eKit.h"

namespace e2e {

struct TCall {
    long Status = 0;
    TJson Body;
    std::vector<std::pair<std::string, std::string>> Headers;
    // Names match through SameText; the first match wins, and an absent header gives an empty
    // string.
    std::string Header(const std::string& AName) const {
        for (const auto& [name, value] : Headers)
            if (SameText(name, AName)) return value;
        return "";
    }
    const TJson& Data() const { return Body["dane"]; }
    // The error object is read only when "ok" is false; any other answer gives an empty code.
    std::string Code() const { return Body["ok"] == false ? Body["blad"]["kod"].get<std::string>() : ""; }
    std::string Message() const { return Body["ok"] == false ? Body["blad"]["komunikat"].get<std::string>() : ""; }
};

// A body is sent as JSON; for HTTPS the server's certificate is trusted through ACaFile.
inline TCall HttpCall(const std::string& AMethod, const std::string& AUrl, const std::string& ABody,
                      const std::vector<std::string>& AHeaders, const std::string& ACaFile = "") {
    TCall call;
    std::string body, headerText;
    CURL* curl = curl_easy_init();
    // The unary + turns the captureless lambda into a plain function pointer for curl's C
    // callback; returning size * count tells curl every byte was taken.
    auto append = +[](char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    };
    curl_slist* headers = nullptr;
    for (const std::string& h : AHeaders) headers = curl_slist_append(headers, h.c_str());
    if (!ABody.empty()) headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, AUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, AMethod.c_str());
    // Only POST attaches the body.
    if (AMethod == "POST") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, ABody.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headerText);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(MaxWait.count()));
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    if (!ACaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ACaFile.c_str());
    const CURLcode rc = curl_easy_perform(curl);
    // The status is read before the handle is freed below.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &call.Status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // A transfer failure fails the test but the call still returns whatever arrived.
    EXPECT_EQ(rc, CURLE_OK) << AUrl;
    // A line is split at its first colon, so the status line "HTTP/1.1 200 OK" is skipped.
    for (const std::string& line : SplitString(headerText, '\n')) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos) call.Headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
    }
    call.Body = ParseClientJson(body);
    return call;
}

}  // namespace e2e
