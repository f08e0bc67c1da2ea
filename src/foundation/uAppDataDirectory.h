#pragma once
// Where a program keeps its working files. An installed program (left an uninstaller, sits under a
// Program Files folder, or cannot write beside its executable) keeps them in a folder of its own under
// the common data root; a portable one keeps them beside the executable. An empty executable name means
// the running program, whose decision is made once and kept for the life of the process.
// Nothing here raises for a missing folder, file, variable or uninstall entry.
#include <string>
#include <vector>

std::string ExeFullPath(const std::string& AExeFileName = "");
// The folder of ExeFullPath, without a trailing separator.
std::string ExeFolder(const std::string& AExeFileName = "");
// The file name without folder and extension.
std::string ExeBaseName(const std::string& AExeFileName = "");
// The full path with exactly one trailing separator; empty for a blank path.
std::string NormalizeFolder(const std::string& APath);
// <common application-data folder>/ZEQ Software (not created). The common folder is $ProgramData, or
// /var/lib when that variable is not set at all; set but empty, the user's temporary folder.
std::string CommonDataRoot();
// CommonDataRoot joined with ExeBaseName.
std::string InstalledDataFolder(const std::string& AExeFileName = "");
bool IsInstalled(const std::string& AExeFileName, const std::string& AFolder);
// InstalledDataFolder when installed, else ExeFolder.
std::string DataFolder(const std::string& AExeFileName = "");
// Where the data file lives. For an installed program the copy in its data folder, made from the file
// in the program folder on first use; the program folder's file when the copy cannot be made.
std::string DataFilePath(const std::string& AFileName, const std::string& AExeFileName = "");
// An existing copy of the data file (the data folder's first when installed), or empty.
std::string FindDataFile(const std::string& AFileName, const std::string& AExeFileName = "");
// Install folders named by the uninstall entries of the installer with identifier AAppId (with or
// without braces), without trailing separators, each listed once.
std::vector<std::string> InstallFolders(const std::string& AAppId);

// For tests: forgets the running program's remembered decision.
void ForgetRunningProgramDecision();
