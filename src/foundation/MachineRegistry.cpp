/*
 * Answers registry reads from the machine's INI file. Load reads and parses it into a TIniFile,
 * and ReadString turns a root, view and key into the INI section name and looks the value up
 * there.
 */
#include "foundation/MachineRegistry.h"

#include "core/FileUtils.h"
#include "core/Text.h"

namespace {

// The section of the key as the view sees it: the local machine's 32-bit programs are redirected to
// SOFTWARE\WOW6432Node.
std::string SectionName(TRegistryRoot ARoot, TRegistryView AView, const std::string& AKey) {
    static const std::string software = "SOFTWARE\\";
    bool machine = ARoot == TRegistryRoot::LocalMachine;
    std::string key = AKey;
    // Example: LocalMachine, Bits32, "SOFTWARE\Foo" gives
    // "HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Foo". The prefix test ignores ASCII case, and the
    // key keeps its own spelling. Current-user keys are never redirected.
    if (machine && AView == TRegistryView::Bits32 && StartsText(software, key))
        key.insert(software.size(), "WOW6432Node\\");
    return std::string(machine ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\") + key;
}

}  // namespace

TMachineRegistry TMachineRegistry::Load() {
    // A read error raised as Exception yields an empty registry instead of failing.
    try {
        return Parse(ReadFileBytes(JoinPath(MachineStoreRoot(), "registry.ini")));
    } catch (const Exception&) {
        return Parse("");
    }
}

bool TMachineRegistry::ReadString(TRegistryRoot ARoot, TRegistryView AView, const std::string& AKey,
                                  const std::string& AValueName, std::string& AValue) const {
    std::string section = SectionName(ARoot, AView, AKey);
    // The existence test separates a value set to an empty text, which returns true, from a
    // missing one.
    if (!FIni.ValueExists(section, AValueName)) return false;
    AValue = FIni.ReadString(section, AValueName, "");
    return true;
}
