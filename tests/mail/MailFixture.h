#pragma once
// A mail home of the test's own: clients and profiles under a temporary $KZ_HOME, and two
// Maildir++ stores with nested folders and a few messages.
#include <kz/mail/MailCore.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace mailtest {

namespace fs = std::filesystem;

class MailHome : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    /// Writes a file (folders made as needed).
    static void Write(const fs::path& path, const std::string& text);
    /// A Maildir folder with cur/new/tmp.
    static void MakeFolder(const fs::path& path);
    /// A message file in a folder's cur/.
    static fs::path AddMessage(const fs::path& folder, const std::string& unique, const std::string& subject,
                               const std::string& from = "Ann Smith <ann@example.org>");
    /// profiles.ini with the profile "Main" on `Stores` and the given send/receive groups (name,
    /// program, arguments).
    void WriteProfiles(const std::vector<std::vector<std::string>>& groups = {});
    void WriteClients(const std::string& text);
    /// Every file and folder below `root` with its bytes, size and times: two equal snapshots mean
    /// that nothing below was written, added, removed or renamed.
    static std::string Snapshot(const fs::path& root);
    /// A shell script that the test runs as a send/receive program.
    fs::path Script(const std::string& name, const std::string& body);

    fs::path Home, Personal, Archive;
    /// The stores of the profile "Main", by name and folder: Personal and Archive.
    std::vector<std::pair<std::string, fs::path>> Stores;
};

/// A logged-on in-process session on the profile "Main".
kz::Ref<kz::IKzMAPISession> LoggedOnSession();

} // namespace mailtest
