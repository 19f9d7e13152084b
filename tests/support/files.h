#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace test_support {

// A fresh folder removed with everything in it at the end of the test.
struct TemporaryFolder {
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path;
};

// A whole file's bytes; nothing when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

} // namespace test_support
