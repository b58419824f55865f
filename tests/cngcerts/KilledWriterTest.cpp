// A writer that creates certificates with keys in "MY", killed at random moments again and again,
// leaves every certificate with its key and, once another writer has run, no temporary file.
#include "Support.h"

#include <csignal>
#include <random>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace kz::cng::test {
namespace {

/// Runs the writer for `rounds` certificates (0: until killed); kills it `delay` microseconds after it
/// is ready unless `delay` is negative. Its output.
std::string RunWriter(int rounds, long delay)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        const std::string count = std::to_string(rounds);
        ::execl(KZ_CERT_WRITER, KZ_CERT_WRITER, count.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string output;
    char buffer[4096];
    auto readSome = [&] {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
        return n > 0;
    };
    while (output.find("ready\n") == std::string::npos && readSome()) {
    }
    if (delay >= 0) {
        ::usleep(static_cast<useconds_t>(delay));
        ::kill(pid, SIGKILL);
    }
    while (readSome()) {
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (delay < 0) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    }
    return output;
}

/// The thumbprints of the complete "cert" lines; a line cut by the kill is no report.
void TakeReports(const std::string& output, std::set<std::string>& into)
{
    std::istringstream lines(output.substr(0, output.rfind('\n') + 1));
    std::string kind, thumb;
    while (lines >> kind) {
        if (kind == "cert" && lines >> thumb) into.insert(thumb);
    }
}

TEST_F(CertTest, AWriterKilledTwoHundredTimesLeavesNoCertificateWithoutItsKey)
{
    constexpr int kKills = 200;
    std::mt19937 random(20261230);
    std::uniform_int_distribution<long> delay(0, 40000);
    std::set<std::string> reported;
    for (int k = 0; k < kKills; ++k)
        TakeReports(RunWriter(0, delay(random)), reported);
    // A writer that runs to its end tidies the folders it writes; three rounds make one of each
    // kind, so that every folder the killed writers used is written again.
    TakeReports(RunWriter(3, -1), reported);
    EXPECT_GT(reported.size(), std::size_t{kKills / 2});

    Ref<IKzSystemCertStore> my = TKzNCrypt::OpenCertStore(cslidCurrentUser, u"MY");
    std::set<std::string> stored;
    Ref<IKzCertificateEnumerator> walk = my->GetEnumerator();
    while (walk->MoveNext()) {
        Ref<IKzCertificate> cert = walk->GetCurrent();
        const std::string thumb = ToUtf8(cert->GetThumbPrint().Encode(TKzBinEncoding::beHex));
        stored.insert(thumb);
        ASSERT_TRUE(cert->HasAssociatedPrivateKey()) << thumb;
        EXPECT_GT(cert->GetPrivKey(true)->GetKeyBitLen(), 0u) << thumb;
    }
    for (const std::string& thumb : reported)
        EXPECT_EQ(stored.count(thumb), 1u) << "reported but not stored: " << thumb;
    EXPECT_EQ(Shell("find '" + FHome + "' -name '*.tmp[0-9]*'"), "");
}

} // namespace
} // namespace kz::cng::test
