/*
 * Decides from the command line what the server program does, then does it. RunCommandLine loads
 * the saved configuration and lets ParseCommandLine override it with options and pick a mode. It
 * then prints help, calls the install or uninstall hook, or runs the server in the console; by
 * returning -1 it leaves QuillmereMain to hand a TQuillmereService to the service application.
 * Console mode builds the runtime through the factory in TProgramContext, waits in WaitForStop for
 * Enter or a stop signal, and ends through StopRuntime, where a second signal shortens the stop.
 * QuillmereMain turns any exception that escapes into a printed message and exit code 1.
 */
#include "host/QuillmereProgram.h"

#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uLogger.h"
#include "host/uQuillmereService.h"
#include "platform/mail/MailWorker.h"
#include "platform/service/ServiceApplication.h"
#include "platform/service/StopSignals.h"

namespace {

constexpr const char* ProductName = "ZEQ Velmora - serwer";

void Print(std::ostream& AOut, std::string_view AText) {
    // Lines end in "\r\n" and are flushed at once, so the text appears before any long wait or
    // exit.
    AOut << AText << "\r\n";
    AOut.flush();
}

bool IsHelpOption(const std::string& ALower) {
    // The argument arrives already lower-cased, so "/HELP" matches too.
    for (const char* h : {"/?", "-?", "/h", "-h", "/help", "-help", "--help"})
        if (ALower == h) return true;
    return false;
}

// A value in double quotes loses them; inside, "" stands for one quote and a lone quote is dropped.
std::string Unquoted(const std::string& AValue) {
    if (AValue.size() < 2 || AValue.front() != '"' || AValue.back() != '"') return AValue;
    std::string out;
    // The loop stops before the closing quote: "a""b" in quotes gives a"b, "a"b" gives ab, and
    // "a"" gives a, because a quote just before the closing one is never paired with it.
    for (size_t i = 1; i + 1 < AValue.size(); ++i) {
        if (AValue[i] != '"') {
            out += AValue[i];
        } else if (i + 2 < AValue.size() && AValue[i + 1] == '"') {
            out += '"';
            ++i;
        }
    }
    return out;
}

std::string WithoutSpaces(const std::string& AText) {
    std::string out;
    for (char c : AText)
        if (c != ' ') out += c;
    return out;
}

// Applies one option; false when the name is not an option, with AError set for a malformed value.
bool ApplyOption(const std::string& AName, const std::string& AValue, TQuillmereConfig& AConfig,
                 TRunMode& AMode, std::string& AError) {
    // Flag options accept and ignore any value, so "/http=x" acts as "/http"; later options
    // override earlier ones, and the last mode option wins.
    if (AName == "instaluj")
        AMode = TRunMode::rmInstall;
    else if (AName == "odinstaluj")
        AMode = TRunMode::rmUninstall;
    else if (AName == "konsola")
        AMode = TRunMode::rmConsole;
    else if (AName == "http")
        AConfig.Https = false;
    else if (AName == "https")
        AConfig.Https = true;
    else if (AName == "certyfikat")
        AConfig.CertificateHash = AsciiUpperCase(WithoutSpaces(AValue));
    else if (AName == "polaczenia")
        AConfig.ConnectionFile = AValue;
    else if (AName == "program")
        AConfig.Product = AsciiUpperCase(AValue);
    else if (AName == "adres")
        AConfig.PublicAddress = AValue;
    else if (AName == "port") {
        // Only a value that TryStrToInt rejects is reported here.
        if (!TryStrToInt(AValue, AConfig.Port)) AError = "Nieprawidłowy port: " + AValue + ".";
    } else
        return false;
    return true;
}

}  // namespace

TRunMode ParseCommandLine(const std::vector<std::string>& AArgs, TQuillmereConfig& AConfig,
                          std::string& AError) {
    AError.clear();
    // With no options the mode stays rmService.
    TRunMode mode = TRunMode::rmService;
    for (const std::string& arg : AArgs) {
        const std::string t = Trim(arg);
        if (t.empty()) continue;
        // Help is answered as soon as it is seen, and the arguments after it are ignored; an
        // earlier bad option has already returned its error.
        if (IsHelpOption(AsciiLowerCase(t))) return TRunMode::rmHelp;
        std::string name = AsciiLowerCase(t);
        std::string value;
        // An '=' at position 0 leaves the whole argument as the name, so "=x" is reported as an
        // unknown option.
        if (const size_t eq = t.find('='); eq != std::string::npos && eq > 0) {
            name = AsciiLowerCase(t.substr(0, eq));
            value = Unquoted(Trim(t.substr(eq + 1)));
        }
        // Only one leading '/' or '-' is removed: "--port=1" leaves "-port", which is unknown.
        if (name[0] == '/' || name[0] == '-') name.erase(0, 1);
        if (!ApplyOption(name, value, AConfig, mode, AError))
            AError = "Nieznana opcja: " + t + ". Opcje: Quillmere.exe /?";
        // The first error ends the parse, and the remaining arguments are not examined.
        if (!AError.empty()) return TRunMode::rmOptionError;
    }
    // Only install and console mode run ValidateConfig; uninstall and service mode go on without
    // it.
    if (mode == TRunMode::rmInstall || mode == TRunMode::rmConsole) {
        AError = ValidateConfig(AConfig);
        if (!AError.empty()) return TRunMode::rmOptionError;
    }
    return mode;
}

std::string HelpText() {
    const std::vector<std::string> lines = {
        "ZEQ Velmora - serwer (Quillmere.exe) - wnioski urlopowe pracowników w przeglądarce (komputer i "
        "telefon).",
        "Usługa Windows na komputerze z bazą danych Brantoll albo programu Mervish; pracownicy łączą",
        "się z adresem https://<komputer>:<port>/ w sieci firmy i logują się kontem programu.",
        "",
        "Opcje:",
        "  /?                     ta pomoc, bez uruchamiania (także -?, /h, -h, /help, -help, --help)",
        "  /instaluj [opcje]      zapis ustawień, usługa Windows (start automatyczny), powiązanie "
        "certyfikatu HTTPS",
        "                         z portem i reguła zapory - uruchamiać jako administrator",
        "  /odinstaluj            zatrzymanie i usunięcie usługi, powiązania certyfikatu i reguły zapory",
        "  /konsola [opcje]       serwer w oknie konsoli (diagnostyka) do naciśnięcia Enter",
        "  (bez parametrów)       uruchomienie usługi przez menedżera usług Windows",
        "  /port=<numer>          port serwera (domyślnie 8444)",
        "  /https, /http          HTTPS (domyślnie) albo HTTP (tylko w zamkniętej sieci)",
        "  /certyfikat=<odcisk>   odcisk SHA-1 certyfikatu z magazynu Komputer lokalny\\Osobisty (40 znaków)",
        "  /polaczenia=<plik>     plik połączeń z bazą danych (domyślnie plik połączeń programu wybranego "
        "opcją /program)",
        "  /program=<kod>         program, którego bazę obsługuje serwer: BRANTOLL (Brantoll, domyślnie) "
        "albo "
        "ZEQ_MERVISH (Mervish)",
        "  /adres=<adres>         adres dla pracowników (domyślnie https://<komputer>:<port>/)",
        "",
        "Ustawienia: " + ConfigFileName(),
        "Certyfikat (przykład, PowerShell jako administrator):",
        "  New-SelfSignedCertificate -DnsName <komputer> -CertStoreLocation Cert:\\LocalMachine\\My",
        "  - odcisk (Thumbprint) podać w /certyfikat=, a certyfikat zainstalować na urządzeniach pracowników "
        "jako",
        "    zaufany.",
        "",
        "Przykłady:",
        "  Quillmere.exe /instaluj /port=8444 /certyfikat=0123456789ABCDEF0123456789ABCDEF01234567",
        "  Quillmere.exe /instaluj /program=ZEQ_MERVISH",
        "  Quillmere.exe /konsola /http /port=8081",
        "  Quillmere.exe /odinstaluj",
    };
    // Lines are joined with "\r\n" to match Print, which adds the final line end.
    return JoinStrings(lines, "\r\n");
}

TProgramContext DefaultProgramContext(TQuillmereRuntimeFactory ANewRuntime) {
    TProgramContext context;
    context.NewRuntime = std::move(ANewRuntime);
    // The hooks are lambdas over the service functions, so a context can swap them for others with
    // the same signature.
    context.Install = [](const TQuillmereConfig& c, std::string& m) { return InstallService(c, m); };
    context.Uninstall = [](const TQuillmereConfig& c, std::string& m) { return UninstallService(c, m); };
    context.Input = &std::cin;
    context.Output = &std::cout;
    return context;
}

namespace {

// Waits for a line (or the end) of AInput, SIGTERM or SIGINT, whichever comes first.
void WaitForStop(std::istream& AInput, const service::TStopSignals& ASignals) {
    // The reader may outlive the wait (blocked on a console no one types into): it then wakes no one.
    struct TReader {
        // Shared through a shared_ptr rather than held on the stack, because a detached reader
        // thread may still touch it after WaitForStop returns.
        std::mutex Mutex;
        bool Waiting = true;
    };
    auto reader = std::make_shared<TReader>();
    std::thread input([&AInput, &ASignals, reader] {
        std::string line;
        std::getline(AInput, line);
        std::lock_guard lock(reader->Mutex);
        // The wake happens under the mutex and only while the main thread still waits, so a line
        // typed after a signal has ended the wait wakes no one.
        if (reader->Waiting) ASignals.Wake();
        reader->Waiting = false;
    });
    (void)ASignals.Wait();
    std::lock_guard lock(reader->Mutex);
    // If Waiting is still true, the wait ended through a signal while getline is blocked: the
    // thread is detached, and clearing Waiting stops it from waking anyone later.
    if (reader->Waiting) {
        reader->Waiting = false;
        input.detach();
    } else {
        input.join();  // done reading; it only returns now
    }
}

// Stops the runtime; a stop signal meanwhile (the operator insists) ends the waits of the stop: mails
// still queued are dropped, each named in the log, and the database is closed at once.
void StopRuntime(IQuillmereRuntime& ARuntime, const service::TStopSignals& ASignals) {
    std::exception_ptr failure;
    // Stop runs on its own thread, so this thread can keep listening for a further signal while
    // the runtime shuts down.
    std::thread stopping([&ARuntime, &ASignals, &failure] {
        try {
            ARuntime.Stop();
        } catch (...) {
            // The exception is captured because one escaping a std::thread would end the process;
            // it is rethrown on the caller's thread after the join.
            failure = std::current_exception();
        }
        // Wakes the wait below whether Stop returned or threw.
        ASignals.Wake();
    });
    // A true result is treated as a signal arriving before Stop finished; false is the stopping
    // thread's own wake.
    if (ASignals.Wait()) {
        LogWarning("Velmora - ponowny sygnał zatrzymania: serwer kończy pracę bez czekania na wysłanie "
                   "e-maili z kolejki.");
        // Ending the mail worker's waits lets Stop finish without sending the queued mails.
        Mail::TMailWorker::EndStopWaits();
        (void)ASignals.Wait();  // the stop's own wake
    }
    // Joined on both paths, so failure is fully set before it is read.
    stopping.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

int RunConsole(const TQuillmereConfig& AConfig, const TProgramContext& AContext) {
    std::ostream& out = *AContext.Output;
    // Before the runtime starts its threads, so that they inherit the blocked signals. SIGHUP too: a
    // closed terminal or a dropped SSH session stops the server in order.
    service::TStopSignals signals(true);
    std::unique_ptr<IQuillmereRuntime> runtime = AContext.NewRuntime(AConfig);
    // Only EQuillmereError from Start is caught here; any other exception goes up to
    // QuillmereMain, which prints it.
    try {
        runtime->Start();
    } catch (const EQuillmereError& e) {
        Print(out, "Velmora nie uruchomił się: " + e.Message());
        return 1;
    }
    // The banner is printed only after Start has succeeded.
    Print(out, Format("%s działa: %s (adres dla pracowników %s).", ProductName, ListenPrefix(AConfig),
                      PortalAddress(AConfig)));
    Print(out, "Naciśnij Enter, aby zatrzymać serwer.");
    WaitForStop(*AContext.Input, signals);
    StopRuntime(*runtime, signals);
    // A failure of Stop is rethrown by StopRuntime and reaches QuillmereMain, so 0 means the stop
    // completed.
    return 0;
}

int RunCommandLine(const std::vector<std::string>& AArgs, const TProgramContext& AContext) {
    std::ostream& out = *AContext.Output;
    // The log folder is set first, and the saved configuration is loaded before parsing, so
    // command-line options override it.
    SetLogFolder(ServerDataFolder());
    TQuillmereConfig config = LoadConfig(ConfigFileName());
    std::string error;
    std::string message;
    // Exit codes: 0 for done, 1 for failed and 2 for a bad option; rmService falls through to -1.
    switch (ParseCommandLine(AArgs, config, error)) {
        case TRunMode::rmHelp:
            Print(out, HelpText());
            return 0;
        case TRunMode::rmInstall: {
            const bool ok = AContext.Install(config, message);
            Print(out, message);
            return ok ? 0 : 1;
        }
        case TRunMode::rmUninstall: {
            const bool ok = AContext.Uninstall(config, message);
            Print(out, message);
            return ok ? 0 : 1;
        }
        case TRunMode::rmConsole:
            return RunConsole(config, AContext);
        case TRunMode::rmOptionError:
            Print(out, error);
            return 2;
        case TRunMode::rmService:
            break;
    }
    // -1 is the only negative result, and it tells QuillmereMain to run the service.
    return -1;
}

int QuillmereMain(const std::vector<std::string>& AArgs, const TProgramContext& AContext) {
    try {
        const int code = RunCommandLine(AArgs, AContext);
        if (code >= 0) return code;
        // The service application runs only when the command line chose no other mode; it receives
        // the same runtime factory as console mode.
        service::TServiceApplication application;
        application.SetService(std::make_unique<TQuillmereService>(AContext.NewRuntime));
        return application.Run();
    } catch (const Exception& e) {
        // Exceptions of the program's own hierarchy are printed with their class name, and any
        // other std::exception is printed as "Exception".
        Print(*AContext.Output, std::string(e.ClassName()) + ": " + e.Message());
        return 1;
    } catch (const std::exception& e) {  // a library's error, printed as the base class
        Print(*AContext.Output, std::string("Exception: ") + e.what());
        return 1;
    }
}
