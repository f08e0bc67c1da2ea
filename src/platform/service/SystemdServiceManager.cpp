#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

#include "core/Exception.h"
#include "core/FileUtils.h"
#include "core/Format.h"
#include "core/Text.h"
#include "platform/service/ChildProcess.h"
#include "platform/service/ServiceManager.h"

namespace service {

TServiceResult TServiceResult::Failure(int ACode) {
    return {ACode, SysErrorMessage(ACode)};
}

namespace {

constexpr int NoCode = -1;
// A systemctl start may wait for the unit's own start time-out; this only guards against a hang.
constexpr int SystemctlTimeoutMs = 300000;

// systemd expands "%" specifiers in these values and ends a line at a line break.
std::string UnitValue(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '%')
            out += "%%";
        else
            out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
    }
    return out;
}

// A whole line's value: a backslash at the end would join the next line to it, so a blank follows
// one there (systemd trims it off the value).
std::string LineValue(std::string_view text) {
    std::string out = UnitValue(text);
    if (!out.empty() && out.back() == '\\') out += ' ';
    return out;
}

// A double-quoted word of ExecStart= or Environment=: C escapes for "\" and the quote. Variables are
// expanded in neither the program path nor Environment=, so a dollar stays as it is.
std::string QuotedWord(std::string_view text) {
    std::string out = "\"";
    for (char c : UnitValue(text)) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The portal is not left down until someone starts it by hand. Restarts 5 s apart stay under systemd's
// default limit on starts, so a portal that cannot start (its port taken, say) keeps trying.
constexpr const char* RestartLines = "Restart=on-failure\nRestartSec=5\n";

std::string UnitText(const TServiceEntry& e) {
    std::string text =
        "# " + LineValue(e.DisplayName) + "\n[Unit]\nDescription=" + LineValue(e.Description) +
        "\nWants=network-online.target\nAfter=network-online.target\n\n[Service]\nType=notify\n" +
        "ExecStart=" + QuotedWord(e.ExecutablePath) + "\n" +
        // systemd's soft limit of 1024 descriptors would let a few hundred idle clients lock others out.
        "LimitNOFILE=65536\n" + RestartLines;
    if (e.ProgramData) text += "Environment=" + QuotedWord("ProgramData=" + *e.ProgramData) + "\n";
    if (e.MachineStoreRoot)
        text += "Environment=" + QuotedWord("ZEQ_MACHINE_ROOT=" + *e.MachineStoreRoot) + "\n";
    return text + "\n[Install]\nWantedBy=multi-user.target\n";
}

// Replaces the first Description= line, or adds one under [Unit].
std::string WithDescription(const std::string& unit, const std::string& description) {
    std::vector<std::string> lines = SplitString(unit, '\n');
    const std::string line = "Description=" + LineValue(description);
    for (std::string& l : lines)
        if (StartsText("Description=", TrimLeft(l))) {
            l = line;
            return JoinStrings(lines, "\n");
        }
    for (size_t i = 0; i < lines.size(); ++i)
        if (SameText(Trim(lines[i]), "[Unit]")) {
            lines.insert(lines.begin() + long(i) + 1, line);
            return JoinStrings(lines, "\n");
        }
    return "[Unit]\n" + line + "\n" + unit;
}

// The key a unit line sets ("Restart = no" sets Restart, as systemd reads it); "" for a comment, a
// section or a blank line.
std::string UnitKey(const std::string& line) {
    const std::string text = TrimLeft(line);
    const size_t equals = text.find('=');
    if (text.empty() || text[0] == '#' || text[0] == ';' || equals == std::string::npos) return "";
    return Trim(std::string_view(text).substr(0, equals));
}

// Adds RestartLines at the end of the [Service] section (with one when there is none) unless that
// section names a restart policy already; a RestartSec= of its own is kept. systemd ignores both keys in
// other sections. "" when nothing is to change.
std::string WithRestart(const std::string& unit) {
    std::vector<std::string> lines = SplitString(unit, '\n');
    size_t section = lines.size();
    bool delaySet = false, inService = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (StartsText("[", TrimLeft(lines[i]))) {
            inService = Trim(lines[i]) == "[Service]";
            if (section == lines.size() && inService) section = i;
        }
        const std::string key = inService ? UnitKey(lines[i]) : "";
        if (key == "Restart") return "";
        delaySet = delaySet || key == "RestartSec";
    }
    std::string added(RestartLines);
    added.pop_back();  // JoinStrings puts the line end
    if (delaySet) added.erase(added.find('\n'));
    size_t at = lines.size();
    if (section == lines.size()) {
        added = "[Service]\n" + added;
        if (!lines.empty() && lines.back().empty()) --at;  // before the text's last line end
    } else {
        at = section + 1;
        while (at < lines.size() && !StartsText("[", TrimLeft(lines[at]))) ++at;
        while (at > section + 1 && Trim(lines[at - 1]).empty()) --at;  // above the blank lines
    }
    lines.insert(lines.begin() + long(at), added);
    return JoinStrings(lines, "\n");
}

TServiceResult FileFailure(int error) {
    const int code = WindowsErrorFromErrno(error);
    return TServiceResult::Failure(code ? code : NoCode, ErrnoMessage(error));
}

class TSystemdServiceManager : public IServiceManager {
public:
    explicit TSystemdServiceManager(TSystemdLayout layout) : FLayout(std::move(layout)) {}

    TServiceResult Open() override {
        if (FLayout.RequireRoot && geteuid() != 0) return TServiceResult::Failure(5);
        if (!DirectoryExists(FLayout.RunningMarker) || !FileExists(FLayout.Systemctl))
            return TServiceResult::Failure(NoCode, "Menedżer usług systemd nie działa na tym komputerze.");
        return TServiceResult::Success();
    }

    bool ServiceExists(const std::string& name) override { return FileExists(UnitPath(name)); }

    TServiceResult CreateService(const TServiceEntry& entry) override {
        const std::string path = UnitPath(entry.Name);
        if (FileExists(path)) return TServiceResult::Failure(1073);
        if (const int error = TryWriteFileAtomic(path, UnitText(entry), 0644)) return FileFailure(error);
        Systemctl({"daemon-reload"});
        TServiceResult enabled = Systemctl({"enable", UnitName(entry.Name)});
        if (!enabled.Ok()) {  // no half-made service stays behind
            std::remove(path.c_str());
            Systemctl({"daemon-reload"});
        }
        return enabled;
    }

    TServiceResult SetDescription(const std::string& name, const std::string& description) override {
        return EditUnit(name, [&](const std::string& unit) { return WithDescription(unit, description); });
    }

    TServiceResult SetRestartOnFailure(const std::string& name) override {
        return EditUnit(name, WithRestart);
    }

    TServiceResult StartService(const std::string& name) override {
        if (!ServiceExists(name)) return TServiceResult::Failure(1060);
        if (Systemctl({"is-active", "--quiet", UnitName(name)}).Ok()) return TServiceResult::Failure(1056);
        return Systemctl({"start", UnitName(name)});
    }

    TServiceResult StopService(const std::string& name) override {
        return Systemctl({"stop", "--no-block", UnitName(name)});
    }

    TServiceResult DeleteService(const std::string& name) override {
        const std::string path = UnitPath(name);
        if (!FileExists(path)) return TServiceResult::Failure(1060);
        Systemctl({"disable", UnitName(name)});
        if (unlink(path.c_str()) != 0) return FileFailure(errno);
        Systemctl({"daemon-reload"});
        return TServiceResult::Success();
    }

private:
    // Writes the unit as `edit` makes it ("": left as it is) and has systemd read it again.
    TServiceResult EditUnit(const std::string& name,
                            const std::function<std::string(const std::string&)>& edit) {
        const std::string path = UnitPath(name);
        if (!FileExists(path)) return TServiceResult::Failure(1060);
        std::string unit;
        try {
            unit = ReadFileBytes(path);
        } catch (const EInOutError& e) {
            return FileFailure(e.Code());
        }
        const std::string edited = edit(unit);
        if (edited.empty()) return TServiceResult::Success();
        if (const int error = TryWriteFileAtomic(path, edited, 0644)) return FileFailure(error);
        return Systemctl({"daemon-reload"});
    }

    static std::string UnitName(const std::string& name) { return name + ".service"; }
    std::string UnitPath(const std::string& name) const {
        return JoinPath(FLayout.UnitFolder, UnitName(name));
    }

    TServiceResult Systemctl(std::vector<std::string> args) const {
        args.insert(args.begin(), FLayout.Systemctl);
        const int code = RunChildProcess(args, SystemctlTimeoutMs);
        if (code == 0) return TServiceResult::Success();
        return TServiceResult::Failure(
            NoCode, Format("Polecenie systemctl %s zakończyło się kodem %d.", args[1], code));
    }

    TSystemdLayout FLayout;
};

}  // namespace

std::unique_ptr<IServiceManager> NewSystemdServiceManager(TSystemdLayout ALayout) {
    return std::make_unique<TSystemdServiceManager>(std::move(ALayout));
}

}  // namespace service
