#pragma once
// A read-only view of the registry values this machine provides in place of the Windows registry:
// <machine store>/registry.ini, UTF-8 (a byte-order mark is allowed), laid out like a registry export:
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{APP-ID}_is1]
//   InstallLocation=/opt/Brantoll/
//   Inno Setup: App Path=/opt/Brantoll
//
// A section is a root ("HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER") and a key path; a line is a value
// name, "=", and its text (blanks around both trimmed). Key and value names compare ignoring ASCII case,
// as the registry does; lines starting with ";" or "#" are comments. The 32-bit view of the local
// machine's SOFTWARE key is its "SOFTWARE\WOW6432Node" subkey, as on a 64-bit Windows.
#include <string>

#include "core/IniFile.h"
#include "platform/system/MachineStoreRoot.h"

enum class TRegistryRoot { LocalMachine, CurrentUser };
enum class TRegistryView { Bits64, Bits32 };

class TMachineRegistry {
public:
    // Reads <machine store>/registry.ini; a missing or unreadable file gives an empty registry.
    static TMachineRegistry Load();
    static TMachineRegistry Parse(const std::string& AText) {
        return TMachineRegistry(TIniFile::FromText(AText));
    }
    // The value's text when the key and the value exist in that view.
    bool ReadString(TRegistryRoot ARoot, TRegistryView AView, const std::string& AKey,
                    const std::string& AValueName, std::string& AValue) const;

private:
    explicit TMachineRegistry(TIniFile AIni) : FIni(std::move(AIni)) {}
    TIniFile FIni;
};
