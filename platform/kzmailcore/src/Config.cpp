#include "Maildir.h"

#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <fstream>

namespace kz::mail {

namespace {
String Trim(const String& s)
{
    std::size_t b = s.find_first_not_of(u" \t\r");
    if (b == String::npos) return {};
    std::size_t e = s.find_last_not_of(u" \t\r");
    return s.substr(b, e - b + 1);
}
bool SameKey(const String& a, const String& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}
std::string HomeFolder()
{
    String home = GetEnvironmentVariable(u"HOME");
    return home.empty() ? std::string("/") : ToUtf8(home);
}
std::string ExpandHome(const std::string& path)
{
    if (path == "~") return HomeFolder();
    if (path.rfind("~/", 0) == 0) return HomeFolder() + path.substr(1);
    return path;
}
} // namespace

TIniFile TIniFile::Load(const std::string& path)
{
    TIniFile ini;
    std::ifstream in(path);
    if (!in) return ini;
    ini.FExists = true;
    std::string line;
    while (std::getline(in, line)) {
        String text = Trim(FromUtf8(line));
        if (text.empty() || text[0] == u';' || text[0] == u'#') continue;
        if (text.front() == u'[' && text.back() == u']') {
            ini.FSections.push_back({Trim(text.substr(1, text.size() - 2)), {}});
            continue;
        }
        std::size_t eq = text.find(u'=');
        if (eq == String::npos || ini.FSections.empty()) continue;
        ini.FSections.back().second.push_back({Trim(text.substr(0, eq)), Trim(text.substr(eq + 1))});
    }
    return ini;
}

std::vector<String> TIniFile::Sections() const
{
    std::vector<String> out;
    for (auto& s : FSections)
        out.push_back(s.first);
    return out;
}

String TIniFile::Value(const String& section, const String& key, const String& fallback) const
{
    std::vector<String> all = Values(section, key);
    return all.empty() ? fallback : all.front();
}

std::vector<String> TIniFile::Values(const String& section, const String& key) const
{
    std::vector<String> out;
    for (auto& s : FSections)
        if (SameKey(s.first, section))
            for (auto& kv : s.second)
                if (SameKey(kv.first, key)) out.push_back(kv.second);
    return out;
}

std::string ConfigFolder()
{
    return ToUtf8(IncludeTrailingPathDelimiter(UserDataFolder())) + "mail/";
}

std::vector<TProfile> LoadProfiles(String& defaultName)
{
    TIniFile ini = TIniFile::Load(ConfigFolder() + "profiles.ini");
    std::vector<TProfile> out;
    if (!ini.Exists()) {
        defaultName = u"Default";
        out.push_back({u"Default", {{u"Personal Folders", HomeFolder() + "/Maildir"}}, {}});
        return out;
    }
    const String prefix = u"Profile ";
    for (const String& section : ini.Sections()) {
        if (section.rfind(prefix, 0) != 0) continue;
        TProfile p;
        p.Name = section.substr(prefix.size());
        for (const String& store : ini.Values(section, u"Store"))
            p.Stores.push_back({store, ExpandHome(ToUtf8(ini.Value(section, u"Store." + store + u".Path")))});
        for (const String& group : ini.Values(section, u"SendReceive")) {
            TSyncGroup g{group, {}};
            String program = ini.Value(section, u"SendReceive." + group + u".Program");
            if (program.empty()) continue;
            g.Argv.push_back(ToUtf8(program));
            for (const String& arg : ini.Values(section, u"SendReceive." + group + u".Arg"))
                g.Argv.push_back(ToUtf8(arg));
            p.SyncGroups.push_back(std::move(g));
        }
        out.push_back(std::move(p));
    }
    defaultName = ini.Value(u"General", u"DefaultProfile", out.empty() ? String() : out.front().Name);
    return out;
}

} // namespace kz::mail

namespace kz {

std::vector<TKzMAPIClient> KzGetMAPIClients()
{
    mail::TIniFile ini = mail::TIniFile::Load(mail::ConfigFolder() + "clients.ini");
    std::vector<TKzMAPIClient> out;
    const String hostBits = sizeof(void*) == 8 ? u"64" : u"32";
    for (const String& name : ini.Sections()) {
        TKzMAPIClient c;
        c.Name = name;
        c.HostBitness = ini.Value(name, u"Bitness", hostBits) == hostBits;
        c.ExtendedMAPI = ini.Value(name, u"ExtendedMAPI", u"1") == u"1";
        c.IsDefault = ini.Value(name, u"Default", u"0") == u"1";
        out.push_back(c);
    }
    if (out.empty()) out.push_back({u"Microsoft Outlook", true, true, true});
    return out;
}

TKzMAPIInfoRecord KzGetMAPIInfo()
{
    TKzMAPIInfoRecord r;
    for (const TKzMAPIClient& c : KzGetMAPIClients()) {
        if (!r.Clients.empty()) r.Clients += u',';
        bool quote = c.Name.find_first_of(u" ,\"") != String::npos;
        r.Clients += quote ? u"\"" + c.Name + u"\"" : c.Name;
    }
    return r;
}

String TKzMAPIInfo::DefaultClient()
{
    std::vector<TKzMAPIClient> clients = KzGetMAPIClients();
    for (auto& c : clients)
        if (c.IsDefault) return c.Name;
    return clients.empty() ? String() : clients.front().Name;
}

String TKzMAPIInfo::Clients()
{
    return KzGetMAPIInfo().Clients;
}

} // namespace kz
