// The CPU quota of a process's control group, as the CPUs it may keep busy. (The affinity mask is shown
// where it sizes the password pool.)
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "platform/system/UsableCpus.h"

namespace {

// The mount lines of a systemd host with both hierarchies, and of a container with cgroup v2 only.
const char* const HybridMounts =
    "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "32 31 0:29 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:7 - cgroup cgroup rw,cpu,cpuacct\n"
    "34 31 0:31 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n"
    "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
// The cgroup2 mount's root is the process's own cgroup path, so that group's files sit directly
// under /sys/fs/cgroup, as the container cases expect.
const char* const ContainerMounts =
    "612 600 0:40 /kubepods/pod7/c1 /sys/fs/cgroup ro,nosuid - cgroup2 cgroup rw,nsdelegate\n";

// Runs CgroupCpuQuota with a reader backed by the map, so each case fully controls which control
// files exist and what they contain.
std::optional<int> Quota(const std::string& ACgroup, const char* AMounts,
                         const std::map<std::string, std::string>& AFiles) {
    return CgroupCpuQuota(ACgroup, AMounts, [&](const std::string& APath) -> std::optional<std::string> {
        const auto file = AFiles.find(APath);
        // A path not in the map reads as nullopt, the same as a file that does not exist.
        if (file == AFiles.end()) return std::nullopt;
        return file->second;
    });
}

}  // namespace

// Worked numbers from the cases: 250000 / 100000 is 2.5 CPUs, rounded up to 3. A parent's 50000 /
// 100000 is 0.5, which beats the group's own 4 and rounds up to 1. A v2 quota of 150000 / 100000
// is 1.5, which gives 2.
TEST(UsableCpus, CgroupQuotaInWholeCpusRoundedUpTheTightestLevelCounting) {
    // Only the cpu,cpuacct line's path, joined under that controller's v1 mount, gives v1Folder.
    // The memory and unified lines must not lead there.
    const std::string v1 =
        "4:memory:/x\n2:cpu,cpuacct:/system.slice/app.service\n0::/system.slice/app.service\n";
    const std::string v1Folder = "/sys/fs/cgroup/cpu,cpuacct/system.slice/app.service";
    // Cgroup is the process's cgroup file text and Mounts its mountinfo text. Files maps each
    // readable path to its contents, and Expected is the quota in whole CPUs or nullopt for none.
    const struct {
        const char* Name;
        std::string Cgroup;
        const char* Mounts;
        std::map<std::string, std::string> Files;
        std::optional<int> Expected;
    } cases[] = {
        {"v1 no quota",
         v1,
         HybridMounts,
         {{v1Folder + "/cpu.cfs_quota_us", "-1\n"}, {v1Folder + "/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
        {"v1 two and a half CPUs",
         v1,
         HybridMounts,
         {{v1Folder + "/cpu.cfs_quota_us", "250000\n"}, {v1Folder + "/cpu.cfs_period_us", "100000\n"}},
         3},
        {"v1 a parent's tighter quota",
         v1,
         HybridMounts,
         {{v1Folder + "/cpu.cfs_quota_us", "400000\n"},
          {v1Folder + "/cpu.cfs_period_us", "100000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/system.slice/cpu.cfs_quota_us", "50000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/system.slice/cpu.cfs_period_us", "100000\n"}},
         1},
        {"v2 beside v1 sets none here",
         v1,
         HybridMounts,
         {{"/sys/fs/cgroup/unified/system.slice/app.service/cpu.max", "max 100000\n"}},
         std::nullopt},
        {"v2 container, path below the mount's root",
         "0::/kubepods/pod7/c1\n",
         ContainerMounts,
         {{"/sys/fs/cgroup/cpu.max", "150000 100000\n"}},
         2},
        {"v2 container unlimited",
         "0::/kubepods/pod7/c1\n",
         ContainerMounts,
         {{"/sys/fs/cgroup/cpu.max", "max 100000\n"}},
         std::nullopt},
        {"v2 nested, the group's own quota",
         "0::/a/b\n",
         "41 31 0:38 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
         {{"/sys/fs/cgroup/a/b/cpu.max", "100000 100000\n"}, {"/sys/fs/cgroup/a/cpu.max", "800000 100000\n"}},
         1},
        {"malformed files",
         "0::/a\n",
         "41 31 0:38 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
         {{"/sys/fs/cgroup/a/cpu.max", "lots\n"}, {"/sys/fs/cgroup/cpu.max", "0 100000\n"}},
         std::nullopt},
        {"no cgroup mount", "0::/\n", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n", {}, std::nullopt},
    };
    // Each failure reports its case's Name, since the cases share a single assertion.
    for (const auto& c : cases) EXPECT_EQ(Quota(c.Cgroup, c.Mounts, c.Files), c.Expected) << c.Name;
}
