#pragma once
// How many CPUs this process may keep busy at once: the ones its affinity mask allows, bounded by a
// CPU quota of its control group where one is set. Sizes pools of CPU-bound workers, which would
// otherwise share the few cores they may use and each take longer.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The calling thread's affinity mask count (the process's as set at its start), bounded by the control
// group's quota; at least 1.
int UsableCpuCount();

// The quota of the control group named in AProcCgroup (the text of /proc/self/cgroup), found through
// AMountInfo (the text of /proc/self/mountinfo), as whole CPUs rounded up: the tightest of the group and
// its parents up to the mount (cgroup v2 "cpu.max", v1 "cpu.cfs_quota_us" over "cpu.cfs_period_us").
// None when no level sets one. ARead answers a file's text, or nothing when it cannot be read.
std::optional<int> CgroupCpuQuota(std::string_view AProcCgroup, std::string_view AMountInfo,
                                  const std::function<std::optional<std::string>(const std::string&)>& ARead);
