// Key generation, import and derivation, and PBKDF2 over the provider's hashes.
#include "../uKzCrypt.h"

#include "Internal.h"

namespace kz::capi {

namespace {

constexpr LongWord kPvkMagic = 0xB0B5F11E;
constexpr std::size_t kPvkHeaderSize = 24;
constexpr Word kHighProtectionVersion = 520;
constexpr Word kIPSecHMACVersion = 511;
constexpr LongWord kFortyBits = 40;

[[noreturn]] void BadFlags(const char16_t* message)
{
    throw EKzCryptException(message, static_cast<Integer>(NTE_BAD_FLAGS));
}

const TKzCSPAlgorithm& LookUp(TKzCSP& csp, TKzAlgorithm algorithm)
{
    const TKzCSPAlgorithm* row = csp.GetAlgorithmList().Find(algorithm);
    if (!row) throw Exception(u"The selected provider does not support the requested algorithm!");
    return *row;
}

/// The plain-text key blob of a raw key.
TBytes PlainBlob(TKzAlgorithm algorithm, const TBytes& key)
{
    TBytes blob(12 + key.size());
    blob[0] = static_cast<Byte>(PLAINTEXTKEYBLOB);
    blob[1] = 2;
    const LongWord alg = algorithm;
    const LongWord size = Length32(key.size());
    std::memcpy(blob.data() + 4, &alg, sizeof alg);
    std::memcpy(blob.data() + 8, &size, sizeof size);
    if (!key.empty()) std::memcpy(blob.data() + 12, key.data(), key.size());
    return blob;
}

void SetMode(const Ref<IKzCspKey>& key, TKzCryptMode mode)
{
    const DWORD value = mode;
    CryptSetKeyParam(key->GetHandle(), KP_MODE, reinterpret_cast<const Byte*>(&value), 0);
}

} // namespace

Ref<IKzCspKey> TKzCSP::NewKey(HCRYPTKEY AHandle, LongWord AAlgorithm)
{
    auto* key = new TKzCspKey(this, AHandle);
    key->FAlgorithm = AAlgorithm;
    return Ref<IKzCspKey>(static_cast<IKzCspKey*>(key));
}

// ---- generation

Ref<IKzCspKey> TKzCSP::GenerateKey(TKzAlgorithm AAlgorithm, TKzKeyCreationOptions AOptions,
                                   LongWord AKeyBitLen)
{
    RequireActive(u"The GenerateKey can only be executed when the CSP is active!");
    DWORD flags = AKeyBitLen << 16;
    if (AOptions.Contains(kcArchivable)) flags |= CRYPT_ARCHIVABLE;
    if (AOptions.Contains(kcCreateSalt)) flags |= CRYPT_CREATE_SALT;
    if (AOptions.Contains(kcExportable)) flags |= CRYPT_EXPORTABLE;
    if (AOptions.Contains(kcForceHighProtection)) {
        if (KzGetWindowsVersion() < kHighProtectionVersion)
            BadFlags(u"The kcForceHighProtection option is only available on WinXP and newer!");
        flags |= CRYPT_FORCE_KEY_PROTECTION_HIGH;
    }
    if (AOptions.Contains(kcNoSalt)) {
        if (AKeyBitLen != kFortyBits)
            BadFlags(u"The kcNoSalt option is only applicable with 40bits symmetric keys!");
        flags |= CRYPT_NO_SALT;
    }
    if (AOptions.Contains(kcUserProtected)) {
        if (FFlags->GetSilent())
            BadFlags(u"The kcUserProtected option can not be used when the \"Silent\" option is used!");
        flags |= CRYPT_USER_PROTECTED;
    }
    HCRYPTKEY handle = 0;
    try {
        handle = CryptGenKey(FProvider, AAlgorithm, flags);
    } catch (EKzCryptException& e) {
        if (e.ErrorCode() == static_cast<Integer>(NTE_BAD_FLAGS))
            e.SetMessage(
                u"One ore more specified options are not valid for the selected algorithm! (NTE_BAD_FLAGS)");
        throw;
    }
    return NewKey(handle, AAlgorithm);
}

// ---- import

Ref<IKzCspKey> TKzCSP::ImportBlob(const TBytes& ABlob, DWORD AFlags, const Ref<IKzCspKey>& ADecryptKey)
{
    RequireActive(u"The ImportKey can only be executed when the CSP is active!");
    std::size_t offset = 0;
    if (ABlob.size() >= sizeof(LongWord)) {
        LongWord magic = 0;
        std::memcpy(&magic, ABlob.data(), sizeof magic);
        if (magic == kPvkMagic) offset = kPvkHeaderSize;
    }
    if (ABlob.size() <= offset) throw Exception(u"No keydata provided!");
    const HCRYPTKEY decrypt = ADecryptKey ? ADecryptKey->GetHandle() : 0;
    HCRYPTKEY handle =
        CryptImportKey(FProvider, ABlob.data() + offset, Length32(ABlob.size() - offset), decrypt, AFlags);
    return NewKey(handle, 0);
}

static DWORD ImportFlags(const TKzCspOptions& options, TKzKeyImportOptions AOptions)
{
    DWORD flags = 0;
    if (AOptions.Contains(kiExportable)) flags |= CRYPT_EXPORTABLE;
    if (AOptions.Contains(kiOAEP)) flags |= CRYPT_OAEP;
    if (AOptions.Contains(kiNoSalt)) flags |= CRYPT_NO_SALT;
    if (AOptions.Contains(kiUserProtected)) {
        if (options.GetSilent())
            BadFlags(u"The kiUserProtected option can not be used when the \"Silent\" option is used!");
        flags |= CRYPT_USER_PROTECTED;
    }
    if (AOptions.Contains(kiIPSecHMACKey)) {
        if (KzGetWindowsVersion() < kIPSecHMACVersion)
            BadFlags(u"The kiIPSecHMACKey option is only available on WinXP and newer!");
        flags |= CRYPT_IPSEC_HMAC_KEY;
    }
    return flags;
}

Ref<IKzCspKey> TKzCSP::ImportKey(const TBytes& AKey, TKzKeyImportOptions AOptions,
                                 const Ref<IKzCspKey>& ADecryptKey)
{
    RequireActive(u"The ImportKey can only be executed when the CSP is active!");
    return ImportBlob(AKey, ImportFlags(*FFlags, AOptions), ADecryptKey);
}

Ref<IKzCspKey> TKzCSP::ImportKey(const String& AKey, TKzBinEncoding AKeyEncoding,
                                 TKzKeyImportOptions AOptions, const Ref<IKzCspKey>& ADecryptKey)
{
    return ImportKey(DecodeText(AKey, AKeyEncoding), AOptions, ADecryptKey);
}

Ref<IKzCspKey> TKzCSP::ImportKey(TKzAlgorithm AAlgorithm, const String& AKey, TKzBinEncoding AKeyEncoding,
                                 TKzKeyImportOptions AOptions, const Ref<IKzCspKey>& ADecryptKey)
{
    return ImportKey(PlainBlob(AAlgorithm, DecodeText(AKey, AKeyEncoding)), AOptions, ADecryptKey);
}

Ref<IKzCspKey> TKzCSP::ImportRaw(TKzAlgorithm AAlgorithm, const TBytes& AKey, TKzCryptMode AMode)
{
    const TKzCSPAlgorithm& row = LookUp(*this, AAlgorithm);
    // The DES family counts its parity bits in the key bytes but not in its key lengths: its keys
    // have one exact size in bytes.
    if (AAlgorithm == algDES || AAlgorithm == alg3DES_112 || AAlgorithm == alg3DES) {
        const Integer wanted = AAlgorithm == algDES ? 8 : AAlgorithm == alg3DES_112 ? 16 : 24;
        if (static_cast<Integer>(AKey.size()) != wanted)
            throw Exception(
                Format(u"Invalid Key Length (%d bytes)!\r\nThe length of the key must be %d bytes.",
                       {static_cast<Integer>(AKey.size()), wanted}));
    } else {
        const UInt64 bits = static_cast<UInt64>(AKey.size()) * 8;
        if (bits < row.MinKeyLen() || bits > row.MaxKeyLen())
            throw Exception(
                Format(u"Invalid Key Length (%d bits)!\r\nThe length of the key must lie between %d "
                       u"and %d bits.",
                       {static_cast<Int64>(bits), static_cast<Int64>(row.MinKeyLen()),
                        static_cast<Int64>(row.MaxKeyLen())}));
    }
    Ref<IKzCspKey> key = ImportBlob(PlainBlob(AAlgorithm, AKey), 0, nullptr);
    SetMode(key, AMode);
    return key;
}

Ref<IKzCspKey> TKzCSP::ImportKey(TKzAlgorithm AAlgorithm, const TBytes& AKey, TKzCryptMode AMode)
{
    return ImportRaw(AAlgorithm, AKey, AMode);
}

Ref<IKzCspKey> TKzCSP::ImportKey(TKzAlgorithm AAlgorithm, const AnsiString& AKey, TKzCryptMode AMode)
{
    if (AKey.empty()) throw Exception(u"Invalid key-length!");
    return ImportRaw(AAlgorithm, AnsiBytes(AKey), AMode);
}

Ref<IKzCspKey> TKzCSP::ImportKey(TKzAlgorithm AAlgorithm, const String& AKey, TKzCryptMode AMode)
{
    if (AKey.empty()) throw Exception(u"Invalid key-length!");
    return ImportRaw(AAlgorithm, Utf16Bytes(AKey), AMode);
}

Ref<IKzCspKey> TKzCSP::ImportKey(TKzAlgorithm AAlgorithm, const TBytes& AKey, const TBytes& AIV,
                                 TKzCryptMode AMode)
{
    Ref<IKzCspKey> key = ImportRaw(AAlgorithm, AKey, AMode);
    if (!AIV.empty()) {
        // The key's IV is one block long; a shorter one would leave the key reading past it.
        const LongWord block = key->GetBlockSize() / 8;
        if (AIV.size() < block) throw EArgumentException(SInvalidArgument);
        CryptSetKeyParam(key->GetHandle(), KP_IV, AIV.data(), 0);
    }
    return key;
}

Ref<IKzCspKey> TKzCSP::ImportKey(TKzAlgorithm AAlgorithm, const AnsiString& AKey, const AnsiString& AIV,
                                 TKzCryptMode AMode)
{
    if (AKey.empty()) throw Exception(u"Invalid key-length!");
    if (AIV.empty()) throw Exception(u"No initialization vector supplied!");
    return ImportKey(AAlgorithm, AnsiBytes(AKey), AnsiBytes(AIV), AMode);
}

Ref<IKzCspKey> TKzCSP::ImportKey(TKzAlgorithm AAlgorithm, const String& AKey, const String& AIV,
                                 TKzCryptMode AMode)
{
    if (AKey.empty()) throw Exception(u"Invalid key-length!");
    if (AIV.empty()) throw Exception(u"No initialization vector supplied!");
    return ImportKey(AAlgorithm, Utf16Bytes(AKey), Utf16Bytes(AIV), AMode);
}

Ref<IKzCspKey> TKzCSP::ImportPubKey(const TBytes& AKey, TKzKeyFormat AKeyFormat)
{
    if (AKeyFormat == kfCryptoAPI) return ImportBlob(AKey, 0, nullptr);
    TBytes blob = DERToPublicBlob(AKey);
    if (blob.empty()) {
        // Not a SubjectPublicKeyInfo: perhaps the bare RSA public key structure.
        constexpr DWORD kX509Encoding = 1;
        Ref<IKzMemoryBuffer> decoded =
            CryptDecodeObjectEx(kX509Encoding, reinterpret_cast<const char*>(RSA_CSP_PUBLICKEYBLOB),
                                AKey.data(), Length32(AKey.size()), 0, nullptr);
        if (decoded) {
            const Byte* p = static_cast<const Byte*>(decoded->GetMemory());
            blob.assign(p, p + decoded->GetSize());
        }
    }
    return ImportBlob(blob, 0, nullptr);
}

Ref<IKzCspKey> TKzCSP::ImportPubKey(const String& AKeyPEDMData)
{
    TBytes der = PEMPublicKeyDER(AKeyPEDMData);
    if (der.empty())
        throw EKzCryptException(u"There is no PEM block that contains a public key!",
                                static_cast<Integer>(NTE_BAD_KEY));
    TBytes blob = DERToPublicBlob(der);
    if (blob.empty())
        throw EKzCryptException(u"There is no PEM block that contains a valid public key!",
                                static_cast<Integer>(NTE_BAD_KEY));
    return ImportBlob(blob, 0, nullptr);
}

Ref<IKzCspKey> TKzCSP::ImportPrivKey(const TBytes& AKey, TKzKeyFormat AKeyFormat,
                                     TKzKeyImportOptions AOptions, const Ref<IKzCspKey>& ADecryptKey)
{
    KZ_ASSERT(!AKey.empty(), SAssertionFailed);
    if (AKeyFormat == kfCryptoAPI) return ImportKey(AKey, AOptions, ADecryptKey);
    return ImportKey(DERToPrivateBlob(AKey), AOptions, ADecryptKey);
}

Ref<IKzCspKey> TKzCSP::ImportPrivKey(const String& AKeyPEDMData, TKzKeyImportOptions AOptions,
                                     const Ref<IKzCspKey>& ADecryptKey)
{
    KZ_ASSERT(!AKeyPEDMData.empty(), SAssertionFailed);
    return ImportKey(DERToPrivateBlob(PEMPrivateKeyDER(AKeyPEDMData)), AOptions, ADecryptKey);
}

// ---- derivation

namespace {

DWORD DeriveFlags(TKzKeyCreationOptions options, LongWord bits)
{
    DWORD flags = bits << 16;
    if (options.Contains(kcArchivable))
        BadFlags(u"The kcArchivable option is not applicable to the DeriveKey!");
    flags |= options.Contains(kcCreateSalt) ? CRYPT_CREATE_SALT : CRYPT_NO_SALT;
    if (options.Contains(kcExportable)) flags |= CRYPT_EXPORTABLE;
    if (options.Contains(kcForceHighProtection))
        BadFlags(u"The kcForceHighProtection option is not applicable to the DeriveKey!");
    if (options.Contains(kcNoSalt)) {
        if (bits != kFortyBits)
            BadFlags(u"The kcNoSalt option is only applicable with 40bits symmetric keys!");
        flags |= CRYPT_NO_SALT;
    }
    if (options.Contains(kcUserProtected))
        BadFlags(u"The kcUserProtected option is not applicable to the DeriveKey!");
    return flags;
}

} // namespace

Ref<IKzCspKey> TKzCSP::DeriveKey(const TKzAlgorithm AAlgorithm, TKzAlgorithm AHashAlgorithm,
                                 const TBytes& AData, TKzKeyCreationOptions AOptions, TKzCryptMode AMode)
{
    RequireActive(u"The DeriveKey can only be executed when the CSP is active!");
    const TKzCSPAlgorithm& row = LookUp(*this, AAlgorithm);
    const LongWord bits = AAlgorithm == algDES ? 64 : AAlgorithm == alg3DES ? 192 : row.DefaultKeyLen();
    const DWORD flags = DeriveFlags(AOptions, bits);
    THashHandle hash(FProvider, AHashAlgorithm);
    CryptHashData(hash.Get(), AData.data(), Length32(AData.size()), 0);
    Ref<IKzCspKey> key = NewKey(CryptDeriveKey(FProvider, AAlgorithm, hash.Get(), flags), AAlgorithm);
    SetMode(key, AMode);
    return key;
}

Ref<IKzCspKey> TKzCSP::DeriveKey(TKzAlgorithm AAlgorithm, const String& APassword,
                                 TKzKeyCreationOptions AOptions, LongWord AKeyBitLen)
{
    RequireActive(u"The DeriveKey can only be executed when the CSP is active!");
    const DWORD flags = DeriveFlags(AOptions, AKeyBitLen);
    THashHandle hash(FProvider, CALG_SHA1);
    TBytes password = Utf16Bytes(APassword);
    CryptHashData(hash.Get(), password.data(), Length32(password.size()), 0);
    KzWipeMemory(password.data(), password.size());
    return NewKey(CryptDeriveKey(FProvider, AAlgorithm, hash.Get(), flags), AAlgorithm);
}

// ---- PBKDF2

namespace {

/// The digest of a hash handle; the handle is spent afterwards.
TBytes Value(HCRYPTHASH hash, DWORD length)
{
    TBytes value(length);
    DWORD got = length;
    CryptGetHashParam(hash, HP_HASHVAL, value.data(), got);
    KZ_ASSERT(got == length, SAssertionFailed);
    return value;
}

/// One HMAC on copies of the prepared inner and outer states.
TBytes Hmac(HCRYPTHASH inner, HCRYPTHASH outer, const TBytes& message, DWORD length)
{
    THashHandle in(CryptDuplicateHash(inner, 0));
    CryptHashData(in.Get(), message.data(), Length32(message.size()), 0);
    TBytes innerDigest = Value(in.Get(), length);
    THashHandle out(CryptDuplicateHash(outer, 0));
    CryptHashData(out.Get(), innerDigest.data(), length, 0);
    return Value(out.Get(), length);
}

} // namespace

TBytes TKzCSP::PBKDF2(const TKzHashingAlgorithm AHashAlgorithm, const AnsiString& APassword,
                      const AnsiString& ASalt, const LongWord AIterations)
{
    RequireActive(u"The PBKDF2 can only be executed when the CSP is active!");
    DWORD length = 0;
    DWORD block = 0;
    switch (AHashAlgorithm) {
    case haSHA1:
        length = 20, block = 64;
        break;
    case haSHA_256:
        length = 32, block = 64;
        break;
    case haSHA_384:
        length = 48, block = 128;
        break;
    case haSHA_512:
        length = 64, block = 128;
        break;
    default:
        throw Exception(
            u"An invalid Hash Algorithm was provided (only SHA1, SHA256, SHA384 and SHA512 are supported)!");
    }
    if (AIterations == 0) throw EArgumentException(SInvalidArgument);
    TBytes key = AnsiBytes(APassword);
    if (key.size() > block) {
        THashHandle shorten(FProvider, AHashAlgorithm);
        CryptHashData(shorten.Get(), key.data(), Length32(key.size()), 0);
        KzWipeMemory(key.data(), key.size());
        key = Value(shorten.Get(), length);
    }
    TBytes innerPad(block, 0x36), outerPad(block, 0x5C);
    for (std::size_t i = 0; i < key.size(); ++i) {
        innerPad[i] ^= key[i];
        outerPad[i] ^= key[i];
    }
    THashHandle inner(FProvider, AHashAlgorithm);
    THashHandle outer(FProvider, AHashAlgorithm);
    CryptHashData(inner.Get(), innerPad.data(), block, 0);
    CryptHashData(outer.Get(), outerPad.data(), block, 0);
    KzWipeMemory(key.data(), key.size());
    KzWipeMemory(innerPad.data(), innerPad.size());
    KzWipeMemory(outerPad.data(), outerPad.size());

    TBytes message = AnsiBytes(ASalt);
    message.insert(message.end(), {0, 0, 0, 1});
    TBytes u = Hmac(inner.Get(), outer.Get(), message, length);
    TBytes t = u;
    for (LongWord j = 1; j < AIterations; ++j) {
        u = Hmac(inner.Get(), outer.Get(), u, length);
        for (DWORD i = 0; i < length; ++i)
            t[i] ^= u[i];
    }
    return t;
}

} // namespace kz::capi
