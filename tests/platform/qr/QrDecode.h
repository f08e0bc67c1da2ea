#pragma once
// Reads a module matrix back with an independent decoder: the rows ("1" = dark) are drawn into a
// grey-scale image with a quiet zone, and zbarimg (zbar-tools) decodes it as raw bytes.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace QrTest {

inline constexpr int QuietZone = 4;  // modules of light border the standard asks for
inline constexpr int Scale = 4;      // pixels per module

// Writes a binary PGM of the rows with the quiet zone; true when written.
inline bool WritePgm(const std::vector<std::string>& rows, const std::string& path) {
    const int modules = static_cast<int>(rows.size()) + 2 * QuietZone;
    const int pixels = modules * Scale;
    std::string image(static_cast<size_t>(pixels) * pixels, static_cast<char>(255));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c] != '1') continue;
            for (int y = 0; y < Scale; ++y)
                for (int x = 0; x < Scale; ++x) {
                    const size_t py = (r + QuietZone) * Scale + y, px = (c + QuietZone) * Scale + x;
                    image[py * pixels + px] = 0;
                }
        }
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << pixels << ' ' << pixels << "\n255\n" << image;
    return static_cast<bool>(out);
}

// The bytes zbarimg reads from the rows, or nullopt when it finds no symbol.
inline std::optional<std::string> Decode(const std::vector<std::string>& rows) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quill-qr-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return std::nullopt;
    close(fd);
    const std::string path = pattern + ".pgm";
    std::filesystem::rename(pattern, path);
    std::optional<std::string> result;
    if (WritePgm(rows, path)) {
        const std::string command =
            "zbarimg --quiet --raw -Sdisable -Sqrcode.enable -Sbinary '" + path + "' 2>/dev/null";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            std::string output;
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
            // In binary mode zbarimg writes the symbol's bytes alone, without a line feed.
            if (pclose(pipe) == 0) result = output;
        }
    }
    std::filesystem::remove(path);
    return result;
}

}  // namespace QrTest
