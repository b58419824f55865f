#pragma once
// Messages that the openssl command makes, for the wrappers and the facade to read.
#include "../stores/Support.h"

#include <vector>

namespace kz::capi::test {

inline TBytes ReadBytes(const std::string& path)
{
    const std::string text = ReadText(path);
    return TBytes(text.begin(), text.end());
}

/// `text` signed by the certificate's key with SHA-256, the content inside or (detached) left out.
inline TBytes OpensslSigned(const std::string& folder, const TTestCert& cert, const std::string& text,
                            bool detached)
{
    WriteText(folder + "/data.txt", text);
    Shell("openssl cms -sign -binary -md sha256 -outform DER " + std::string(detached ? "" : "-nodetach ") +
          "-signer " + cert.CertPath + " -inkey " + cert.KeyPath + " -in " + folder + "/data.txt -out " +
          folder + "/signed.p7");
    return ReadBytes(folder + "/signed.p7");
}

/// `text` enveloped with AES-256 for the certificates, in this order.
inline TBytes OpensslEnveloped(const std::string& folder, const std::vector<TTestCert>& recipients,
                               const std::string& text)
{
    WriteText(folder + "/plain.txt", text);
    std::string command = "openssl cms -encrypt -binary -aes256 -outform DER -in " + folder +
                          "/plain.txt -out " + folder + "/env.p7";
    for (const TTestCert& cert : recipients)
        command += " " + cert.CertPath;
    Shell(command);
    return ReadBytes(folder + "/env.p7");
}

} // namespace kz::capi::test
