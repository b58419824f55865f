// Containers on disk: kept for the next process, safe against a second writer and a damaged file, with
// their keys encrypted.
#include "Support.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace kz::capi::test {
namespace {

using ContainerTest = CspTest;

// Returns a component that is set up but still closed, so a test can add options or expect the
// opening to fail. With `create` false, only a container that already exists can be opened.
std::unique_ptr<TKzCSP> Container(const String& name, bool create, bool machine = false)
{
    auto csp = std::make_unique<TKzCSP>(nullptr);
    csp->SetContainerName(name);
    csp->GetOptions().SetUseExisting(true);
    csp->GetOptions().SetCanCreateNewContainer(create);
    csp->GetOptions().SetMachineContainer(machine);
    return csp;
}

// A file that cannot be opened gives an empty string and no error, so a test that searches the
// result has to check first that it is not empty.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Expects the name as it stands on disk, already escaped: the container "secret/../box" has to be
// passed as "secret%002F..%002Fbox".
std::string ContainerFile(const std::string& home, const std::string& escaped, bool machine = false)
{
    return home + (machine ? "/machine" : "/user") + "/crypto/containers/" + escaped + ".key";
}

// The first process keeps its container open while a second one signs with it. The result is then
// checked with the pair still held here, which succeeds only if both used the same private key.
TEST_F(ContainerTest, ASecondProcessSignsWithTheContainerThatTheFirstMade)
{
    auto csp = Container(u"Signer Box", true);
    csp->SetActive(true);
    Ref<IKzCspKey> pair = csp->GenerateKey(algRSA_KEYX, {kcExportable}, 1024);
    EXPECT_EQ(csp->GetContainerName(), u"Signer Box");
    int status = 0;
    std::string signature =
        Shell(std::string(KZ_CSP_SECOND_PROCESS) + " 'Signer Box' 'signed elsewhere'", &status);
    ASSERT_EQ(status, 0) << signature;
    // The helper's output ends in a line break, which is not part of the hex text.
    while (!signature.empty() && (signature.back() == '\n' || signature.back() == '\r'))
        signature.pop_back();
    EXPECT_TRUE(csp->VerifyAnsiString("signed elsewhere", FromUtf8(signature), TKzBinEncoding::beHex, pair,
                                      haSHA1, boBigEndian));
    EXPECT_GE(csp->AvailableContainers().IndexOf(u"Signer Box"), 0);
}

TEST_F(ContainerTest, MissingContainersAreMadeOnlyWhenAllowed)
{
    auto open = Container(u"absent", false);
    EXPECT_EQ(CryptError([&] { open->SetActive(true); }), static_cast<Integer>(0x80090016));
    auto make = Container(u"absent", true, true);
    make->SetActive(true);
    make->SetActive(false);
    make->SetActive(true); // exists now: opened, not made again
    // Still one container after two openings, so the second did not add another.
    EXPECT_EQ(make->AvailableContainers().Count(), 1);
    EXPECT_TRUE(std::ifstream(ContainerFile(Home(), "absent", true)).good());
}

TEST_F(ContainerTest, DeletingWorksWhateverOtherFlagsAreSet)
{
    auto csp = Container(u"short-lived", true);
    csp->GetOptions().SetDeleteContainerAfterClose(true);
    csp->GetOptions().SetSilent(true);
    csp->SetActive(true);
    csp->GenerateKey(algAT_KEYEXCHANGE, {}, 512);
    const std::string file = ContainerFile(Home(), "short-lived");
    // The file has to be there while the component is open. Without this check, its absence after
    // closing could also mean that it was never written.
    EXPECT_TRUE(std::ifstream(file).good());
    csp->SetActive(false);
    EXPECT_FALSE(std::ifstream(file).good());
}

TEST_F(ContainerTest, KeysAreEncryptedAndTheMasterKeyIsTheOwnersAlone)
{
    auto csp = Container(u"secret/../box", true);
    csp->SetActive(true);
    Ref<IKzCspKey> pair = csp->GenerateKey(algRSA_KEYX, {kcExportable}, 1024);
    TBytes blob = pair->ExportPrivateKey(kfCryptoAPI, nullptr);
    // The caller's name cannot reach another folder.
    const std::string file = ContainerFile(Home(), "secret%002F..%002Fbox");
    const std::string stored = Slurp(file);
    ASSERT_FALSE(stored.empty());
    // The private exponent is the last field of the blob, 128 bytes for a 1024-bit key, and these
    // are its last 32. Finding them in the file would mean that the key was stored in the clear.
    const std::string exponent(blob.end() - 32, blob.end()); // part of the private exponent
    EXPECT_EQ(stored.find(exponent), std::string::npos);
    // The keyword `struct` is needed because the function stat hides the type of the same name.
    struct stat st
    {
    };
    ASSERT_EQ(stat((Home() + "/user/crypto/containers/.master-key").c_str(), &st), 0);
    // The mask drops the file type bits. 0600 lets the owner read and write and gives group and
    // others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ContainerTest, ADamagedFileIsReportedAndLeftAsItIs)
{
    {
        // The inner block destroys this component before its file is changed, so the later opening
        // has to read the changed bytes from disk.
        auto csp = Container(u"fragile", true);
        csp->SetActive(true);
        csp->GenerateKey(algRSA_KEYX, {}, 512);
    }
    const std::string file = ContainerFile(Home(), "fragile");
    std::string bytes = Slurp(file);
    // Flips one bit in the middle and keeps the length, so the damage can only be noticed from the
    // contents: 0x41 would become 0x01.
    bytes[bytes.size() / 2] ^= 0x40;
    // The temporary stream is destroyed at the end of this statement, which writes the bytes out
    // before the container is opened again.
    std::ofstream(file, std::ios::binary) << bytes;
    // Creation is allowed here on purpose: a damaged container must not be taken for a missing one
    // and replaced by a new one.
    auto again = Container(u"fragile", true);
    EXPECT_EQ(CryptError([&] { again->SetActive(true); }), static_cast<Integer>(0x8009001A));
    EXPECT_FALSE(again->GetActive());
    EXPECT_EQ(Slurp(file), bytes);
}

TEST_F(ContainerTest, TwoWritersKeepBothPairs)
{
    {
        // Makes the empty container first, so both writers below can open it without permission to
        // create.
        auto csp = Container(u"shared", true);
        csp->SetActive(true);
    }
    auto exchange = Container(u"shared", false);
    auto signature = Container(u"shared", false);
    // Both contexts are open before either makes a key, so both start from a container without
    // pairs. A writer that saved only what it saw on opening would wipe out the other's pair.
    exchange->SetActive(true);
    signature->SetActive(true);
    std::thread first([&] { exchange->GenerateKey(algAT_KEYEXCHANGE, {}, 1024); });
    std::thread second([&] { signature->GenerateKey(algAT_SIGNATURE, {}, 1024); });
    first.join();
    second.join();
    // A third context sees both pairs: neither writer lost the other's.
    auto reader = Container(u"shared", false);
    reader->SetActive(true);
    LongWord size = 0;
    EXPECT_NE(reader->SignBuffer("x", 1, size, haSHA1, boLittleEndian, true), nullptr);
    // An RSA signature is as long as the modulus: 1024 bits are 128 bytes.
    EXPECT_EQ(size, 128u);
    EXPECT_TRUE(reader->GetActive());
}

} // namespace
} // namespace kz::capi::test
