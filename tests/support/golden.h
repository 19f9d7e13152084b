#pragma once

#include <fstream>
#include <string>
#include <vector>

// The lines of a program's golden framehash file.
inline std::vector<std::string> golden_lines(const std::string& program) {
    std::ifstream file(std::string(GOLDEN_DIR) + "/" + program + ".framehash");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}
