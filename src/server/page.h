// The page's files, built into the binary from web/ (see cmake/embed_page.cmake): each with the
// path it is served at and its content type.
#pragma once

#include <cstddef>

struct PageFile {
    const char *path;        // "/index.html", "/vendor/three.module.js", ...
    const char *contentType; // "text/html; charset=utf-8", ...
    const unsigned char *data;
    size_t size;
};

extern const PageFile pageFiles[];
extern const size_t N_PAGE_FILES;
