/*
 * Turns numeric system error codes into the Polish sentences the system shows, and maps a few
 * errno values onto the Windows codes that the server's logic tests. SysErrorMessage covers
 * Windows codes and ErrnoMessage covers this platform's errno names; each falls back to a generic
 * sentence carrying the number for any code it does not list. WindowsErrorFromErrno lets platform
 * layers that only have an errno still satisfy callers that compare against Windows codes.
 */
#include "core/Exception.h"

#include <cerrno>
#include <string>

// Each listed code gets a fixed sentence. Any other code, negative ones included, takes the
// default built with std::to_string, so 999 gives "Błąd systemu o kodzie 999.".
std::string SysErrorMessage(int code) {
    switch (code) {
        case 0:
            return "Operacja zakończona pomyślnie.";
        case 2:
            return "Nie można odnaleźć określonego pliku.";
        case 3:
            return "Nie można odnaleźć określonej ścieżki.";
        case 5:
            return "Odmowa dostępu.";
        case 32:
            return "Proces nie może uzyskać dostępu do pliku, ponieważ jest on używany przez inny proces.";
        case 87:
            return "Parametr jest niepoprawny.";
        case 183:
            return "Nie można utworzyć pliku, który już istnieje.";
        case 1056:
            return "Uruchomione jest już wystąpienie usługi.";
        case 1060:
            return "Określona usługa nie istnieje jako zainstalowana usługa.";
        case 1062:
            return "Usługa nie została uruchomiona.";
        case 1072:
            return "Określona usługa została oznaczona do usunięcia.";
        case 1073:
            return "Określona usługa już istnieje.";
        case 1229:
            return "Podjęto próbę wykonania operacji na nieistniejącym połączeniu sieciowym.";
        case 1312:  // the HTTP layer's code for a certificate without its own private key
            return "Brak klucza prywatnego certyfikatu albo klucz nie pasuje do certyfikatu.";
        default:
            return "Błąd systemu o kodzie " + std::to_string(code) + ".";
    }
}

// The cases use the <cerrno> macro names, so the numbers come from the platform's headers. Two
// listed macros with the same value would be duplicate case labels and would not compile. Code 0
// gets the success sentence; unlisted values take the numbered default.
std::string ErrnoMessage(int error) {
    switch (error) {
        case 0:
            return "Operacja zakończona pomyślnie.";
        case EPERM:
            return "Operacja niedozwolona.";
        case ENOENT:
            return "Nie można odnaleźć określonego pliku.";
        case EINTR:
            return "Przerwane wywołanie systemowe.";
        case EIO:
            return "Błąd wejścia/wyjścia.";
        case EBADF:
            return "Nieprawidłowy deskryptor pliku.";
        case EAGAIN:
            return "Zasób chwilowo niedostępny.";
        case ENOMEM:
            return "Brak pamięci.";
        case EACCES:
            return "Odmowa dostępu.";
        case EBUSY:
            return "Urządzenie lub zasób jest zajęty.";
        case EEXIST:
            return "Plik już istnieje.";
        case ENOTDIR:
            return "To nie jest katalog.";
        case EISDIR:
            return "To jest katalog.";
        case EINVAL:
            return "Nieprawidłowy argument.";
        case EMFILE:
            return "Za dużo otwartych plików.";
        case ETXTBSY:
            return "Plik jest używany przez inny proces.";
        case EFBIG:
            return "Plik jest za duży.";
        case ENOSPC:
            return "Brak miejsca na urządzeniu.";
        case EDQUOT:
            return "Przekroczony przydział miejsca na dysku.";
        case EROFS:
            return "System plików tylko do odczytu.";
        case EPIPE:
            return "Przerwany potok.";
        case ENAMETOOLONG:
            return "Za długa nazwa pliku.";
        case ENOTEMPTY:
            return "Katalog nie jest pusty.";
        case EADDRINUSE:
            return "Adres jest już w użyciu.";
        case EADDRNOTAVAIL:
            return "Nie można przypisać żądanego adresu.";
        case ECONNRESET:
            return "Połączenie zerwane przez drugą stronę.";
        case ETIMEDOUT:
            return "Przekroczony czas oczekiwania na połączenie.";
        case ECONNREFUSED:
            return "Połączenie odrzucone.";
        case EHOSTUNREACH:
            return "Brak trasy do hosta.";
        default:
            return "Błąd systemu o kodzie " + std::to_string(error) + ".";
    }
}

// Several errno values collapse onto one code: EACCES, EPERM and EROFS all give 5, and EBUSY and
// ETXTBSY both give 32. The result 0 means there is no counterpart, so a caller testing for a
// specific Windows code finds no match for values such as ENOSPC.
int WindowsErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
            return 2;
        case EACCES:
        case EPERM:
        case EROFS:
            return 5;
        case EBUSY:
        case ETXTBSY:
            return 32;
        case EEXIST:
            return 183;
        case EINVAL:
            return 87;
        default:
            return 0;
    }
}
