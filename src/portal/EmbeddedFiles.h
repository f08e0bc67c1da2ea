#pragma once
// Files compiled into the executable at build time (see EmbedFiles.cmake).
#include <cstddef>
#include <string_view>

struct TEmbeddedFile {
    const char* Name;  // null in the entry that ends a table
    const unsigned char* Data;
    size_t Size;
};

// The entry of that name (exact), or null.
const TEmbeddedFile* FindEmbeddedFile(const TEmbeddedFile* table, std::string_view name);

// The web front-end's files, under their resource names.
extern const TEmbeddedFile PortalWebResources[];
