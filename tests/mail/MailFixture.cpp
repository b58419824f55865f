/*
 * Builds a throwaway mail home for each test and removes it afterwards. SetUp makes the Maildir
 * folders and two messages, fills Stores and then turns that list into profiles.ini, so a test
 * that changes Stores has to call WriteProfiles again before the next logon. KZ_HOME points into
 * the same temporary tree.
 */
#include "MailFixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

namespace mailtest {

void MailHome::SetUp()
{
    // The process ID and test name keep test processes that run at the same time out of each
    // other's folders. A leftover of the same name is removed first.
    Home = fs::temp_directory_path() / ("kz-mail-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Home);
    fs::create_directories(Home / "home");
    setenv("KZ_HOME", (Home / "home").c_str(), 1);
    Personal = Home / "Maildir";
    Archive = Home / "Archive";
    MakeFolder(Personal);
    for (const char* f :
         {".Sent", ".Trash", ".Work", ".Work.Projects", ".Work.Projects.Alpha", ".Contacts", ".Drafts"})
        MakeFolder(Personal / f);
    MakeFolder(Archive);
    MakeFolder(Archive / ".2025");
    AddMessage(Personal, "1700000000.1.host", "Welcome");
    AddMessage(Personal / ".Work", "1700000001.2.host", "Quarterly figures");
    Stores = {{"Personal Folders", Personal}, {"Archive", Archive}};
    WriteProfiles();
}

void MailHome::TearDown()
{
    // With an error code the removal does not throw, so a failed cleanup does not fail the test.
    std::error_code ec;
    fs::remove_all(Home, ec);
}

void MailHome::Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void MailHome::MakeFolder(const fs::path& path)
{
    for (const char* sub : {"cur", "new", "tmp"})
        fs::create_directories(path / sub);
}

fs::path MailHome::AddMessage(const fs::path& folder, const std::string& unique, const std::string& subject,
                              const std::string& from)
{
    // In Maildir names ":2," starts the flags and S marks the message as seen.
    fs::path file = folder / "cur" / (unique + ":2,S");
    Write(file, "From: " + from + "\r\nTo: bob@example.org\r\nSubject: " + subject +
                    "\r\nDate: Tue, 14 Nov 2023 22:13:20 +0000\r\nMessage-ID: <" + unique +
                    "@example.org>\r\nX-Mailer: kz test\r\n\r\nHello.\r\n");
    return file;
}

void MailHome::WriteProfiles(const std::vector<std::vector<std::string>>& groups)
{
    std::string text = "[General]\nDefaultProfile=Main\n\n[Profile Main]\n";
    for (auto& [name, path] : Stores)
        text += "Store=" + name + "\nStore." + name + ".Path=" + path.string() + "\n";
    // A group needs at least a name and a program; the rest become one Arg line each. {"A",
    // "/x/a.sh", "-v"} gives SendReceive=A, SendReceive.A.Program=/x/a.sh and
    // SendReceive.A.Arg=-v.
    for (auto& g : groups) {
        text += "SendReceive=" + g[0] + "\nSendReceive." + g[0] + ".Program=" + g[1] + "\n";
        for (std::size_t i = 2; i < g.size(); ++i)
            text += "SendReceive." + g[0] + ".Arg=" + g[i] + "\n";
    }
    Write(Home / "home" / "mail" / "profiles.ini", text);
}

void MailHome::WriteClients(const std::string& text)
{
    Write(Home / "home" / "mail" / "clients.ini", text);
}

std::string MailHome::Snapshot(const fs::path& root)
{
    std::ostringstream all;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st
        {
        };
        ::lstat(e.path().c_str(), &st);
        // The change time is included because a program can set the modification time back, but
        // not this one. lstat describes a link itself, not its target.
        all << e.path() << ' ' << st.st_size << ' ' << st.st_mtim.tv_sec << '.' << st.st_mtim.tv_nsec << ' '
            << st.st_ctim.tv_sec << '.' << st.st_ctim.tv_nsec << '\n';
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            all << std::string(std::istreambuf_iterator<char>(in), {}) << '\n';
        }
    }
    return all.str();
}

fs::path MailHome::Script(const std::string& name, const std::string& body)
{
    fs::path p = Home / name;
    Write(p, "#!/bin/sh\n" + body + "\n");
    fs::permissions(p, fs::perms::owner_all);
    return p;
}

kz::Ref<kz::IKzMAPISession> LoggedOnSession()
{
    kz::Ref<kz::IKzMAPISession> s = kz::TKzMAPISessionBase::Create();
    kz::MAPICheck(s->Logon());
    return s;
}

} // namespace mailtest
