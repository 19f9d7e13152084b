#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// Where a child's standard output goes.
enum class StandardOutput : uint8_t { captured, closed, full_device };

struct ChildResult {
    int exit_status = -1; // 128 + N when ended by signal N, as a shell reports it
    std::string standard_output;
    std::string standard_error;
};

// Runs argv[0] without a shell, standard input from /dev/null, and waits for it.
ChildResult run_child(const std::vector<std::string>& argv,
                      StandardOutput output = StandardOutput::captured);

} // namespace test_support
