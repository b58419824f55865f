// Stores keys and certificates in a loop and reports each one on standard output once the call that
// stored it has returned: a named key of the key storage provider, a key container with a signature
// pair, and a certificate in the user's "MY" store, then a replacement of one key name that every
// writer shares. The tests kill it at random moments or run several at once.
//
//     kz-store-writer TAG ROUNDS    (ROUNDS 0: until killed)
//
// Lines: "ready", then "key NAME HEX", "container NAME HEX", "cert HEX" and "contested NAME HEX",
// where HEX is the public blob of the key or the certificate's encoding.
#include "CertSupport.h"
#include "CryptoApi.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using kz::cng::test::Bytes;

std::string Hex(const Bytes& b)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

/// One write per line, so that a line is on the pipe whole or not at all.
void Report(const std::string& line)
{
    const std::string text = line + "\n";
    if (::write(1, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(3);
}

[[noreturn]] void Die(const std::string& what)
{
    std::fprintf(stderr, "kz-store-writer: %s failed\n", what.c_str());
    ::_exit(2);
}

std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

void StoreKey(kz::cng::NCRYPT_PROV_HANDLE provider, const std::string& name, const char* label,
              kz::cng::DWORD flags)
{
    using namespace kz::cng;
    NCRYPT_KEY_HANDLE key = 0;
    const std::u16string wide = Wide(name);
    if (NCryptCreatePersistedKey(provider, &key, u"ECDSA_P256", wide.c_str(), 0, flags) != 0 ||
        NCryptFinalizeKey(key, 0) != 0)
        Die("storing key " + name);
    const Bytes blob = kz::cng::test::Export(key, u"ECCPUBLICBLOB");
    NCryptFreeObject(key);
    Report(std::string(label) + " " + name + " " + Hex(blob));
}

void StoreContainer(const std::string& name)
{
    using namespace kz::capi;
    HCRYPTPROV provider = 0;
    HCRYPTKEY pair = 0;
    const std::u16string wide = Wide(name);
    if (!CryptAcquireContextW(&provider, wide.c_str(), nullptr, PROV_RSA_AES, CRYPT_NEWKEYSET) ||
        !CryptGenKey(provider, AT_SIGNATURE, 512u << 16, &pair))
        Die("storing container " + name);
    DWORD size = 0;
    CryptExportKey(pair, 0, PUBLICKEYBLOB, 0, nullptr, &size);
    Bytes blob(size);
    if (!CryptExportKey(pair, 0, PUBLICKEYBLOB, 0, blob.data(), &size)) Die("exporting container " + name);
    CryptDestroyKey(pair);
    CryptReleaseContext(provider, 0);
    Report("container " + name + " " + Hex(blob));
}

void StoreCertificate(kz::cng::HCERTSTORE store, const std::string& name, long serial)
{
    using namespace kz::cng;
    const Bytes der = kz::cng::test::MakeCertificate(name, serial);
    if (!CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                          static_cast<DWORD>(der.size()), CERT_STORE_ADD_NEW, nullptr))
        Die("storing certificate " + name);
    Report("cert " + Hex(der));
}

} // namespace

int main(int argc, char** argv)
{
    using namespace kz::cng;
    if (argc != 3) {
        std::fprintf(stderr, "usage: kz-store-writer TAG ROUNDS\n");
        return 1;
    }
    const std::string tag = argv[1];
    const long rounds = std::atol(argv[2]);
    NCRYPT_PROV_HANDLE provider = 0;
    if (NCryptOpenStorageProvider(&provider, nullptr, 0) != 0) Die("opening the key storage provider");
    HCERTSTORE store = CertOpenSystemStoreW(0, u"MY");
    if (store == nullptr) Die("opening MY");
    Report("ready");
    for (long i = 0; rounds == 0 || i < rounds; ++i) {
        const std::string n = tag + "-" + std::to_string(i);
        StoreKey(provider, n + "-key", "key", 0);
        StoreContainer(n + "-container");
        StoreCertificate(store, n, i + 1);
        StoreKey(provider, "contested", "contested", NCRYPT_OVERWRITE_KEY_FLAG);
    }
    CertCloseStore(store, 0);
    NCryptFreeObject(provider);
    return 0;
}
