/*
 * Gives the store tests a throwaway folder per test and key material made by the openssl command.
 * SetUp points KZ_HOME and KZ_MACHINE_HOME below that folder, and TearDown deletes it. The two
 * certificate makers let Shell run openssl, which writes the files, and then load them through
 * ReadText, so a TTestCert carries both paths and contents. OpensslVerifies goes the other way: it
 * writes its inputs to files and takes its verdict from the exit status.
 */
#include "Support.h"

#include <uKzCryptUtils.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kz::capi::test {

void StoreTest::SetUp()
{
    char pattern[] = "/tmp/kz-stores-XXXXXX";
    // mkdtemp fills in the X's in place, which is why the pattern is a writable array. On failure
    // the assert leaves SetUp with FHome still empty, the case TearDown tests for.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FHome = pattern;
    setenv("KZ_HOME", (FHome + "/user").c_str(), 1);
    setenv("KZ_MACHINE_HOME", (FHome + "/machine").c_str(), 1);
}

void StoreTest::TearDown()
{
    if (!FHome.empty()) Shell("rm -rf '" + FHome + "'");
}

std::string Shell(const std::string& command, int* status)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    // This is a wait status, not the bare exit code: on Linux an exit code of 1 arrives as 256.
    // Compare it with 0, as the callers here do.
    const int rc = pclose(pipe);
    if (status) *status = rc;
    return out;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string Hex(const TBytes& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (Byte b : bytes) {
        // High half first: 0xAF gives digits[10] and digits[15], so "AF".
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::string Upper(std::string text)
{
    // The inner cast matters because toupper is undefined for negative values, which a plain char
    // may hold.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TTestCert MakeSelfSigned(const std::string& folder, const std::string& name, const std::string& subject,
                         int bits, const std::string& extra)
{
    TTestCert cert;
    cert.CertPath = folder + "/" + name + ".crt";
    cert.KeyPath = folder + "/" + name + ".key";
    int status = 0;
    // With -nodes the key is written unencrypted, so no passphrase is asked for. Paths and subject
    // stand in single quotes and must not contain one; `extra` is unquoted so that it can carry
    // several options.
    Shell("openssl req -x509 -newkey rsa:" + std::to_string(bits) + " -nodes -keyout '" + cert.KeyPath +
              "' -out '" + cert.CertPath + "' -subj '" + subject + "' " + extra + " 2>/dev/null",
          &status);
    EXPECT_EQ(status, 0) << "openssl req for " << name;
    cert.CertPem = ReadText(cert.CertPath);
    cert.KeyPem = ReadText(cert.KeyPath);
    return cert;
}

TTestCert MakeIssued(const std::string& folder, const std::string& name, const std::string& subject,
                     const TTestCert& issuer, int days)
{
    TTestCert cert;
    cert.CertPath = folder + "/" + name + ".crt";
    cert.KeyPath = folder + "/" + name + ".key";
    const std::string request = folder + "/" + name + ".csr";
    int status = 0;
    // The && makes one status cover both steps: the request with its new key, then the signing
    // with the issuer's key file. The issuer's files must therefore still be on disk.
    Shell("openssl req -newkey rsa:2048 -nodes -keyout '" + cert.KeyPath + "' -out '" + request +
              "' -subj '" + subject + "' 2>/dev/null && openssl x509 -req -in '" + request + "' -CA '" +
              issuer.CertPath + "' -CAkey '" + issuer.KeyPath + "' -CAcreateserial -days " +
              std::to_string(days) + " -out '" + cert.CertPath + "' 2>/dev/null",
          &status);
    EXPECT_EQ(status, 0) << "openssl x509 -req for " << name;
    cert.CertPem = ReadText(cert.CertPath);
    cert.KeyPem = ReadText(cert.KeyPath);
    return cert;
}

bool OpensslVerifies(const std::string& folder, const TTestCert& cert, const std::string& text,
                     const std::string& signatureHex)
{
    const std::string sig = folder + "/sig.bin", data = folder + "/data.txt", pub = folder + "/pub.pem";
    WriteText(data, text);
    std::string bytes;
    // Two digits make one byte, so "0AFF" becomes 0x0A, 0xFF; a single digit left over at the end
    // is dropped.
    for (std::size_t i = 0; i + 1 < signatureHex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(signatureHex.substr(i, 2), nullptr, 16));
    WriteText(sig, bytes);
    // dgst -verify wants a public key rather than a certificate, so the key is extracted first.
    Shell("openssl x509 -in '" + cert.CertPath + "' -pubkey -noout > '" + pub + "'");
    int status = 0;
    Shell("openssl dgst -sha1 -verify '" + pub + "' -signature '" + sig + "' '" + data + "' >/dev/null 2>&1",
          &status);
    return status == 0;
}

TBytes KeyBlobOf(const std::string& keyPem)
{
    return DERToPrivKey(DecodePEMData(FromUtf8(keyPem), pemPrivateKey), pfkPrivateKeyBlob);
}

} // namespace kz::capi::test
