// A small host: encrypts or decrypts a file with AES-256-CBC under a PBKDF2 key, in the salted layout
// that `openssl enc -pbkdf2` reads and writes ("Salted__", eight bytes of salt, the cipher text).
#include <uKzBCrypt.h>

#include <cstdio>
#include <cstring>

using namespace kz;

namespace {

constexpr Integer kIterations = 10000;
const char kMagic[] = "Salted__";

/// The IV is the PBKDF2 output after the 32 key bytes, as openssl derives it.
TBytes IvOf(const String& password, const TKzBytes& salt)
{
    TKzBytes keyAndIv = TKzBCrypt::KeyDerivation().PBKDF2(password, salt, 48, kIterations, calgSHA256);
    return TBytes(keyAndIv.GetBuffer() + 32, keyAndIv.GetBuffer() + 48);
}

Ref<IKzBCryptKey> KeyOf(const String& password, const TKzBytes& salt)
{
    return TKzBCrypt::Cipher().AES256(bccmCBC)->DeriveKey_PBKDF2(password, salt, kIterations, calgSHA256);
}

void Encrypt(TStream& in, TStream& out, const String& password)
{
    TKzBytes salt = TKzBCrypt::Random(8);
    out.WriteBuffer(kMagic, 8);
    out.WriteBuffer(salt.GetBuffer(), 8);
    KeyOf(password, salt)->EncryptStream(in, out, IvOf(password, salt));
}

void Decrypt(TStream& in, TStream& out, const String& password)
{
    char magic[8];
    TKzBytes salt = TKzBytes::Create(8);
    in.ReadBuffer(magic, 8);
    in.ReadBuffer(salt.GetBuffer(), 8);
    if (std::memcmp(magic, kMagic, 8) != 0) throw Exception(u"Not a salted file");
    KeyOf(password, salt)->DecryptStream(in, out, IvOf(password, salt));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5 || (std::strcmp(argv[1], "-e") != 0 && std::strcmp(argv[1], "-d") != 0)) {
        std::fprintf(stderr, "usage: kz-encrypt-file -e|-d IN OUT PASSWORD\n");
        return 2;
    }
    try {
        TFileStream in(FromUtf8(argv[2]), fmOpenRead);
        TFileStream out(FromUtf8(argv[3]), fmCreate);
        if (argv[1][1] == 'e')
            Encrypt(in, out, FromUtf8(argv[4]));
        else
            Decrypt(in, out, FromUtf8(argv[4]));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kz-encrypt-file: %s\n", e.what());
        return 1;
    }
}
