// What --no-clobber keeps: a file that appears at a target's name while the export runs is not
// replaced either; the export fails and leaves nothing of its own.
#include "player/os/file_sequence.h"
#include "player/os/output_file.h"
#include "tests/support/files.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using test_support::TemporaryFolder;

// The temporary stream is closed at the end of the statement, so the text is on disk when the
// function returns. An existing file is overwritten.
void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the same collision against a set of files and a single file. The other file is created
// after our writes but before the commit, so a check made when the export started would miss it.
TEST(KeepExisting, AFileThatAppearsMeanwhileIsKept) {
    const std::vector<uint8_t> ours = {'o', 'u', 'r', 's'};
    for (const bool set : {false, true}) {
        SCOPED_TRACE(set ? "a set of files" : "one file");
        TemporaryFolder folder;
        // In the set this is the second name, so a failed commit must leave no 0001.png behind
        // either.
        const std::string theirs = folder / "0002.png";
        if (set) {
            player::FileSequence files(
                folder.path.string(), [](std::string_view name) { return name.ends_with(".png"); },
                player::Existing::keep);
            files.write("0001.png", ours);
            files.write("0002.png", ours);
            write_text(theirs, "theirs");
            EXPECT_THROW(files.commit(), player::Failure);
        } else {
            player::OutputFile file(theirs, player::Existing::keep);
            file.write(ours);
            write_text(theirs, "theirs");
            EXPECT_THROW(file.commit(), player::Failure);
        }
        EXPECT_EQ(test_support::read_file(theirs), "theirs");
        // The exporting object went out of scope with its branch, so this listing also covers what
        // its destructor leaves behind.
        EXPECT_EQ(names_in(folder.path), std::vector<std::string>{"0002.png"});
    }
}

} // namespace
