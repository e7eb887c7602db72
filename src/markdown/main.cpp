// pelorin-markdown: the Markdown service the application starts on first use.
// It serves the socket it was given as descriptor 3 (or the number after
// "--fd") until the application closes it.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "markdown/MarkdownService.h"

int main(int argc, char** argv) {
    int fd = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fd") == 0 && i + 1 < argc) {
            fd = std::atoi(argv[++i]);
        } else {
            std::cerr << "usage: pelorin-markdown [--fd N]\n";
            return 2;
        }
    }
    return pelorin::MarkdownService::serve(fd);
}
