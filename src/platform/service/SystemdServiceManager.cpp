#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>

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

// A variable as Environment= gives it.
std::string EnvironmentWord(const std::string& name, const std::string& value) {
    return QuotedWord(name + "=" + value);
}

std::string UnitText(const TServiceEntry& e) {
    std::string text =
        "# " + LineValue(e.DisplayName) + "\n[Unit]\nDescription=" + LineValue(e.Description) +
        "\nWants=network-online.target\nAfter=network-online.target\n\n[Service]\nType=notify\n" +
        "ExecStart=" + QuotedWord(e.ExecutablePath) + "\n" +
        // systemd's soft limit of 1024 descriptors would let a few hundred idle clients lock others out.
        "LimitNOFILE=65536\n" + RestartLines;
    for (const TServiceVariable& v : e.Environment)
        if (v.Value) text += "Environment=" + EnvironmentWord(v.Name, *v.Value) + "\n";
    return text + "\n[Install]\nWantedBy=multi-user.target\n";
}

// Replaces the first Description= line, or adds one under [Unit]; "" when that line is the one wanted.
std::string WithDescription(const std::string& unit, const std::string& description) {
    std::vector<std::string> lines = SplitString(unit, '\n');
    const std::string line = "Description=" + LineValue(description);
    for (std::string& l : lines)
        if (StartsText("Description=", TrimLeft(l))) {
            if (l == line) return "";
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

// The lines of the [Service] sections that set this key (systemd reads Restart=, Environment= and the
// like there only).
std::vector<size_t> ServiceLines(const std::vector<std::string>& lines, const std::string& key) {
    std::vector<size_t> found;
    bool inService = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (StartsText("[", TrimLeft(lines[i]))) inService = Trim(lines[i]) == "[Service]";
        if (inService && UnitKey(lines[i]) == key) found.push_back(i);
    }
    return found;
}

// What a line sets its key to, blanks around it dropped.
std::string LineSetting(const std::string& line) {
    return Trim(std::string_view(line).substr(line.find('=') + 1));
}

// The unit with `added` (lines without the last line end) at the end of its first [Service] section,
// above the section's blank lines, or in a [Service] section of its own at the end.
std::string WithServiceLines(std::vector<std::string> lines, std::string added) {
    size_t section = 0;
    while (section < lines.size() && Trim(lines[section]) != "[Service]") ++section;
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

// Adds RestartLines to the [Service] section unless that section names a restart policy already; a
// RestartSec= of its own is kept. systemd ignores both keys in other sections. "" when nothing is to
// change.
std::string WithRestart(const std::string& unit) {
    const std::vector<std::string> lines = SplitString(unit, '\n');
    if (!ServiceLines(lines, "Restart").empty()) return "";
    std::string added(RestartLines);
    added.pop_back();  // JoinStrings puts the line end
    if (!ServiceLines(lines, "RestartSec").empty()) added.erase(added.find('\n'));
    return WithServiceLines(lines, added);
}

char Unescaped(char c) {
    switch (c) {
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case 'r':
            return '\r';
        default:
            return c;
    }
}

// A word of an Environment= value: as the unit has it, and as systemd reads it ("%%" and escapes undone,
// quotes removed).
struct TUnitWord {
    std::string Raw, Value;
    std::string Name() const { return Value.substr(0, Value.find('=')); }
};

std::vector<TUnitWord> UnitWords(std::string_view text) {
    std::vector<TUnitWord> words;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t i = 0;
    while (true) {
        while (i < text.size() && blank(text[i])) ++i;
        if (i == text.size()) return words;
        const size_t start = i;
        std::string value;
        for (char quote = 0; i < text.size() && (quote || !blank(text[i])); ++i) {
            const char c = text[i];
            if (c == '%' && i + 1 < text.size() && text[i + 1] == '%')
                value += text[++i];
            else if (c == '\\' && i + 1 < text.size())
                value += Unescaped(text[++i]);
            else if (quote ? c == quote : c == '"' || c == '\'')
                quote = quote ? 0 : c;
            else
                value += c;
        }
        words.push_back({std::string(text.substr(start, i - start)), value});
    }
}

// Makes the variables of the [Service] section's Environment= lines those wanted: the words of a
// variable that differs are taken out of every line (a line left without words goes) and, when it is to
// have a value, a line of its own is added at the end of the section, after any that could reset it.
// Variables already as wanted, and all others, stay as they are. "" when nothing is to change.
std::string WithEnvironment(const std::string& unit, const std::vector<TServiceVariable>& wanted,
                            std::vector<TServiceVariable>& changed) {
    std::vector<std::string> lines = SplitString(unit, '\n');
    const std::vector<size_t> environment = ServiceLines(lines, "Environment");
    std::map<std::string, std::string> had;  // as systemd sets them
    for (size_t i : environment) {
        const std::vector<TUnitWord> words = UnitWords(LineSetting(lines[i]));
        if (words.empty()) had.clear();  // an empty assignment drops those before it
        for (const TUnitWord& w : words)
            if (w.Value.find('=') != std::string::npos) had[w.Name()] = w.Value.substr(w.Name().size() + 1);
    }
    changed.clear();
    std::string added;
    for (const TServiceVariable& v : wanted) {
        const auto it = had.find(v.Name);
        const std::string word = v.Value ? EnvironmentWord(v.Name, *v.Value) : "";
        const bool asWanted = it == had.end() ? !v.Value : v.Value && *v.Value == it->second;
        if (asWanted) continue;
        changed.push_back(v);
        if (v.Value) added += (added.empty() ? "" : "\n") + ("Environment=" + word);
    }
    if (changed.empty()) return "";
    for (auto i = environment.rbegin(); i != environment.rend(); ++i) {
        std::vector<std::string> kept;
        const std::vector<TUnitWord> words = UnitWords(LineSetting(lines[*i]));
        for (const TUnitWord& w : words)
            if (std::none_of(changed.begin(), changed.end(),
                             [&](const TServiceVariable& v) { return v.Name == w.Name(); }))
                kept.push_back(w.Raw);
        if (kept.size() == words.size()) continue;
        if (kept.empty())
            lines.erase(lines.begin() + long(*i));
        else
            lines[*i] = "Environment=" + JoinStrings(kept, " ");
    }
    return added.empty() ? JoinStrings(lines, "\n") : WithServiceLines(lines, added);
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
        if (const int error = WriteUnit(path, UnitText(entry))) return FileFailure(error);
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

    TServiceResult SetEnvironment(const std::string& name, const std::vector<TServiceVariable>& variables,
                                  std::vector<TServiceVariable>& changed) override {
        changed.clear();
        std::vector<TServiceVariable> edited;
        const TServiceResult result =
            EditUnit(name, [&](const std::string& unit) { return WithEnvironment(unit, variables, edited); });
        if (result.Ok()) changed = std::move(edited);
        return result;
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
        if (const int error = WriteUnit(path, edited)) return FileFailure(error);
        return Systemctl({"daemon-reload"});
    }

    int WriteUnit(const std::string& path, const std::string& text) const {
        return FLayout.WriteUnit ? FLayout.WriteUnit(path, text, 0644) : TryWriteFileAtomic(path, text, 0644);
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
