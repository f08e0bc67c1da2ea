#pragma once
// What the server tests share: a handler that records requests, a libcurl client and a temporary folder.
#include <curl/curl.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "http/uHuxHttp.h"
#include "platform/httpapi/RawHttpClient.h"

namespace servertest {

// Records every request it is handed and answers with Reply (by default a small JSON).
class TRecorder {
public:
    std::function<THuxHttpResponse(const THuxHttpRequest&)> Reply = [](const THuxHttpRequest&) {
        return JsonResponse(200, "{\"ok\":true}");
    };

    THuxHttpHandler Handler() {
        return [this](const THuxHttpRequest& request) {
            {
                std::lock_guard lock(FMutex);
                FRequests.push_back(request);
            }
            return Reply(request);
        };
    }
    size_t Count() {
        std::lock_guard lock(FMutex);
        return FRequests.size();
    }
    THuxHttpRequest Last() {
        std::lock_guard lock(FMutex);
        return FRequests.empty() ? THuxHttpRequest() : FRequests.back();
    }

private:
    std::mutex FMutex;
    std::vector<THuxHttpRequest> FRequests;
};

struct TCurlAnswer {
    CURLcode Code = CURLE_OK;
    long Status = 0;
    std::string Body;
    std::vector<std::string> HeaderLines;  // of the final response, without CR LF
};

struct TCurlOptions {
    std::string Method = "GET";
    std::string Body;
    std::vector<std::string> Headers;
    std::string CaFile;  // HTTPS: the certificate to trust
    std::string LocalAddress;  // the client's own address, e.g. another of 127.0.0.0/8; empty: any
    // Bounds a hang only; 0 leaves the bound to the test runner, for an answer that waits on work whose
    // length is the machine's (password checks queued before it).
    long TimeoutSeconds = 60;
};

inline TCurlAnswer CurlRequest(const std::string& url, const TCurlOptions& options = {}) {
    TCurlAnswer answer;
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    for (const auto& h : options.Headers) headers = curl_slist_append(headers, h.c_str());
    auto onBody = +[](char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    };
    auto onHeader = +[](char* data, size_t size, size_t count, void* out) {
        auto* lines = static_cast<std::vector<std::string>*>(out);
        std::string line(data, size * count);
        if (line.rfind("HTTP/", 0) == 0) lines->clear();  // a 100 Continue came first
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (!line.empty()) lines->push_back(line);
        return size * count;
    };
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, options.Method.c_str());
    if (options.Method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    if (!options.Body.empty() || options.Method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, options.Body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(options.Body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.Body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.HeaderLines);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, options.TimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    if (!options.CaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.CaFile.c_str());
    const std::string local = "host!" + options.LocalAddress;
    if (!options.LocalAddress.empty()) curl_easy_setopt(curl, CURLOPT_INTERFACE, local.c_str());
    answer.Code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.Status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

inline std::string Url(int port, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

// A fresh folder under /tmp, removed with the object.
class TTempFolder {
public:
    TTempFolder() {
        char pattern[] = "/tmp/quill-http-XXXXXX";
        FPath = mkdtemp(pattern);
    }
    ~TTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

inline std::string BodyText(const THuxHttpRequest& request) {
    return std::string(request.Body.begin(), request.Body.end());
}

}  // namespace servertest
