// quill-demo-db <SQLite file>: fills the file with the demo; the passwords are read from standard input,
// so they never show in the process list: the demo user's on the first line, then optionally the
// employee's and the supervisor's on the next two.
#include <iostream>
#include <string>

#include "DemoDatabase.h"
#include "core/Exception.h"
#include "core/FileUtils.h"
#include "foundation/uLogger.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Użycie: quill-demo-db <plik bazy SQLite>  (hasło w pierwszym wierszu wejścia)\n";
        return 2;
    }
    const std::string file = argv[1];
    auto readLine = [] {
        std::string line;
        std::getline(std::cin, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    };
    TDemoPasswords passwords;
    passwords.Demo = readLine();
    passwords.Employee = readLine();
    passwords.Supervisor = readLine();
    if (passwords.Demo.empty()) {
        std::cerr << "Podaj hasło użytkownika demonstracyjnego w pierwszym wierszu wejścia.\n";
        return 2;
    }
    SetLogFolder(ExtractFileDir(ExpandFileName(file)));
    try {
        const TDemoDatabaseResult r = FillDemoDatabase(file, passwords);
        std::cout << "Baza demonstracyjna " << file << ": firma " << (r.CompanyAdded ? "dodana" : "bez zmian")
                  << ", użytkownik " << DemoLogin << " " << DemoAccountChangeText(r.User)
                  << ", wskaźniki dodane: " << r.IndicatorsAdded;
        if (!passwords.Employee.empty() && !passwords.Supervisor.empty())
            std::cout << ", pracownik " << DemoEmployeeLogin << " " << DemoAccountChangeText(r.Employee)
                      << ", kierownik " << DemoSupervisorLogin << " " << DemoAccountChangeText(r.Supervisor);
        std::cout << ".\n";
        return 0;
    } catch (const Exception& e) {
        std::cerr << e.ClassName() << ": " << e.Message() << "\n";
        return 1;
    }
}
