#pragma once
// The process-wide log: one call writes one time-stamped line into a UTF-8 file (rolled over before it
// passes a size limit, retried while the file is busy, never left with part of a line run into the next;
// a full or read-only disk fails the line at once) and, when a database connection is set, one row
// into a table. Safe from any thread; no logging call ever raises: a failure is `false` plus a text in
// LogLastError().
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "core/DateTime.h"
#include "core/Format.h"

// Levels; the program writes llInfo..llError only.
enum TLogLevel : uint8_t { llDiagnostic = 0, llInfo = 1, llWarning = 2, llError = 3 };

// One entry as it goes into the database table.
struct TLogRow {
    TDateTime Time = 0;       // czas
    std::string Level;        // poziom: the level's text
    std::string Program;      // program
    std::string Computer;     // komputer
    std::string WindowsUser;  // uzytkownik_windows
    std::string Text;         // tresc
};

// The database side of the log, filled in by the database layer. Called under the logger's lock.
class ILogConnection {
public:
    virtual ~ILogConnection() = default;
    virtual bool Connected() const = 0;
    // Runs ASql (an INSERT with the parameters :czas, :poziom, :program, :komputer,
    // :uzytkownik_windows, :tresc) on a new query, setting each of those parameters the query has.
    // Raises an Exception on failure.
    virtual void ExecuteLogInsert(const std::string& ASql, const TLogRow& ARow) = 0;
};

// Writes one entry. True when every enabled output succeeded; never raises.
bool LogWrite(uint8_t ALevel, std::string_view AText);
bool LogInfo(std::string_view AText);
bool LogWarning(std::string_view AText);
bool LogError(std::string_view AText);

// Format(APattern, AArgs...); when formatting raises, APattern followed by
// " [błąd formatu komunikatu: <message>]".
std::string SafeFormatV(std::string_view APattern, std::initializer_list<FormatArg> AArgs);
template <class... A>
std::string SafeFormat(std::string_view APattern, const A&... AArgs) {
    return SafeFormatV(APattern, {FormatArg(AArgs)...});
}

template <class... A>
bool LogInfoFmt(std::string_view APattern, const A&... AArgs) {
    return LogWrite(llInfo, SafeFormat(APattern, AArgs...));
}
template <class... A>
bool LogWarningFmt(std::string_view APattern, const A&... AArgs) {
    return LogWrite(llWarning, SafeFormat(APattern, AArgs...));
}
template <class... A>
bool LogErrorFmt(std::string_view APattern, const A&... AArgs) {
    return LogWrite(llError, SafeFormat(APattern, AArgs...));
}

// The current log file: LogFolder (or the running program's data folder) / <program>[_<suffix>].log.
std::string LogFileName();
// "DIAGNOSTYKA", "INFORMACJA", "OSTRZEŻENIE", "BŁĄD"; empty for an unknown level.
std::string LogLevelText(uint8_t ALevel);
// Puts every setting back to its default.
void ResetLogSettings();
// Valid: not empty, an ASCII letter or "_" first, then ASCII letters, digits, "_" or ".".
bool IsValidLogTableName(std::string_view AName);

// Settings (process-wide). The program sets the folder once, before it starts other threads.
std::string LogFolder();  // default empty: the running program's data folder
void SetLogFolder(const std::string& AValue);
std::string LogSuffix();  // default empty
void SetLogSuffix(const std::string& AValue);
std::string LogTableName();  // default "dziennik"
void SetLogTableName(const std::string& AValue);
int64_t LogMaxFileSize();  // default 104857600
void SetLogMaxFileSize(int64_t AValue);
uint8_t LogMinLevel();  // default 0
void SetLogMinLevel(uint8_t AValue);
bool LogToFile();  // default true
void SetLogToFile(bool AValue);
bool LogToDatabase();  // default true
void SetLogToDatabase(bool AValue);
std::shared_ptr<ILogConnection> LogConnection();  // default none
void SetLogConnection(std::shared_ptr<ILogConnection> AValue);
// The problems met by the last write, joined with CR LF; empty after a clean write.
std::string LogLastError();

// For tests: the clock of time stamps and roll-over names; null puts the system clock back.
// Not for use while other threads log.
void SetLogClock(TClock AClock);
