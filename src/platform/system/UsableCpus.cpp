/*
 * Counts the CPUs this process may use: the affinity mask count, lowered to the tightest CPU quota
 * of its control group. Each line of /proc/self/cgroup that names the cpu controller (or is the v2
 * line) is matched with its mount in mountinfo. Quota files are then read at the group and at
 * every parent up to the mount point. File reads go through a callback, so CgroupCpuQuota can work
 * on given text without the file system; UsableCpuCount passes ReadFile. The parsing helpers
 * return string_views into the caller's text, so their pieces live only as long as that text.
 */
#include "platform/system/UsableCpus.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Every piece between separators, empty ones included: text without the separator gives one piece,
// and empty text gives one empty piece.
std::vector<std::string_view> Split(std::string_view AText, char ASeparator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t at = AText.find(ASeparator);
        parts.push_back(AText.substr(0, at));
        if (at == std::string_view::npos) return parts;
        AText.remove_prefix(at + 1);
    }
}

// Trailing newlines and spaces are dropped because cgroup files end in a newline; anything else
// left after the digits, or no digits at all, gives none, so "max" gives none.
std::optional<long long> Number(std::string_view AText) {
    while (!AText.empty() && (AText.back() == '\n' || AText.back() == ' ')) AText.remove_suffix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), value);
    if (error != std::errc() || end != AText.data() + AText.size()) return std::nullopt;
    return value;
}

// Whole CPUs of a quota and period in microseconds, rounded up; none for no quota or a malformed one.
std::optional<int> WholeCpus(std::optional<long long> AQuota, std::optional<long long> APeriod) {
    if (!AQuota || !APeriod || *AQuota <= 0 || *APeriod <= 0) return std::nullopt;
    // Rounds up: quota 150000 over period 100000 gives (150000 + 99999) / 100000 = 2 CPUs.
    return int(std::max<long long>((*AQuota + *APeriod - 1) / *APeriod, 1));
}

struct TMount {
    std::string Root;   // the group the mount shows at its mount point
    std::string Point;  // where it is mounted
};

// Exact item match, so "cpu" is found in "cpu,cpuacct" but not in "cpuacct" alone.
bool HasItem(std::string_view AList, std::string_view AItem) {
    for (std::string_view item : Split(AList, ','))
        if (item == AItem) return true;
    return false;
}

// The cgroup v2 mount (AVersion2) or the v1 mount that holds the cpu controller.
std::optional<TMount> FindMount(std::string_view AMountInfo, bool AVersion2) {
    for (std::string_view line : Split(AMountInfo, '\n')) {
        const std::vector<std::string_view> fields = Split(line, ' ');
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        // Fields 3 and 4 are the mount's root and mount point; after the "-" separator come the
        // filesystem type, the source and the options, so at least three fields must follow it.
        if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4) continue;
        const std::string_view type = dash[1], options = dash[3];
        // The first matching line wins; for v1 the cpu controller must appear among the
        // comma-separated options.
        if (AVersion2 ? type == "cgroup2" : type == "cgroup" && HasItem(options, "cpu"))
            return TMount{std::string(fields[3]), std::string(fields[4])};
    }
    return std::nullopt;
}

// The quota of one group's folder.
std::optional<int> FolderQuota(const std::string& AFolder, bool AVersion2,
                               const std::function<std::optional<std::string>(const std::string&)>& ARead) {
    if (AVersion2) {
        const std::optional<std::string> max = ARead(AFolder + "/cpu.max");
        if (!max) return std::nullopt;
        // cpu.max holds "<quota> <period>"; the period keeps the file's newline, which Number
        // strips.
        const std::vector<std::string_view> parts = Split(*max, ' ');
        if (parts.size() != 2) return std::nullopt;
        return WholeCpus(Number(parts[0]), Number(parts[1]));  // "max" is no number: no quota
    }
    // A v1 quota of -1 (no limit) is not positive, so WholeCpus answers none for it.
    const std::optional<std::string> quota = ARead(AFolder + "/cpu.cfs_quota_us");
    const std::optional<std::string> period = ARead(AFolder + "/cpu.cfs_period_us");
    if (!quota || !period) return std::nullopt;
    return WholeCpus(Number(*quota), Number(*period));
}

std::optional<std::string> ReadFile(const std::string& APath) {
    std::ifstream in(APath);
    // None only when the file cannot be opened; an empty file gives empty text.
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::optional<int> CgroupCpuQuota(
    std::string_view AProcCgroup, std::string_view AMountInfo,
    const std::function<std::optional<std::string>(const std::string&)>& ARead) {
    // Smallest quota over all matching lines and all levels; stays none when no level sets one.
    std::optional<int> tightest;
    for (std::string_view line : Split(AProcCgroup, '\n')) {
        // "<hierarchy>:<controllers>:<path>"; v2 is hierarchy 0 with no controllers.
        const size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string_view::npos || second == std::string_view::npos) continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        // Only hierarchy "0" with an empty controller list counts as v2; any other line must list
        // cpu.
        const bool version2 = line.substr(0, first) == "0" && controllers.empty();
        if (!version2 && !HasItem(controllers, "cpu")) continue;
        const std::optional<TMount> mount = FindMount(AMountInfo, version2);
        if (!mount) continue;
        // The path is everything after the second colon, so colons inside it are kept.
        std::string path(line.substr(second + 1));
        // The part of the path below the mount's root; a path outside it is taken whole.
        if (mount->Root != "/" && path.compare(0, mount->Root.size(), mount->Root) == 0 &&
            (path.size() == mount->Root.size() || path[mount->Root.size()] == '/'))
            path.erase(0, mount->Root.size());
        // Walks from the group up: with mount point /sys/fs/cgroup and path /a/b it reads
        // /sys/fs/cgroup/a/b, then /sys/fs/cgroup/a, then the mount point itself once the path is
        // empty.
        for (;;) {
            while (!path.empty() && path.back() == '/') path.pop_back();
            const std::optional<int> quota = FolderQuota(mount->Point + path, version2, ARead);
            if (quota && (!tightest || *quota < *tightest)) tightest = quota;
            if (path.empty()) break;
            // Cuts the last component; a path with no slash left is cleared, which leads to the
            // mount point's own read and then the break.
            path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
        }
    }
    return tightest;
}

int UsableCpuCount() {
    int count;
    cpu_set_t set;
    CPU_ZERO(&set);
    // A mask wider than cpu_set_t (over 1024 CPUs) cannot be read: all of the machine, then.
    count = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                        : int(std::thread::hardware_concurrency());
    const std::optional<std::string> cgroups = ReadFile("/proc/self/cgroup");
    const std::optional<std::string> mounts = ReadFile("/proc/self/mountinfo");
    if (cgroups && mounts) {
        const std::optional<int> quota = CgroupCpuQuota(*cgroups, *mounts, ReadFile);
        // A count of 0 (hardware_concurrency unknown) takes the quota outright; otherwise only a
        // smaller quota lowers it.
        if (quota && (count == 0 || *quota < count)) count = *quota;
    }
    // Keeps at least one worker even when both sources gave 0.
    return std::max(count, 1);
}
