#include "../uKzBCrypt.h"
#include "Pieces.h"

namespace kz::cng {

TKzBCryptSignature::TKzBCryptSignature(const String& AProvider,
                                       TKzCryptSignatureAlgorithm ASignatureAlgorithm)
    : TInterfacedExtend(AProvider, ASignatureAlgorithm), FCurveName(u"Default")
{
}

void TKzBCryptSignature::SetECCurveName(const String& AName)
{
    FCurveName = AName;
    BCryptSetProperty(GetHandle(), u"ECCCurveName",
                      reinterpret_cast<PUCHAR>(const_cast<char16_t*>(AName.c_str())),
                      static_cast<ULONG>(2 * (AName.size() + 1)), 0);
}

Ref<IKzBCryptSignVerifyKey> TKzBCryptSignature::GenerateKeyPair(Word AKeyBitLen)
{
    return Ref<IKzBCryptSignVerifyKey>(new TKzBCryptSignVerifyKey(this, _GenerateKeyPair(AKeyBitLen)));
}

Ref<IKzBCryptSignPrivKey> TKzBCryptSignature::ImportPrivateKey(const TKzBytes& AKey,
                                                               TKzCryptASymKeyFormat AFormat)
{
    return Ref<IKzBCryptSignPrivKey>(new TKzBCryptSignVerifyKey(this, _ImportPrivateKey(AKey, AFormat)));
}

Ref<IKzBCryptSignPrivKey> TKzBCryptSignature::ImportPrivateKey(const String& APEMData)
{
    if (GetAlgorithm() != calgRSA_SIGN)
        throw EArgumentException(u"PEM Encoded private keys are only supported by the RSA_SIGN algorithm!");
    return Ref<IKzBCryptSignPrivKey>(new TKzBCryptSignVerifyKey(this, _ImportPrivateKey(APEMData)));
}

Ref<IKzBCryptVerifyPubKey> TKzBCryptSignature::ImportPublicKey(const TKzBytes& AKey,
                                                               TKzCryptASymKeyFormat AFormat)
{
    return Ref<IKzBCryptVerifyPubKey>(new TKzBCryptSignVerifyKey(this, _ImportPublicKey(AKey, AFormat)));
}

Ref<IKzBCryptVerifyPubKey> TKzBCryptSignature::ImportPublicKey(const String& APEMData)
{
    if (GetAlgorithm() != calgRSA_SIGN)
        throw EArgumentException(u"PEM Encoded public keys are only supported by the RSA_SIGN algorithm!");
    return Ref<IKzBCryptVerifyPubKey>(new TKzBCryptSignVerifyKey(this, _ImportPublicKey(APEMData)));
}

ULONG TKzBCryptSignature::Padding(const char16_t* AHashName, LongWord ASaltLength, bool AVerify,
                                  TBCRYPT_PKCS1_PADDING_INFO& APkcs1, TBCRYPT_PSS_PADDING_INFO& APss,
                                  void*& AInfo)
{
    AInfo = nullptr;
    if (GetAlgorithm() != calgRSA_SIGN) {
        if (AHashName) throw EArgumentException(u"Padding info is only supported by RSA_SIGN!");
        return 0;
    }
    if (ASaltLength > 0) {
        APss = {AHashName, ASaltLength};
        AInfo = &APss;
        return BCRYPT_PAD_PSS;
    }
    // Verification takes PKCS #1 v1.5 signatures of any SHA hash; signing only with SHA1 or none.
    const String name = AHashName ? String(AHashName) : String();
    const bool accepted = !AHashName || (AVerify ? name.substr(0, 3) == u"SHA" : name == u"SHA1");
    if (!accepted)
        throw EArgumentException(u"A \"salt\" must be greater than 0 for hash algorithms other than SHA1");
    APkcs1 = {AHashName};
    AInfo = &APkcs1;
    return BCRYPT_PAD_PKCS1;
}

TKzBytes TKzBCryptSignature::_SignHash(IKzBCryptKeyPair* AKey, const void* AHash, ULONG AHashLen,
                                       const char16_t* AHashName, LongWord ASaltLength)
{
    TBCRYPT_PKCS1_PADDING_INFO pkcs1{};
    TBCRYPT_PSS_PADDING_INFO pss{};
    void* info = nullptr;
    const ULONG flags = Padding(AHashName, ASaltLength, false, pkcs1, pss, info);
    PUCHAR hash = static_cast<PUCHAR>(const_cast<void*>(AHash));
    ULONG size = BCryptSignHash(AKey->GetKeyHandle(), info, hash, AHashLen, nullptr, 0, flags);
    TKzBytes signature = TKzBytes::Create(size);
    size = BCryptSignHash(AKey->GetKeyHandle(), info, hash, AHashLen, signature.GetBuffer(), size, flags);
    signature.SetSize(size);
    return signature;
}

bool TKzBCryptSignature::_VerifySignature(IKzBCryptKeyPair* AKey, const void* AHash, ULONG AHashLen,
                                          const void* ASignature, ULONG ASignatureLen,
                                          const char16_t* AHashName, LongWord ASaltLength)
{
    TBCRYPT_PKCS1_PADDING_INFO pkcs1{};
    TBCRYPT_PSS_PADDING_INFO pss{};
    void* info = nullptr;
    const ULONG flags = Padding(AHashName, ASaltLength, true, pkcs1, pss, info);
    return BCryptVerifySignature(AKey->GetKeyHandle(), info, static_cast<PUCHAR>(const_cast<void*>(AHash)),
                                 AHashLen, static_cast<PUCHAR>(const_cast<void*>(ASignature)), ASignatureLen,
                                 flags);
}

TKzBytes TKzBCryptSignature::SignHash(IKzBCryptKeyPair* AKey, const TKzBytes& AHash)
{
    RequireData(AHash.IsEmpty(), __FILE__, __LINE__);
    return _SignHash(AKey, AHash.GetBuffer(), WholeLength(AHash.GetSize()), nullptr, 0);
}

TKzBytes TKzBCryptSignature::SignHash(IKzBCryptKeyPair* AKey, const TKzBytes& AHash,
                                      TKzCryptHashAlgorithm APaddingInfo, LongWord ASaltLength)
{
    RequireData(AHash.IsEmpty(), __FILE__, __LINE__);
    return _SignHash(AKey, AHash.GetBuffer(), WholeLength(AHash.GetSize()), KzCryptAlgorithm[APaddingInfo],
                     ASaltLength);
}

bool TKzBCryptSignature::VerifySignature(IKzBCryptKeyPair* AKey, const TKzBytes& AHash,
                                         const TKzBytes& ASignature)
{
    RequireData(AHash.IsEmpty(), __FILE__, __LINE__);
    RequireData(ASignature.IsEmpty(), __FILE__, __LINE__);
    return _VerifySignature(AKey, AHash.GetBuffer(), WholeLength(AHash.GetSize()), ASignature.GetBuffer(),
                            WholeLength(ASignature.GetSize()), nullptr, 0);
}

bool TKzBCryptSignature::VerifySignature(IKzBCryptKeyPair* AKey, const TKzBytes& AHash,
                                         const TKzBytes& ASignature, TKzCryptHashAlgorithm APaddingInfo,
                                         LongWord ASaltLength)
{
    RequireData(AHash.IsEmpty(), __FILE__, __LINE__);
    RequireData(ASignature.IsEmpty(), __FILE__, __LINE__);
    return _VerifySignature(AKey, AHash.GetBuffer(), WholeLength(AHash.GetSize()), ASignature.GetBuffer(),
                            WholeLength(ASignature.GetSize()), KzCryptAlgorithm[APaddingInfo], ASaltLength);
}

// ---- keys

TKzBCryptSignVerifyKey::TKzBCryptSignVerifyKey(TKzBCryptSignature* AProvider, BCRYPT_KEY_HANDLE AKeyHandle)
    : TInterfacedExtend(AProvider, AKeyHandle)
{
}

TKzBCryptSignature& TKzBCryptSignVerifyKey::Signer() const
{
    return static_cast<TKzBCryptSignature&>(KeyProvider());
}

TKzBytes TKzBCryptSignVerifyKey::SignHash(const TKzBytes& AHash)
{
    return Signer().SignHash(static_cast<IKzBCryptSignVerifyKey*>(this), AHash);
}

TKzBytes TKzBCryptSignVerifyKey::SignHash(const TKzBytes& AHash, TKzCryptHashAlgorithm APaddingInfo,
                                          LongWord ASaltLength)
{
    return Signer().SignHash(static_cast<IKzBCryptSignVerifyKey*>(this), AHash, APaddingInfo, ASaltLength);
}

bool TKzBCryptSignVerifyKey::VerifySignature(const TKzBytes& AHash, const TKzBytes& ASignature)
{
    return Signer().VerifySignature(static_cast<IKzBCryptSignVerifyKey*>(this), AHash, ASignature);
}

bool TKzBCryptSignVerifyKey::VerifySignature(const TKzBytes& AHash, const TKzBytes& ASignature,
                                             TKzCryptHashAlgorithm APaddingInfo, LongWord ASaltLength)
{
    return Signer().VerifySignature(static_cast<IKzBCryptSignVerifyKey*>(this), AHash, ASignature,
                                    APaddingInfo, ASaltLength);
}

} // namespace kz::cng
