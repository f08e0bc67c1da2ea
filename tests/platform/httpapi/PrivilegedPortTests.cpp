#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/httpapi/HttpApi.h"

namespace {

int UnprivilegedPortStart() {
    std::ifstream in("/proc/sys/net/ipv4/ip_unprivileged_port_start");
    int port = 1024;
    in >> port;
    return port;
}

// A process without privileges cannot listen on a low port: the layer says 5, as the prefix's
// registration would be refused without an URL reservation.
TEST(PrivilegedPort, LowPortWithoutPrivilegesIsAccessDenied) {
    if (UnprivilegedPortStart() <= 81) GTEST_SKIP() << "low ports are open to everyone here";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
        auto api = httpapi::SystemHttpApi();
        httpapi::TQueueHandle queue = 0;
        if (api->Initialize() != 0 || api->CreateRequestQueue(queue) != 0) _exit(101);
        _exit(int(api->AddUrl(queue, "http://+:81/")));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), int(httpapi::ErrorAccessDenied));
}

}  // namespace
