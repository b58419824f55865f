/*
 * Encrypts and decrypts buffers, strings and streams through Windows CNG, with block padding,
 * PKCS#1 padding for RSA, or GCM with an authentication tag. The byte and string methods lead to a
 * one-shot path that asks CNG for the output size and then does the work; sizes that BeyondOneCall
 * picks out go through CryptBuffer to Crypt, the piecewise loop that the stream methods also use.
 * FAuthTag links the two directions: a GCM encryption leaves its tag there, and a GCM decryption
 * takes the tag to check from it. Both paths finish by handing the key to Spend.
 */
#include "../uKzBCrypt.h"
#include "Pieces.h"

#include <algorithm>
#include <cstring>

namespace kz::cng {

namespace {

constexpr ULONG kGcmNonceLength = 12;
constexpr ULONG kGcmMaxTag = 16;
constexpr Int64 kPieceBase = 1048576;

bool IsAesFamily(TKzCryptAlgorithm algorithm)
{
    return algorithm == calgAES || algorithm == calgAES128 || algorithm == calgAES192 ||
           algorithm == calgAES256;
}

// Calls InvalidateKey through the extended key interface. It runs after the last BCrypt call of an
// operation, because until then the key handle is still in use. A key without that interface
// raises here, when the output has already been computed.
void Spend(IKzBCryptBaseKey* AKey)
{
    Ref<IKzBCryptBaseKeyEx> key = Supports<IKzBCryptBaseKeyEx>(AKey);
    if (!key) throw EIntfCastError(u"Interface not supported");
    key->InvalidateKey();
}

/// The parameters of every GCM call: nonce, T zero bytes of additional data, a MAC context and the
/// tag buffer, in the system's record. T is the provider's longest tag, 16 bytes for AES.
class TGCMCall
{
public:
    // The record built here points into this object's own arrays, so the object must stay where it
    // is while BCrypt uses it; a copied or moved one would still point at the old arrays. A nonce
    // of any length other than 0 or 12 raises before anything is filled in.
    TGCMCall(ULONG ATagLength, const TBytes& ANonce, const TKzBytes& ATag)
    {
        if (!ANonce.empty() && ANonce.size() != kGcmNonceLength)
            throw EArgumentException(u"GCM Chaining requires a Nonce of 12 bytes!");
        if (!ANonce.empty()) std::memcpy(FNonce, ANonce.data(), kGcmNonceLength);
        // This one length later sizes the additional data and the MAC context as well as the tag,
        // so the cap keeps all three within their 16-byte arrays whatever the provider reports.
        ATagLength = std::min<ULONG>(ATagLength, kGcmMaxTag);
        // A tag to check is passed at its own length; the system refuses one outside its tag lengths.
        Byte* tag = FTag;
        // Without a tag to check, as in encryption, the buffer has the provider's length and
        // BCrypt writes the new tag into it.
        ULONG tagSize = ATagLength;
        if (!ATag.IsEmpty()) {
            tagSize = static_cast<ULONG>(ATag.GetSize());
            if (tagSize > kGcmMaxTag) {
                FLongTag.assign(ATag.GetBuffer(), ATag.GetBuffer() + tagSize);
                tag = FLongTag.data();
            } else {
                std::memcpy(FTag, ATag.GetBuffer(), tagSize);
            }
        }
        std::memset(&FInfo, 0, sizeof FInfo);
        FInfo.cbSize = sizeof FInfo;
        FInfo.dwInfoVersion = BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO_VERSION;
        FInfo.pbNonce = FNonce;
        FInfo.cbNonce = kGcmNonceLength;
        FInfo.pbAuthData = FAuthData;
        FInfo.cbAuthData = ATagLength;
        FInfo.pbTag = tag;
        FInfo.cbTag = tagSize;
        FInfo.pbMacContext = FMacContext;
        FInfo.cbMacContext = ATagLength;
    }
    TBCRYPT_AUTHENTICATED_CIPHER_MODE_INFO* Info() { return &FInfo; }
    // While the flag is set, BCrypt carries the MAC on in FMacContext and leaves the tag open. The
    // call with the flag cleared closes the message and makes or checks the tag, so it must be
    // cleared for the last piece and for that one alone.
    void Chain(bool AChained) { FInfo.dwFlags = AChained ? BCRYPT_AUTH_MODE_CHAIN_CALLS_FLAG : 0; }
    /// Copies the tag into `ATo`, reusing its memory when it already has the tag's size.
    void CopyTag(TKzBytes& ATo) const
    {
        ATo.SetSize(FInfo.cbTag);
        if (FInfo.cbTag > 0) std::memcpy(ATo.GetBuffer(), FInfo.pbTag, FInfo.cbTag);
    }

private:
    Byte FNonce[kGcmNonceLength] = {};
    Byte FAuthData[kGcmMaxTag] = {};
    Byte FMacContext[kGcmMaxTag] = {};
    Byte FTag[kGcmMaxTag] = {};
    TBytes FLongTag; // a tag to check that no provider takes
    TBCRYPT_AUTHENTICATED_CIPHER_MODE_INFO FInfo;
};

PUCHAR Data(const void* p)
{
    // The BCrypt parameters are non-const even for input that is only read, hence the cast. Use it
    // for inputs only, since it would also let a const buffer be written.
    return static_cast<PUCHAR>(const_cast<void*>(p));
}

/// Collects what is written into bytes made room for at the start.
class TBytesSink : public TStream
{
public:
    explicit TBytesSink(UInt64 ARoom) : FBytes(TKzBytes::Create(static_cast<std::size_t>(ARoom))) {}
    Int64 Read(void*, Int64) override { return 0; }
    Int64 Write(const void* ABuffer, Int64 ACount) override
    {
        // Grows to exactly the new end when the room runs out, and relies on SetSize keeping the
        // bytes already written. With enough room from the start, no write reallocates.
        const auto end = static_cast<std::size_t>(FSize + ACount);
        if (end > FBytes.GetSize()) FBytes.SetSize(end);
        std::memcpy(FBytes.GetBuffer() + FSize, ABuffer, static_cast<std::size_t>(ACount));
        FSize = static_cast<Int64>(end);
        return ACount;
    }
    Int64 Seek(Int64, TSeekOrigin) override { return FSize; }
    TKzBytes Take()
    {
        // Cuts off the room that was not used: 116 bytes reserved and 112 written give 112. The
        // buffer is then moved out, so this is meant to be called once, after the last write.
        FBytes.SetSize(static_cast<std::size_t>(FSize));
        return std::move(FBytes);
    }

private:
    TKzBytes FBytes;
    Int64 FSize = 0;
};

} // namespace

TKzBCryptBaseCipher::TKzBCryptBaseCipher(const String& AProvider, TKzCryptCipherAlgorithm ACryptAlgorithm,
                                         TKzBCryptChainingMode AChainingMode)
    : TInterfacedExtend(AProvider, ACryptAlgorithm, 0)
{
    FChainingMode = AChainingMode;
    if (AChainingMode == bccmGCM) {
        if (!IsAesFamily(ACryptAlgorithm)) throw EInvalidOperation(u"GCM Chaining is only supported by AES!");
        // GCM takes a 12-byte nonce rather than a block-sized vector, so the 16-byte AES block
        // length is not used here. RSA has no vector, and its branch leaves FIVSize as it was.
        FIVSize = kGcmNonceLength;
    } else if (ACryptAlgorithm != calgRSA) {
        FIVSize = static_cast<Integer>(GetDWordProperty(BCRYPT_BLOCK_LENGTH));
    }
    if (AChainingMode != bccmNA) {
        const char16_t* mode = KzBCryptChainingMode[AChainingMode];
        // The mode is set on the algorithm handle, and the length is counted in bytes: a name of
        // 15 UTF-16 characters gives 30. With bccmNA the provider keeps its own mode.
        BCryptSetProperty(GetHandle(), BCRYPT_CHAINING_MODE, Data(mode),
                          static_cast<ULONG>(2 * std::char_traits<char16_t>::length(mode)), 0);
    }
}

TKzBCryptBaseCipher::TKzBCryptBaseCipher(const String& AProvider, TKzCryptAlgorithm AAlgorithm)
    : TInterfacedExtend(AProvider, AAlgorithm, 0)
{
}

ULONG TKzBCryptBaseCipher::TagLength()
{
    // Zero means not asked yet, so the provider is normally queried only at the first GCM
    // operation.
    if (FTagLength == 0) {
        TBCRYPT_AUTH_TAG_LENGTHS_STRUCT lengths{};
        BCryptGetProperty(GetHandle(), BCRYPT_AUTH_TAG_LENGTH, reinterpret_cast<PUCHAR>(&lengths),
                          sizeof lengths, 0);
        FTagLength = lengths.dwMaxLength;
    }
    return FTagLength;
}

TKzBytes TKzBCryptBaseCipher::GetAuthTag()
{
    if (FChainingMode != bccmGCM) throw Exception(u"The AuthTag is only supported by the GCM Chaining Mode");
    return FAuthTag;
}

void TKzBCryptBaseCipher::SetAuthTag(const TKzBytes& Value)
{
    if (FChainingMode != bccmGCM) throw Exception(u"The AuthTag is only supported by the GCM Chaining Mode");
    // Must be set before decrypting. A later GCM encryption on the same object overwrites it with
    // the tag it has made.
    FAuthTag = Value;
}

ULONG TKzBCryptBaseCipher::PaddingFlag() const
{
    // The const_cast is there because GetAlgorithm is not a const method. The GCM paths pass no
    // padding flag and do not come here.
    return const_cast<TKzBCryptBaseCipher*>(this)->GetAlgorithm() == calgRSA ? BCRYPT_PAD_PKCS1
                                                                             : BCRYPT_BLOCK_PADDING;
}

void TKzBCryptBaseCipher::CheckDecryptStatus(NTSTATUS AStatus)
{
    if (!FAuthTag.IsEmpty() && AStatus == STATUS_AUTH_TAG_MISMATCH)
        throw EKzBCryptException(
            u"Authentication Failure!\r\nThe specified auhtentication tag does not mach the "
            u"calculated value.",
            AStatus);
    if (AStatus != STATUS_AUTH_TAG_MISMATCH) CheckBCryptError(u"BCryptDecrypt", AStatus);
}

TKzBytes TKzBCryptBaseCipher::EncryptBuffer(IKzBCryptBaseKey* AKey, const void* ABuffer, NativeUInt ABufSize,
                                            const TBytes& AIV)
{
    // Tested before the size is narrowed to ULONG, which would cut off the upper bits of a 64-bit
    // length.
    if (BeyondOneCall(ABufSize)) return CryptBuffer(true, AKey, ABuffer, ABufSize, AIV);
    TKzBytes result;
    const ULONG size = static_cast<ULONG>(ABufSize);
    if (FChainingMode == bccmGCM) {
        TGCMCall call(TagLength(), AIV, TKzBytes());
        ULONG n =
            BCryptEncrypt(AKey->GetKeyHandle(), Data(ABuffer), size, call.Info(), nullptr, 0, nullptr, 0, 0);
        result.SetSize(n);
        // No output buffer would make the second call a size query too, and the tag would never be
        // made: an empty text (a MAC of no data) writes into a spare byte.
        Byte spare = 0;
        n = BCryptEncrypt(AKey->GetKeyHandle(), Data(ABuffer), size, call.Info(), nullptr, 0,
                          n > 0 ? result.GetBuffer() : &spare, n, 0);
        result.SetSize(n);
        call.CopyTag(FAuthTag);
    } else {
        // A local copy, because BCrypt writes the next chaining value into the vector it is given;
        // the caller's AIV stays unchanged. ECB has no vector.
        TBytes iv = FChainingMode == bccmECB ? TBytes() : AIV;
        PUCHAR ivp = iv.empty() ? nullptr : iv.data();
        const ULONG flags = PaddingFlag();
        // With no output buffer this only asks for the size and leaves the vector alone, so the
        // second call can use the same one. Block padding always adds something: 16 bytes of AES
        // text need 32, and 20 bytes also need 32.
        ULONG n = BCryptEncrypt(AKey->GetKeyHandle(), Data(ABuffer), size, nullptr, ivp,
                                static_cast<ULONG>(iv.size()), nullptr, 0, flags);
        result.SetSize(n);
        n = BCryptEncrypt(AKey->GetKeyHandle(), Data(ABuffer), size, nullptr, ivp,
                          static_cast<ULONG>(iv.size()), result.GetBuffer(), n, flags);
        result.SetSize(n);
    }
    Spend(AKey);
    return result;
}

TKzBytes TKzBCryptBaseCipher::EncryptBytes(IKzBCryptBaseKey* AKey, const TKzBytes& b, const TBytes& AIV)
{
    // Empty input is caught here and in EncryptString, not in EncryptBuffer, which accepts an
    // empty GCM text.
    RequireData(b.IsEmpty(), __FILE__, __LINE__);
    return EncryptBuffer(AKey, b.GetBuffer(), b.GetSize(), AIV);
}

TKzBytes TKzBCryptBaseCipher::EncryptString(IKzBCryptBaseKey* AKey, const String& s, bool AUTF8Encode,
                                            const TBytes& AIV)
{
    RequireData(s.empty(), __FILE__, __LINE__);
    TKzBytes bytes = TKzBytes::Create(s, AUTF8Encode);
    return EncryptBuffer(AKey, bytes.GetBuffer(), bytes.GetSize(), AIV);
}

TKzBytes TKzBCryptBaseCipher::DecryptBytes(IKzBCryptBaseKey* AKey, const TKzBytes& b, const TBytes& AIV)
{
    RequireData(b.IsEmpty(), __FILE__, __LINE__);
    if (BeyondOneCall(b.GetSize())) return CryptBuffer(false, AKey, b.GetBuffer(), b.GetSize(), AIV);
    TKzBytes result;
    const ULONG size = static_cast<ULONG>(b.GetSize());
    if (FChainingMode == bccmGCM) {
        // In GCM the nonce travels in the info record, and this block-sized buffer takes the place
        // of the vector parameter as chaining state.
        TBytes chaining(static_cast<std::size_t>(GetDWordProperty(BCRYPT_BLOCK_LENGTH)), 0);
        TGCMCall call(TagLength(), AIV, FAuthTag);
        ULONG n = BCryptDecrypt(AKey->GetKeyHandle(), Data(b.GetBuffer()), size, call.Info(), chaining.data(),
                                static_cast<ULONG>(chaining.size()), nullptr, 0, 0);
        result.SetSize(n);
        NTSTATUS status = 0;
        // This overload hands the status back, so that CheckDecryptStatus can give a tag mismatch
        // its own message.
        n = BCryptDecrypt(AKey->GetKeyHandle(), Data(b.GetBuffer()), size, call.Info(), chaining.data(),
                          static_cast<ULONG>(chaining.size()), result.GetBuffer(), n, 0, status);
        CheckDecryptStatus(status);
        result.SetSize(n);
    } else {
        // An empty AIV stands for FIVSize zero bytes, 16 for AES in CBC mode. As in encryption,
        // BCrypt changes this copy and not the caller's vector.
        TBytes iv = FChainingMode == bccmECB ? TBytes() : (AIV.empty() ? TBytes(FIVSize, 0) : AIV);
        PUCHAR ivp = iv.empty() ? nullptr : iv.data();
        const ULONG flags = PaddingFlag();
        ULONG n = BCryptDecrypt(AKey->GetKeyHandle(), Data(b.GetBuffer()), size, nullptr, ivp,
                                static_cast<ULONG>(iv.size()), nullptr, 0, flags);
        result.SetSize(n);
        n = BCryptDecrypt(AKey->GetKeyHandle(), Data(b.GetBuffer()), size, nullptr, ivp,
                          static_cast<ULONG>(iv.size()), result.GetBuffer(), n, flags);
        // The size query cannot know how much padding the last block holds, so the second call's
        // count is the true length: 32 bytes of AES data may give 20 bytes of text.
        result.SetSize(n);
    }
    Spend(AKey);
    return result;
}

String TKzBCryptBaseCipher::DecryptString(IKzBCryptBaseKey* AKey, const TKzBytes& s, bool AUTF8Decode,
                                          const TBytes& AIV)
{
    TKzBytes plain = DecryptBytes(AKey, s, AIV);
    // 65001 is the Windows code page number of UTF-8.
    if (AUTF8Decode) return TKzEncoding::ConvertA(plain.ToAnsi(), 65001);
    return plain.ToString(false);
}

String TKzBCryptBaseCipher::DecryptString(IKzBCryptBaseKey* AKey, const String& s,
                                          TKzBinEncoding AStringEncoding, bool AUTF8Decode, const TBytes& AIV)
{
    TBytes bytes = TKzNetEncoding::GetEncoding(AStringEncoding).DecodeStringToBytes(s);
    return DecryptString(AKey, TKzBytes::FromArray(bytes), AUTF8Decode, AIV);
}

void TKzBCryptBaseCipher::EncryptStream(IKzBCryptBaseKey* AKey, TStream& ASource, TStream& ADest,
                                        const TBytes& AIV)
{
    Crypt(true, AKey, ASource, ADest, AIV);
}

void TKzBCryptBaseCipher::DecryptStream(IKzBCryptBaseKey* AKey, TStream& ASource, TStream& ADest,
                                        const TBytes& AIV)
{
    Crypt(false, AKey, ASource, ADest, AIV);
}

TKzBytes TKzBCryptBaseCipher::CryptBuffer(bool AEncrypt, IKzBCryptBaseKey* AKey, const void* ABuffer,
                                          UInt64 ASize, const TBytes& AIV)
{
    // A padded one-shot call (RSA) and the provider's own mode cannot go on from a piece.
    if (FChainingMode == bccmNA) throw EArgumentException(SInvalidArgument);
    TKzMemoryStream source(ABuffer, static_cast<std::size_t>(ASize));
    // Padding adds at most one block, so the result fits without growing the sink; Take trims what
    // is left over.
    TBytesSink dest(ASize + GetDWordProperty(BCRYPT_BLOCK_LENGTH));
    Crypt(AEncrypt, AKey, source, dest, AIV);
    return dest.Take();
}

void TKzBCryptBaseCipher::Crypt(bool AEncrypt, IKzBCryptBaseKey* AKey, TStream& ASource, TStream& ADest,
                                const TBytes& AIV)
{
    // The whole remainder, 4 GiB or more included.
    Int64 remaining = ASource.GetSize() - ASource.GetPosition();
    RequireData(remaining <= 0, __FILE__, __LINE__);
    KZ_ASSERT(FChainingMode != bccmNA, SAssertionFailed);
    const Int64 block = GetDWordProperty(BCRYPT_BLOCK_LENGTH);
    // Rounded down to whole blocks, because a call without padding, or a chained GCM call, takes
    // only full blocks. For a 16-byte block this is 65536 * 16 = 1048576.
    const Int64 piece = (kPieceBase / block) * block;
    const bool gcm = FChainingMode == bccmGCM;
    TKzBytes input = TKzBytes::Create(dynamic_cast<TCustomMemoryStream*>(&ASource) != nullptr
                                          ? 0
                                          : static_cast<std::size_t>(std::min(piece, remaining)));
    // The extra block is for the padding of a last piece that is itself full: 1048576 bytes of AES
    // text become 1048592.
    TKzBytes output = TKzBytes::Create(static_cast<std::size_t>(std::min(piece, remaining) + block));
    // One vector serves the whole loop. BCrypt leaves the chaining value of each piece in it, and
    // the next piece starts from that, so it must not be reset between calls.
    TBytes iv = gcm                        ? TBytes(static_cast<std::size_t>(block), 0)
                : FChainingMode == bccmECB ? TBytes()
                                           : (AIV.empty() ? TBytes(FIVSize, 0) : AIV);
    std::unique_ptr<TGCMCall> call;
    // A single record lives across all pieces, since it holds the nonce and the running MAC
    // context; a new one for each piece would start a new message.
    if (gcm) call = std::make_unique<TGCMCall>(TagLength(), AIV, AEncrypt ? TKzBytes() : FAuthTag);
    PUCHAR ivp = iv.empty() ? nullptr : iv.data();
    const ULONG ivSize = static_cast<ULONG>(iv.size());
    NTSTATUS lastStatus = 0;
    // A memory stream is worked on in place, without a copy of each piece.
    auto* memory = dynamic_cast<TCustomMemoryStream*>(&ASource);
    while (remaining > 0) {
        // A remainder of exactly one piece counts as the last, so the final call never has empty
        // input. For 2500000 bytes the pieces are 1048576, 1048576 and 402848.
        const bool last = remaining <= piece;
        const ULONG n = static_cast<ULONG>(last ? remaining : piece);
        PUCHAR in = input.GetBuffer();
        if (memory != nullptr) {
            in = static_cast<PUCHAR>(memory->GetMemory()) + memory->GetPosition();
            // The position moves on only after the pointer to this piece was taken, so the next
            // round finds the following piece.
            memory->Seek(n, TSeekOrigin::soCurrent);
        } else {
            // Short reads are continued; a source that ends early raises.
            ASource.ReadBuffer(input.GetBuffer(), n);
        }
        // Padding belongs to the end of the message alone. Set on an earlier piece, it would put
        // padding bytes into the middle when encrypting, and look for them there when decrypting.
        ULONG flags = gcm || !last ? 0 : PaddingFlag();
        if (gcm) call->Chain(!last);
        void* info = gcm ? call->Info() : nullptr;
        const ULONG room = static_cast<ULONG>(output.GetSize());
        ULONG written = 0;
        if (AEncrypt) {
            written = BCryptEncrypt(AKey->GetKeyHandle(), in, n, info, ivp, ivSize, output.GetBuffer(), room,
                                    flags);
        } else {
            NTSTATUS status = 0;
            written = BCryptDecrypt(AKey->GetKeyHandle(), in, n, info, ivp, ivSize, output.GetBuffer(), room,
                                    flags, status);
            if (gcm && last)
                lastStatus = status;
            else
                CheckBCryptError(u"BCryptDecrypt", status);
        }
        // Stands before the write, so a last piece whose status raises does not reach ADest.
        if (gcm && last && !AEncrypt) CheckDecryptStatus(lastStatus);
        ADest.WriteBuffer(output.GetBuffer(), written);
        remaining -= n;
    }
    // The tag exists only after the call with the chain flag cleared, hence the copy after the
    // loop.
    if (gcm && AEncrypt) call->CopyTag(FAuthTag);
    Spend(AKey);
}

} // namespace kz::cng
