// quill-demo-db <SQLite file>: fills the file with the demo; the user's password is read from the first
// line of standard input, so it never shows in the process list.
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
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) {
        std::cerr << "Podaj hasło użytkownika demonstracyjnego w pierwszym wierszu wejścia.\n";
        return 2;
    }
    SetLogFolder(ExtractFileDir(ExpandFileName(file)));
    try {
        const TDemoDatabaseResult r = FillDemoDatabase(file, password);
        std::cout << "Baza demonstracyjna " << file << ": firma " << (r.CompanyAdded ? "dodana" : "bez zmian")
                  << ", użytkownik " << DemoLogin << " "
                  << (r.UserAdded         ? "dodany"
                      : r.PasswordChanged ? "z nowym hasłem"
                                          : "bez zmian")
                  << ", wskaźniki dodane: " << r.IndicatorsAdded << ".\n";
        return 0;
    } catch (const Exception& e) {
        std::cerr << e.ClassName() << ": " << e.Message() << "\n";
        return 1;
    }
}
