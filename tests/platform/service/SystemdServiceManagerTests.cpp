/*
 * Tests the systemd service manager against a fake systemctl placed in a temporary folder, which
 * logs each call to a file and answers according to the flag files beside it. Manager edits are
 * checked on the exact unit text they leave. Escaping covers %, quotes, $ and backslashes; edits
 * touch only the lines that need to change. When nothing changes, nothing is written and
 * daemon-reload is not called. Errors use fixed codes: 1060 for an unknown service, 1073 for an
 * existing one, 1056 for a running one, and 5 for a read-only file. One test also has
 * systemd-analyze verify read the units written.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "core/FileUtils.h"
#include "core/Text.h"
#include "platform/service/ChildProcess.h"
#include "platform/service/ServiceManager.h"

using service::TServiceResult;

namespace {

// A systemctl that records its arguments and answers as files beside it say.
const char* const FakeSystemctl = R"(#!/bin/sh
here=$(dirname "$0")
echo "$*" >> "$here/calls"
case "$1" in
  is-active) [ -e "$here/active" ] && exit 0; exit 3 ;;
  start) [ -e "$here/fail-start" ] && exit 1 ;;
  enable) [ -e "$here/fail-enable" ] && exit 1 ;;
esac
exit 0
)";

class SystemdManager : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quill-systemd-XXXXXX";
        Dir = mkdtemp(tmpl);
        Layout.UnitFolder = JoinPath(Dir, "units");
        Layout.Systemctl = JoinPath(Dir, "systemctl");
        // Any existing path serves as the marker that systemd runs; CannotBeOpenedWithoutSystemd
        // points it at a missing path instead.
        Layout.RunningMarker = Dir;
        // Lets the tests run as an ordinary user.
        Layout.RequireRoot = false;
        ForceDirectories(Layout.UnitFolder);
        WriteFileAtomic(Layout.Systemctl, FakeSystemctl, 0755);
        Manager = service::NewSystemdServiceManager(Layout);
        // The fields carry %, a trailing backslash, a space and $ in the path, and quotes and
        // $HOME in a value, so every escaping rule of the unit format is exercised.
        Entry = {"QuillSvc",
                 "Quill - serwer",
                 "Serwer (100% zdalnie) - C:\\",
                 "/opt/ZEQ Soft/Quill$1",
                 {{"ProgramData", "/srv/dane \"x\" $HOME"}}};
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    std::string Unit() const { return ReadFileBytes(JoinPath(Layout.UnitFolder, "QuillSvc.service")); }
    void Flag(const char* name) const { WriteFileAtomic(JoinPath(Dir, name), ""); }
    // The systemctl calls since the last look.
    std::vector<std::string> Calls() {
        const std::string file = JoinPath(Dir, "calls");
        if (!FileExists(file)) return {};
        // The file ends with a line feed, so the split leaves an empty last piece, which pop_back
        // drops.
        std::vector<std::string> calls = SplitString(ReadFileBytes(file), '\n');
        calls.pop_back();
        // Deleted after reading, so the next look returns only calls made since this one.
        std::filesystem::remove(file);
        return calls;
    }

    std::string Dir;
    service::TSystemdLayout Layout;
    std::unique_ptr<service::IServiceManager> Manager;
    service::TServiceEntry Entry;
};

}  // namespace

TEST_F(SystemdManager, CreatesAnEnabledNotifyUnit) {
    ASSERT_TRUE(Manager->Open().Ok());
    EXPECT_FALSE(Manager->ServiceExists("QuillSvc"));
    ASSERT_TRUE(Manager->CreateService(Entry).Ok());
    EXPECT_TRUE(Manager->ServiceExists("QuillSvc"));
    // The Description keeps % doubled and its trailing backslash followed by a space. ExecStart is
    // quoted for its space, and the Environment value is quoted with its inner quotes escaped.
    EXPECT_EQ(Unit(),
              "# Quill - serwer\n[Unit]\nDescription=Serwer (100%% zdalnie) - C:\\ \n"
              "Wants=network-online.target\nAfter=network-online.target\n\n[Service]\nType=notify\n"
              "ExecStart=\"/opt/ZEQ Soft/Quill$1\"\nLimitNOFILE=65536\nRestart=on-failure\nRestartSec=5\n"
              "Environment=\"ProgramData=/srv/dane \\\"x\\\" $HOME\"\n\n"
              "[Install]\nWantedBy=multi-user.target\n");
    struct stat st {};
    stat(JoinPath(Layout.UnitFolder, "QuillSvc.service").c_str(), &st);
    // The unit is readable by all and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // systemd re-reads its units before the new one is enabled.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"daemon-reload", "enable QuillSvc.service"}));

    const TServiceResult again = Manager->CreateService(Entry);
    // A second create of the same name is refused, not rewritten.
    EXPECT_EQ(again.Code, 1073);
    EXPECT_EQ(again.Text, "Określona usługa już istnieje.");
}

// systemd's own reading of the units written: the program path is the file that exists, and a value
// ending in a backslash does not swallow the line after it. The check notes its load in /run/systemd,
// so it runs in a mount namespace of its own with an empty /run that ends with it (mount -n: nor does
// the mount leave a note of itself in the real /run).
TEST_F(SystemdManager, SystemdAcceptsTheUnitsAsWritten) {
    // A path with a space, % and $ that exists, so verify can check that ExecStart resolves to a
    // real file.
    const std::string program = JoinPath(Dir, "bin 100%/Quill$1");
    ForceDirectories(ExtractFileDir(program));
    std::filesystem::copy_file("/bin/true", program);
    const auto verify = [this] {
        // The unit path after the script becomes the script's $0; -e stops the script if the mount
        // fails.
        return service::RunChildProcess(
            {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-ec",
             "mount -n -t tmpfs tmpfs /run\nexec /usr/bin/systemd-analyze verify \"$0\"",
             JoinPath(Layout.UnitFolder, "QuillSvc.service")},
            60000);
    };
    Entry.ExecutablePath = program;
    // A value ending in a backslash, which must be escaped so that it neither continues the line
    // nor escapes the closing quote.
    Entry.Environment.push_back({"ZEQ_MACHINE_ROOT", "/srv/zeq \"x\" 100% $HOME\\"});
    ASSERT_TRUE(Manager->CreateService(Entry).Ok());
    EXPECT_EQ(verify(), 0) << Unit();
    EXPECT_NE(Unit().find("Environment=\"ZEQ_MACHINE_ROOT=/srv/zeq \\\"x\\\" 100%% $HOME\\\\\"\n"),
              std::string::npos)
        << Unit();

    // Replaces the unit with a minimal one, so the three edits below are verified as edits to an
    // existing file rather than as a fresh write.
    WriteFileAtomic(JoinPath(Layout.UnitFolder, "QuillSvc.service"),
                    "[Unit]\nDescription=old\n[Service]\nType=notify\nExecStart=/bin/true\n");
    ASSERT_TRUE(Manager->SetDescription("QuillSvc", "Serwer - C:\\").Ok());
    ASSERT_TRUE(Manager->SetRestartOnFailure("QuillSvc").Ok());
    std::vector<service::TServiceVariable> changed;
    ASSERT_TRUE(Manager->SetEnvironment("QuillSvc", Entry.Environment, changed).Ok());
    // The minimal unit had no variables, so each one given is reported as changed.
    EXPECT_EQ(changed, Entry.Environment);
    EXPECT_EQ(verify(), 0) << Unit();
}

TEST_F(SystemdManager, LeavesNoUnitWhenItCannotBeEnabled) {
    Flag("fail-enable");
    // Without variables the unit differs from the one in CreatesAnEnabledNotifyUnit, yet the
    // failed enable must still leave no unit.
    Entry.Environment.clear();
    const TServiceResult r = Manager->CreateService(Entry);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.Text, "Polecenie systemctl enable zakończyło się kodem 1.");
    EXPECT_FALSE(Manager->ServiceExists("QuillSvc"));
}

TEST_F(SystemdManager, DescriptionChangesOnlyItsOwnLine) {
    // A hand-edited unit: only the Description line may change, and its command and spacing must
    // survive untouched.
    const std::string edited = "[Unit]\nDescription=old\n\n[Service]\nExecStart=/usr/local/bin/q --own\n";
    WriteFileAtomic(JoinPath(Layout.UnitFolder, "QuillSvc.service"), edited);
    ASSERT_TRUE(Manager->SetDescription("QuillSvc", "new - 50%").Ok());
    EXPECT_EQ(Unit(), "[Unit]\nDescription=new - 50%%\n\n[Service]\nExecStart=/usr/local/bin/q --own\n");
    // Only daemon-reload is called; editing a description does not enable the service again.
    EXPECT_EQ(Calls(), std::vector<std::string>{"daemon-reload"});
    EXPECT_EQ(Manager->SetDescription("Other", "x").Code, 1060);
}

// A unit written before restarts were asked for gets them at the end of its [Service] section; one that
// names a restart policy of its own keeps it, and is not rewritten; a delay of its own is kept too.
TEST_F(SystemdManager, AnExistingUnitIsMadeToRestartOnFailure) {
    const std::string older =
        "# Quill - serwer\n[Unit]\nDescription=old\n\n[Service]\nType=notify\nExecStart=/bin/true\n"
        "LimitNOFILE=65536\n\n[Install]\nWantedBy=multi-user.target\n";
    struct Case {
        std::string Before, After;
    } cases[] = {
        {older,
         "# Quill - serwer\n[Unit]\nDescription=old\n\n[Service]\nType=notify\nExecStart=/bin/true\n"
         "LimitNOFILE=65536\nRestart=on-failure\nRestartSec=5\n\n[Install]\nWantedBy=multi-user.target\n"},
        {"[Unit]\nDescription=old\n[Service]\nExecStart=/bin/true",
         "[Unit]\nDescription=old\n[Service]\nExecStart=/bin/true\nRestart=on-failure\nRestartSec=5"},
        {"[Service]\nExecStart=/bin/true\nRestart=always\n", ""},
        // systemd reads a key with blanks around its "=" as well, and the last of two lines wins.
        {"[Service]\nExecStart=/bin/true\n  Restart = no\n", ""},
        {"[Service]\nExecStart=/bin/true\nRestartSec=30\n",
         "[Service]\nExecStart=/bin/true\nRestartSec=30\nRestart=on-failure\n"},
        // systemd reads neither key outside [Service]: such lines are no policy of the unit's.
        {"[Unit]\nDescription=old\nRestart=always\nRestartSec=30\n\n[Service]\nExecStart=/bin/true\n\n"
         "[Install]\nWantedBy=multi-user.target\n",
         "[Unit]\nDescription=old\nRestart=always\nRestartSec=30\n\n[Service]\nExecStart=/bin/true\n"
         "Restart=on-failure\nRestartSec=5\n\n[Install]\nWantedBy=multi-user.target\n"},
        {"[Service]\nExecStart=/bin/true\n[Install]\nRestart=no\n",
         "[Service]\nExecStart=/bin/true\nRestart=on-failure\nRestartSec=5\n[Install]\nRestart=no\n"},
    };
    for (const Case& c : cases) {
        WriteFileAtomic(JoinPath(Layout.UnitFolder, "QuillSvc.service"), c.Before);
        // Clears the call log, so only the calls of this case's edit are compared.
        Calls();
        ASSERT_TRUE(Manager->SetRestartOnFailure("QuillSvc").Ok());
        // An empty After means the unit must stay byte for byte as it was, with no daemon-reload.
        const std::string after = c.After.empty() ? c.Before : c.After;
        EXPECT_EQ(Unit(), after);
        EXPECT_EQ(Calls(),
                  c.After.empty() ? std::vector<std::string>{} : std::vector<std::string>{"daemon-reload"});
        ASSERT_TRUE(Manager->SetRestartOnFailure("QuillSvc").Ok());  // a second install changes nothing
        EXPECT_EQ(Unit(), after);
    }
    EXPECT_EQ(Manager->SetRestartOnFailure("Other").Code, 1060);
}

// The [Service] section's environment as systemd reads it (quotes, "%%", later lines over earlier ones,
// an empty assignment dropping those before it) decides what is to change; a variable that differs loses
// its words in every line and gets a line of its own at the end of the section, and nothing else moves.
TEST_F(SystemdManager, EnvironmentVariablesBecomeThoseGiven) {
    using Variables = std::vector<service::TServiceVariable>;
    // The second value contains %, which the unit holds as %%.
    const Variables moved = {{"ProgramData", "/srv/dane"}, {"ZEQ_MACHINE_ROOT", "/srv/zeq 100%"}};
    const std::string added =
        "Environment=\"ProgramData=/srv/dane\"\nEnvironment=\"ZEQ_MACHINE_ROOT=/srv/zeq 100%%\"";
    // nullopt asks for the variable to be absent, not set to empty.
    const Variables defaultStore = {{"ZEQ_MACHINE_ROOT", std::nullopt}};
    const Variables emptyData = {{"ProgramData", ""}};
    struct Case {
        std::string Before;
        Variables Wanted;
        std::string After;  // "": not written
        // The variables reported as changed; empty when the unit already matches.
        Variables Changed;
    } cases[] = {
        {"[Service]\nExecStart=/bin/true\n\n[Install]\nWantedBy=multi-user.target\n", moved,
         "[Service]\nExecStart=/bin/true\n" + added + "\n\n[Install]\nWantedBy=multi-user.target\n", moved},
        {"[Service]\nEnvironment=ProgramData=/srv/dane \"ZEQ_MACHINE_ROOT=/srv/zeq 100%%\"\n", moved, "", {}},
        {"[Service]\nEnvironment = ZEQ_MACHINE_ROOT='/srv/zeq 100%%'\nEnvironment=ProgramData=/srv/da\\ne\n"
         "Environment=ProgramData=\"/srv/dane\"\n",
         moved,
         "",
         {}},
        {"[Service]\nEnvironment=\"ProgramData=/srv/dane\"\nEnvironment=\"ProgramData=/old\" LANG=C\n"
         "Environment=\"ZEQ_MACHINE_ROOT=/srv/zeq 100%%\"\n",
         moved,
         "[Service]\nEnvironment=LANG=C\nEnvironment=\"ZEQ_MACHINE_ROOT=/srv/zeq 100%%\"\n"
         "Environment=\"ProgramData=/srv/dane\"\n",
         {moved[0]}},
        {"[Service]\nEnvironment=\"ProgramData=/srv/dane\" \"ZEQ_MACHINE_ROOT=/srv/zeq "
         "100%%\"\nEnvironment=\n",
         moved, "[Service]\nEnvironment=\n" + added + "\n", moved},
        {"[Service]\nEnvironment=\"ZEQ_MACHINE_ROOT=/srv/zeq\" "
         "LANG=C\n[Install]\nWantedBy=multi-user.target\n",
         defaultStore, "[Service]\nEnvironment=LANG=C\n[Install]\nWantedBy=multi-user.target\n",
         defaultStore},
        {"[Service]\nEnvironment=\"ZEQ_MACHINE_ROOT=/srv/zeq\"\nEnvironment=\n", defaultStore, "", {}},
        {"[Service]\nEnvironment=ProgramData=/srv/dane\n", emptyData,
         "[Service]\nEnvironment=\"ProgramData=\"\n", emptyData},
        {"[Service]\nExecStart=/bin/true\n", emptyData,
         "[Service]\nExecStart=/bin/true\nEnvironment=\"ProgramData=\"\n", emptyData},
        {"[Service]\nEnvironment=ProgramData=\n", emptyData, "", {}},
        // systemd reads Environment= in [Service] only.
        {"[Unit]\nEnvironment=\"ProgramData=/srv/dane\"\n\n[Service]\nExecStart=/bin/true\n",
         {moved[0]},
         "[Unit]\nEnvironment=\"ProgramData=/srv/dane\"\n\n[Service]\nExecStart=/bin/true\n"
         "Environment=\"ProgramData=/srv/dane\"\n",
         {moved[0]}},
        {"[Unit]\nDescription=old\n", moved, "[Unit]\nDescription=old\n[Service]\n" + added + "\n", moved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Before);
        WriteFileAtomic(JoinPath(Layout.UnitFolder, "QuillSvc.service"), c.Before);
        Calls();
        // Seeded with a stale entry to show that the result replaces the list instead of adding to
        // it.
        Variables changed = {{"stale", "x"}};
        ASSERT_TRUE(Manager->SetEnvironment("QuillSvc", c.Wanted, changed).Ok());
        EXPECT_EQ(changed, c.Changed);
        const std::string after = c.After.empty() ? c.Before : c.After;
        EXPECT_EQ(Unit(), after);
        EXPECT_EQ(Calls(),
                  c.After.empty() ? std::vector<std::string>{} : std::vector<std::string>{"daemon-reload"});
        ASSERT_TRUE(
            Manager->SetEnvironment("QuillSvc", c.Wanted, changed).Ok());  // a second install changes nothing
        // Once applied, the same request reports no change.
        EXPECT_EQ(changed, Variables{});
        EXPECT_EQ(Unit(), after);
    }
    Variables changed;
    // An unknown service gives 1060 and no edit.
    EXPECT_EQ(Manager->SetEnvironment("Other", moved, changed).Code, 1060);
}

// A unit whose lines are already as wanted is not written, so a read-only one refuses only a real
// change.
TEST_F(SystemdManager, AReadOnlyUnitRefusesOnlyARealChange) {
    int writes = 0;
    // Every attempted write fails as on a read-only file system and is counted, so a test can tell
    // "not written" from "written and refused".
    Layout.WriteUnit = [&writes](const std::string&, const std::string&, unsigned) {
        ++writes;
        return EROFS;
    };
    Manager = service::NewSystemdServiceManager(Layout);
    const std::string unit =
        "[Unit]\nDescription=Serwer - 50%%\n[Service]\nExecStart=/bin/true\nRestart=always\n"
        "Environment=\"ProgramData=/srv/dane\"\n";
    WriteFileAtomic(JoinPath(Layout.UnitFolder, "QuillSvc.service"), unit);
    std::vector<service::TServiceVariable> changed;
    using Edit = std::function<TServiceResult()>;
    struct Case {
        Edit Unchanged, Changed;
    } cases[] = {
        {[&] { return Manager->SetDescription("QuillSvc", "Serwer - 50%"); },
         [&] { return Manager->SetDescription("QuillSvc", "Serwer - 60%"); }},
        {[&] {
             return Manager->SetEnvironment("QuillSvc", {{"ProgramData", "/srv/dane"}}, changed);
         },
         [&] {
             return Manager->SetEnvironment("QuillSvc", {{"ProgramData", "/srv/inne"}}, changed);
         }},
    };
    for (const Case& c : cases) {
        writes = 0;
        EXPECT_TRUE(c.Unchanged().Ok());
        EXPECT_EQ(writes, 0);
        const TServiceResult refused = c.Changed();
        // EROFS is reported as code 5 with its own text, and the unit on disk stays as it was.
        EXPECT_EQ(refused.Code, 5);
        EXPECT_EQ(refused.Text, "System plików tylko do odczytu.");
        EXPECT_EQ(writes, 1);
        EXPECT_EQ(Unit(), unit);
    }
    // The unit names Restart=always, so this edit writes nothing and succeeds even though every
    // write would fail.
    EXPECT_TRUE(Manager->SetRestartOnFailure("QuillSvc").Ok());
    // The refused SetEnvironment left no variable reported as changed.
    EXPECT_TRUE(changed.empty());
    // Nothing was written, so systemctl was never called, not even for daemon-reload.
    EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(SystemdManager, StartsOnlyAStoppedService) {
    ASSERT_TRUE(Manager->CreateService(Entry).Ok());
    Calls();
    EXPECT_TRUE(Manager->StartService("QuillSvc").Ok());
    // The state is checked first, and start follows only when is-active fails.
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"is-active --quiet QuillSvc.service", "start QuillSvc.service"}));

    Flag("active");
    const TServiceResult running = Manager->StartService("QuillSvc");
    // An active service is reported as already running, and start is never called.
    EXPECT_EQ(running.Code, 1056);
    EXPECT_EQ(running.Text, "Uruchomione jest już wystąpienie usługi.");
    EXPECT_EQ(Calls(), std::vector<std::string>{"is-active --quiet QuillSvc.service"});

    std::filesystem::remove(JoinPath(Dir, "active"));
    Flag("fail-start");
    // The fake start's exit code 1 is named in the error text.
    EXPECT_EQ(Manager->StartService("QuillSvc").Text, "Polecenie systemctl start zakończyło się kodem 1.");
    EXPECT_EQ(Manager->StartService("Other").Code, 1060);
}

TEST_F(SystemdManager, StopsWithoutWaitingAndDeletesTheUnit) {
    ASSERT_TRUE(Manager->CreateService(Entry).Ok());
    Calls();
    EXPECT_TRUE(Manager->StopService("QuillSvc").Ok());
    EXPECT_TRUE(Manager->DeleteService("QuillSvc").Ok());
    EXPECT_FALSE(Manager->ServiceExists("QuillSvc"));
    // The stop is requested with --no-block, so the manager does not wait for it; deleting
    // disables the unit, removes the file, and then reloads.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"stop --no-block QuillSvc.service",
                                                 "disable QuillSvc.service", "daemon-reload"}));
    // A second delete finds no unit and fails with 1060.
    EXPECT_EQ(Manager->DeleteService("QuillSvc").Code, 1060);
}

TEST_F(SystemdManager, CannotBeOpenedWithoutSystemd) {
    // A marker path that does not exist reads as a machine not booted with systemd, so Open fails.
    Layout.RunningMarker = JoinPath(Dir, "not-booted");
    const TServiceResult r = service::NewSystemdServiceManager(Layout)->Open();
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.Text, "Menedżer usług systemd nie działa na tym komputerze.");
}
