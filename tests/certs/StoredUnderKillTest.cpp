// Keys, key containers and certificates that a writer reported as stored open intact, however the
// writer ends: killed at random moments again and again, or racing seven other writers.
#include "CertSupport.h"
#include "CryptoApi.h"

#include <csignal>
#include <map>
#include <poll.h>
#include <random>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace kz::cng::test {
namespace {

/// What the writers reported: name to public blob (or certificate encodings), the contested key's values.
struct Reported
{
    std::map<std::string, Bytes> keys, containers;
    std::set<Bytes> certificates;
    std::set<Bytes> contested;
};

Bytes FromHex(const std::string& hex)
{
    Bytes b(hex.size() / 2);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return b;
}

/// Takes the complete lines of a writer's output; a line cut by the kill is no report.
void Take(const std::string& output, Reported& into)
{
    std::istringstream lines(output.substr(0, output.rfind('\n') + 1));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind, name, hex;
        words >> kind >> name >> hex;
        if (kind == "key") into.keys[name] = FromHex(hex);
        if (kind == "container") into.containers[name] = FromHex(hex);
        if (kind == "cert") into.certificates.insert(FromHex(name));
        if (kind == "contested") into.contested.insert(FromHex(hex));
    }
}

class Writer
{
public:
    Writer(const std::string& tag, int rounds)
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            const std::string count = std::to_string(rounds);
            ::execl(KZ_STORE_WRITER, KZ_STORE_WRITER, tag.c_str(), count.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        fd_ = fds[0];
    }
    ~Writer()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    /// Reads until the output holds `text` or the writer ends.
    void ReadUntil(const std::string& text)
    {
        while (output_.find(text) == std::string::npos && ReadSome()) {
        }
    }
    /// Everything up to the end of the output, then the exit status.
    int Finish(const std::string& signalFirst = {})
    {
        if (!signalFirst.empty()) ::kill(pid_, SIGKILL);
        while (ReadSome()) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        return status;
    }
    const std::string& Output() const { return output_; }

private:
    bool ReadSome()
    {
        char buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) return false;
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string output_;
};

class StoredUnderKill : public DataFolders
{
protected:
    void ExpectOpens(const Reported& r)
    {
        NCRYPT_PROV_HANDLE provider = OpenProvider();
        for (const auto& [name, blob] : r.keys) {
            Handle key;
            const std::u16string wide(name.begin(), name.end());
            ASSERT_EQ(NCryptOpenKey(provider, key.Out(), wide.c_str(), 0, 0), ERROR_SUCCESS) << name;
            EXPECT_EQ(Export(key.Get(), u"ECCPUBLICBLOB"), blob) << name;
        }
        for (const auto& [name, blob] : r.containers)
            EXPECT_EQ(ContainerBlob(name), blob) << name;
        HCERTSTORE store = OpenSystem(u"MY");
        const std::vector<Bytes> all = Certificates(store);
        CertCloseStore(store, 0);
        const std::set<Bytes> stored(all.begin(), all.end());
        for (const Bytes& der : r.certificates)
            EXPECT_EQ(stored.count(der), 1u) << "a reported certificate is missing";
        if (!r.contested.empty()) {
            // The shared name holds a whole key: one that was reported, or the one a killed writer
            // finished storing but had not reported yet.
            Handle key;
            ASSERT_EQ(NCryptOpenKey(provider, key.Out(), u"contested", 0, 0), ERROR_SUCCESS);
            EXPECT_EQ(Export(key.Get(), u"ECCPUBLICBLOB").size(), 72u);
        }
        NCryptFreeObject(provider);
    }

    static Bytes ContainerBlob(const std::string& name)
    {
        using namespace kz::capi;
        HCRYPTPROV provider = 0;
        HCRYPTKEY pair = 0;
        const std::u16string wide(name.begin(), name.end());
        if (!CryptAcquireContextW(&provider, wide.c_str(), nullptr, PROV_RSA_AES, 0)) return {};
        Bytes blob;
        DWORD size = 0;
        if (CryptGetUserKey(provider, AT_SIGNATURE, &pair) &&
            CryptExportKey(pair, 0, PUBLICKEYBLOB, 0, nullptr, &size)) {
            blob.resize(size);
            CryptExportKey(pair, 0, PUBLICKEYBLOB, 0, blob.data(), &size);
        }
        if (pair != 0) CryptDestroyKey(pair);
        CryptReleaseContext(provider, 0);
        return blob;
    }
};

TEST_F(StoredUnderKill, AWriterKilledTwoHundredTimesLosesNothingItReported)
{
    constexpr int kKills = 200;
    std::mt19937 random(20261229);
    std::uniform_int_distribution<int> delay(0, 100000); // microseconds into the writing loop
    Reported all;
    for (int k = 0; k < kKills; ++k) {
        Writer writer("kill" + std::to_string(k), 0);
        writer.ReadUntil("ready\n");
        ::usleep(static_cast<useconds_t>(delay(random)));
        const int status = writer.Finish("kill");
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << writer.Output();
        Reported run;
        Take(writer.Output(), run);
        ExpectOpens(run);
        Take(writer.Output(), all);
        if (HasFatalFailure() || HasNonfatalFailure()) FAIL() << "after kill " << k;
    }
    // Nothing reported earlier was lost to a later kill.
    ExpectOpens(all);
    EXPECT_GT(all.keys.size(), std::size_t{kKills / 2});
}

TEST_F(StoredUnderKill, EightWritersAtOnceLoseNothing)
{
    constexpr int kWriters = 8, kRounds = 5;
    std::vector<std::unique_ptr<Writer>> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.push_back(std::make_unique<Writer>("writer" + std::to_string(w), kRounds));
    Reported all;
    for (auto& writer : writers) {
        const int status = writer->Finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << writer->Output();
        Take(writer->Output(), all);
    }
    EXPECT_EQ(all.keys.size(), std::size_t{kWriters * kRounds});
    EXPECT_EQ(all.containers.size(), std::size_t{kWriters * kRounds});
    EXPECT_EQ(all.certificates.size(), std::size_t{kWriters * kRounds});
    ExpectOpens(all);
}

} // namespace
} // namespace kz::cng::test
