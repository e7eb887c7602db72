// A temporary folder for one test, removed afterwards, with small file
// helpers.
#pragma once
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/TempFolder.h"

namespace pelorin {

class ToolingTestFolder {
public:
    const std::filesystem::path& root() const { return root_.path(); }

    // A file that can't be opened reads as an empty string, the same as an empty file.
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const std::filesystem::path& file, const std::string& text, unsigned mode = 0644) {
        std::filesystem::create_directories(file.parent_path());
        // The stream is a temporary, so the text is flushed and the file closed at the end of this
        // line, before chmod sets the exact mode, which the umask does not reduce.
        std::ofstream(file, std::ios::binary) << text;
        ::chmod(file.c_str(), mode);
    }

  private:
      testing::TempFolder root_{"pelorin-tooling"};
};

}  // namespace pelorin
