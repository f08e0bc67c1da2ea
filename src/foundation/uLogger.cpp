/*
 * Keeps one process-wide log state behind a mutex and turns each LogWrite into a time-stamped file
 * line and, when enabled, a database row. LogWrite reads the clock before taking the lock, filters
 * by level, clears LastError, then hands off to WriteEntry. WriteEntry sends the line through
 * WriteLogLine, which retries AppendLogFile; each attempt makes the folder, rolls over an
 * oversized file and appends. Failures never escape; each one is gathered as text in LastError.
 * Each setting's getter and setter goes through Locked, so it waits for any entry being written.
 */
#include "foundation/uLogger.h"

#include <cstdlib>
#include <mutex>

#include "core/Exception.h"
#include "core/FileUtils.h"
#include "foundation/FileCalls.h"
#include "foundation/uAppDataDirectory.h"
#include "platform/system/WindowsEnvironment.h"

namespace {

const char* const KUtf8Bom = "\xEF\xBB\xBF";
// Six attempts with 250 ms between them give at most five pauses, about 1.25 s with the lock held,
// before a busy file's line is given up.
const int KWriteAttempts = 6;
const int KRetryPauseMs = 250;

struct TLogSettings {
    std::string Folder;
    std::string Suffix;
    std::string TableName = "dziennik";
    // 104857600 bytes is 100 MiB; a file is rolled over before an append would take it past this
    // size.
    int64_t MaxFileSize = 104857600;
    // 0 lets every level through, diagnostics included; LogWrite drops any level below this and
    // still reports success.
    uint8_t MinLevel = 0;
    bool ToFile = true;
    bool ToDatabase = true;
    // Shared, so a caller holding the result of LogConnection() keeps the object alive even if the
    // setting is replaced meanwhile.
    std::shared_ptr<ILogConnection> Connection;
};

// The logger's one state. Every write holds Lock for the whole entry (roll-over, retries, row).
struct TLogState {
    std::mutex Lock;
    // These three are read once, when State() first runs, and are put into every database row.
    const std::string Program = ExeBaseName();
    const std::string Computer = WindowsEnvironmentValue(TWindowsVariable::ComputerName);
    const std::string WindowsUser = WindowsEnvironmentValue(TWindowsVariable::UserName);
    TLogSettings Settings;
    // Cleared at the start of each written entry; several problems in one entry are joined by
    // AddLogError.
    std::string LastError;
    // Read outside the lock in LogWrite, which is why SetLogClock must not run while other threads
    // log.
    TClock Clock = SystemClock();
    // The file whose end may hold part of a line that could not be cut back: its next line starts with a
    // line break, so every line keeps its time stamp first.
    std::string FragmentFile;
};

// A function-local static, so the state is built on first use, and that first construction is
// thread-safe under the language rules.
TLogState& State() {
    static TLogState state;
    return state;
}

void AddLogError(TLogState& AState, const std::string& AText) {
    // Joins with CR LF: a failed file write followed by a failed row gives two lines of text.
    AState.LastError = AState.LastError.empty() ? AText : AState.LastError + "\r\n" + AText;
}

std::string FileNameLocked(const TLogState& AState) {
    const TLogSettings& settings = AState.Settings;
    // An empty folder setting falls back to the data folder. For example, program app with suffix
    // 2 gives <folder>/app_2.log.
    std::string folder = settings.Folder.empty() ? DataFolder() : settings.Folder;
    std::string name = AState.Program;
    if (!settings.Suffix.empty()) name += "_" + settings.Suffix;
    return JoinPath(folder, name + ".log");
}

// The system's text as it goes inside a sentence: no trailing blanks, control characters or full stops.
std::string Clause(std::string AText) {
    // Strips from the end only: bytes at or below a space, CR LF included, and dots. So "Access
    // denied.\r\n" becomes "Access denied". The cast to unsigned keeps UTF-8 bytes above 0x7F from
    // counting as control characters.
    while (!AText.empty() && (static_cast<unsigned char>(AText.back()) <= ' ' || AText.back() == '.'))
        AText.pop_back();
    return AText;
}

// The free name for the rolled-over file: <stem>_<yyyymmdd-hhnnss>.log, else <that stem>-1.log, -2...
std::string RolledOverName(const std::string& AFile, TDateTime ANow) {
    std::string stem = AFile;
    size_t dot = stem.rfind('.');
    // Drops the extension only when no slash follows the last dot, so in a/b.c/log the dot belongs
    // to a folder and nothing is cut.
    if (dot != std::string::npos && stem.find('/', dot) == std::string::npos) stem.erase(dot);
    stem += "_" + FormatDateTime("yyyymmdd-hhnnss", ANow);
    std::string name = stem + ".log";
    // While a name is taken, tries <stem>-1.log, <stem>-2.log and so on, so two roll-overs within
    // the same second get distinct names.
    for (int n = 1; FileCalls().FileExists(name); ++n) name = Format("%s-%d.log", stem, n);
    return name;
}

bool RotateLogFile(const TLogState& AState, const std::string& AFile, int64_t AAdding, TFileFault& AFault) {
    int64_t size = FileCalls().FileSize(AFile);
    // Nothing is rolled over when the file is missing or empty, or when the addition still fits.
    // With the 100 MiB limit, a 104857500-byte file taking a 200-byte line is renamed first, since
    // 104857700 > 104857600.
    if (size <= 0 || size + AAdding <= AState.Settings.MaxFileSize) return true;
    std::string target = RolledOverName(AFile, AState.Clock());
    if (FileCalls().RenameFile(AFile, target, AFault)) return true;
    // The renamer's own text is trimmed by Clause so it sits inside this sentence.
    AFault.Text = Format("Nie można utworzyć kopii pliku logu \"%s\": %s", target, Clause(AFault.Text));
    return false;
}

// One attempt. AFault.Text is the sentence for the log; AFault.Code tells whether a pause may help.
bool AppendLogFile(const TLogState& AState, const std::string& AFile, const std::string& ABytes,
                   TFileFault& AFault) {
    try {
        std::string folder = ExtractFileDir(AFile);
        // Runs on every attempt, so a folder removed while the program runs is made again.
        if (!folder.empty() && !FileCalls().ForceDirectories(folder, AFault)) {
            AFault.Text = Format("Nie można utworzyć katalogu \"%s\".", folder);
            return false;
        }
        // When an earlier failed append left part of a line in this same file, the write starts
        // with CR LF. That closes the fragment, and the new line begins with its time stamp.
        std::string lineBreak = AState.FragmentFile == AFile ? "\r\n" : "";
        // The line break counts toward the size check, so rotation sees the real number of bytes
        // appended.
        int64_t adding = static_cast<int64_t>(lineBreak.size() + ABytes.size());
        if (!RotateLogFile(AState, AFile, adding, AFault)) return false;
        return FileCalls().AppendToFile(AFile, KUtf8Bom, lineBreak, ABytes, AFault);
    } catch (const std::exception& e) {
        AFault.Text = e.what();
        return false;
    }
}

bool WriteLogLine(TLogState& AState, const std::string& ALine) {
    // Computed once, so every attempt targets the same file.
    std::string file = FileNameLocked(AState);
    TFileFault fault;
    int attempt = 1;
    for (;; ++attempt) {
        // No pause before the first attempt; pauses come only between attempts.
        if (attempt > 1) FileCalls().SleepMs(KRetryPauseMs);
        // Reset each time so the fault's text and code describe only the latest attempt.
        fault = TFileFault();
        if (AppendLogFile(AState, file, ALine, fault)) {
            // A successful append has closed any fragment in this file, so the marker is dropped.
            // A marker naming another file is kept.
            if (AState.FragmentFile == file) AState.FragmentFile.clear();
            return true;
        }
        // Recorded even on the last attempt, so the next entry for this file starts with a line
        // break.
        if (fault.FragmentLeft) AState.FragmentFile = file;
        // Pauses help only while another writer holds the file; a full or read-only disk would hold the
        // lock, and every thread that logs, for nothing.
        if (attempt == KWriteAttempts || WaitingCannotCure(fault.Code)) break;
    }
    // attempt - 1 counts repeats after the first try. Six failed attempts report 5; a
    // first-attempt fault that pausing cannot cure reports 0.
    AddLogError(AState, Format("Plik logu \"%s\": zapis przerwany po %d powtórzeniach. %s", file, attempt - 1,
                               fault.Text));
    return false;
}

bool WriteLogRow(TLogState& AState, TDateTime ATime, uint8_t ALevel, std::string_view AText) {
    const TLogSettings& settings = AState.Settings;
    // Checked on every row because the name is pasted into the SQL text, not bound as a parameter.
    if (!IsValidLogTableName(settings.TableName)) {
        AddLogError(AState,
                    Format("Baza danych: nieprawidłowa nazwa tabeli logu \"%s\".", settings.TableName));
        return false;
    }
    // The connection is not null here, because WriteEntry calls this only when one is set.
    if (!settings.Connection->Connected()) {
        AddLogError(AState, "Baza danych: brak połączenia.");
        return false;
    }
    // The level travels as its text, for example llWarning as OSTRZEŻENIE; an unknown level gives
    // empty text.
    TLogRow row{ATime,           LogLevelText(ALevel), AState.Program,
                AState.Computer, AState.WindowsUser,   std::string(AText)};
    try {
        settings.Connection->ExecuteLogInsert(
            Format("INSERT INTO %s (czas, poziom, program, komputer, uzytkownik_windows, tresc) VALUES "
                   "(:czas, :poziom, :program, :komputer, :uzytkownik_windows, :tresc)",
                   settings.TableName),
            row);
        return true;
    } catch (const std::exception& e) {
        // Recorded, not raised, so a database failure shows up only as false plus text.
        AddLogError(AState, std::string("Baza danych: ") + e.what());
        return false;
    }
}

bool WriteEntry(TLogState& AState, TDateTime ANow, uint8_t ALevel, std::string_view AText) {
    bool result = true;
    try {
        const TLogSettings& settings = AState.Settings;
        if (settings.ToFile) {
            std::string line = FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", ANow) + " [" + LogLevelText(ALevel) +
                               "] " + std::string(AText) + "\r\n";
            // The output call comes before && result, so a failed file write does not skip the
            // database row.
            result = WriteLogLine(AState, line) && result;
        }
        // With neither output enabled, result stays true.
        if (settings.ToDatabase && settings.Connection)
            result = WriteLogRow(AState, ANow, ALevel, AText) && result;
    } catch (const std::exception& e) {
        AddLogError(AState, e.what());
        result = false;
    }
    return result;
}

// Runs AAction on the settings under the lock.
template <class F>
auto Locked(F AAction) {
    TLogState& state = State();
    std::lock_guard<std::mutex> guard(state.Lock);
    // Whatever AAction returns is copied out while the lock is still held.
    return AAction(state);
}

}  // namespace

bool LogWrite(uint8_t ALevel, std::string_view AText) {
    try {
        TLogState& state = State();
        // Read before the lock, so the stamp is the moment of the call. Entries waiting on the
        // lock may therefore be written out of time order.
        TDateTime now = state.Clock();
        std::lock_guard<std::mutex> guard(state.Lock);
        // A filtered entry leaves LastError as the previous write left it.
        if (ALevel < state.Settings.MinLevel) return true;
        state.LastError.clear();
        return WriteEntry(state, now, ALevel, AText);
    } catch (...) {
        return false;  // not even the lock: nothing can be recorded
    }
}

bool LogInfo(std::string_view AText) {
    return LogWrite(llInfo, AText);
}
bool LogWarning(std::string_view AText) {
    return LogWrite(llWarning, AText);
}
bool LogError(std::string_view AText) {
    return LogWrite(llError, AText);
}

std::string SafeFormatV(std::string_view APattern, std::initializer_list<FormatArg> AArgs) {
    try {
        return FormatV(APattern, AArgs);
    } catch (const std::exception& e) {
        // The raw pattern is still logged with the reason appended, so a bad pattern does not lose
        // the message.
        return std::string(APattern) + " [błąd formatu komunikatu: " + e.what() + "]";
    }
}

std::string LogFileName() {
    return Locked([](TLogState& s) { return FileNameLocked(s); });
}

std::string LogLevelText(uint8_t ALevel) {
    static const char* const texts[] = {"DIAGNOSTYKA", "INFORMACJA", "OSTRZEŻENIE", "BŁĄD"};
    // Indices 0..3 map to llDiagnostic..llError; 4 and above give empty text.
    return ALevel < 4 ? texts[ALevel] : "";
}

void ResetLogSettings() {
    // Replaces the whole settings struct, so the connection is let go as well. LastError, the
    // clock and the fragment marker are left as they are.
    Locked([](TLogState& s) { s.Settings = TLogSettings(); });
}

bool IsValidLogTableName(std::string_view AName) {
    // Dots are allowed so a qualified name such as log.dziennik passes. Spaces, quotes and other
    // characters are refused because the name goes straight into the SQL text.
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (AName.empty() || !letter(AName[0])) return false;
    for (char c : AName)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '.') return false;
    return true;
}

std::string LogFolder() {
    return Locked([](TLogState& s) { return s.Settings.Folder; });
}
void SetLogFolder(const std::string& AValue) {
    Locked([&](TLogState& s) { s.Settings.Folder = AValue; });
}
std::string LogSuffix() {
    return Locked([](TLogState& s) { return s.Settings.Suffix; });
}
void SetLogSuffix(const std::string& AValue) {
    Locked([&](TLogState& s) { s.Settings.Suffix = AValue; });
}
std::string LogTableName() {
    return Locked([](TLogState& s) { return s.Settings.TableName; });
}
void SetLogTableName(const std::string& AValue) {
    Locked([&](TLogState& s) { s.Settings.TableName = AValue; });
}
int64_t LogMaxFileSize() {
    return Locked([](TLogState& s) { return s.Settings.MaxFileSize; });
}
void SetLogMaxFileSize(int64_t AValue) {
    Locked([&](TLogState& s) { s.Settings.MaxFileSize = AValue; });
}
uint8_t LogMinLevel() {
    return Locked([](TLogState& s) { return s.Settings.MinLevel; });
}
void SetLogMinLevel(uint8_t AValue) {
    Locked([&](TLogState& s) { s.Settings.MinLevel = AValue; });
}
bool LogToFile() {
    return Locked([](TLogState& s) { return s.Settings.ToFile; });
}
void SetLogToFile(bool AValue) {
    Locked([&](TLogState& s) { s.Settings.ToFile = AValue; });
}
bool LogToDatabase() {
    return Locked([](TLogState& s) { return s.Settings.ToDatabase; });
}
void SetLogToDatabase(bool AValue) {
    Locked([&](TLogState& s) { s.Settings.ToDatabase = AValue; });
}
std::shared_ptr<ILogConnection> LogConnection() {
    return Locked([](TLogState& s) { return s.Settings.Connection; });
}
void SetLogConnection(std::shared_ptr<ILogConnection> AValue) {
    Locked([&](TLogState& s) { s.Settings.Connection = std::move(AValue); });
}
std::string LogLastError() {
    return Locked([](TLogState& s) { return s.LastError; });
}

void SetLogClock(TClock AClock) {
    // Not under the lock; an empty clock falls back to the system clock.
    State().Clock = AClock ? std::move(AClock) : SystemClock();
}
