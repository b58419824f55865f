#include "../uKzBCrypt.h"
#include "Pieces.h"

#include <utility>

namespace kz::cng {

namespace {
constexpr Int64 kStreamPiece = 1048576;
}

TKzBCryptHash::TKzBCryptHash(const String& AProvider, TKzCryptHashAlgorithm AHashAlgorithm)
    : TKzBCryptHash(AProvider, AHashAlgorithm, 0)
{
}

TKzBCryptHash::TKzBCryptHash(const String& AProvider, TKzCryptHashAlgorithm AHashAlgorithm, LongWord AFlags)
    : TInterfacedExtend(AProvider, AHashAlgorithm, AFlags)
{
}

TKzBCryptHash::~TKzBCryptHash()
{
    if (FSpareHash != nullptr) {
        try {
            BCryptDestroyHash(FSpareHash);
        } catch (const std::exception&) {
        }
    }
}

template <class Feed>
TKzBytes TKzBCryptHash::RunHash(Feed& AFeed)
{
    TKzBytes result;
    if (FObjectLength == 0) {
        FObjectLength = GetDWordProperty(BCRYPT_OBJECT_LENGTH);
        FDigestLength = GetDWordProperty(BCRYPT_HASH_LENGTH);
        FHashObject.assign(FObjectLength, 0);
    }
    // The kept hash object is taken for this call; a call made while another holds it (a feeder that
    // hashes with the same object) gets one of its own, with its own memory.
    const bool keeping = !FSpareBusy;
    std::vector<Byte> ownMemory;
    BCRYPT_HASH_HANDLE hash = std::exchange(FSpareHash, nullptr);
    if (hash == nullptr) {
        if (!keeping) ownMemory.assign(FObjectLength, 0);
        Byte* memory = keeping ? FHashObject.data() : ownMemory.data();
        hash = BCryptCreateHash(GetHandle(), memory, FObjectLength, const_cast<PUCHAR>(FKey.GetBuffer()),
                                WholeLength(FKey.GetSize()), BCRYPT_HASH_REUSABLE_FLAG);
    }
    if (keeping) FSpareBusy = true;
    // A finished reusable hash object starts afresh, so it is kept for the next call; one that failed,
    // was cancelled or holds its own memory goes, also when feeding or finishing fails.
    struct HashGuard
    {
        TKzBCryptHash& Owner;
        BCRYPT_HASH_HANDLE Handle;
        bool Keeping;
        bool Finished = false;
        ~HashGuard()
        {
            if (Keeping) Owner.FSpareBusy = false;
            if (Keeping && Finished) {
                Owner.FSpareHash = Handle;
                return;
            }
            try {
                BCryptDestroyHash(Handle);
            } catch (const std::exception&) {
            }
        }
    } guard{*this, hash, keeping};
    bool cancel = false;
    AFeed(hash, cancel);
    if (!cancel) {
        result.SetSize(FDigestLength);
        BCryptFinishHash(hash, result.GetBuffer(), static_cast<ULONG>(result.GetSize()), 0);
        guard.Finished = true;
    }
    return result;
}

TKzBytes TKzBCryptHash::Hash(const THashProc& AProc)
{
    return RunHash(AProc);
}

TKzBytes TKzBCryptHash::HashBuffer(const void* ABuffer, NativeUInt ABufSize)
{
    RequireData(ABufSize == 0, __FILE__, __LINE__);
    auto* data = static_cast<PUCHAR>(const_cast<void*>(ABuffer));
    auto feed = [&](BCRYPT_HASH_HANDLE hash, bool&) {
        InPieces(ABufSize, [&](UInt64 at, ULONG n) { BCryptHashData(hash, data + at, n, 0); });
    };
    return RunHash(feed);
}

TKzBytes TKzBCryptHash::HashBytes(const TKzBytes& b)
{
    RequireData(b.GetSize() == 0, __FILE__, __LINE__);
    return HashBuffer(b.GetBuffer(), b.GetSize());
}

TKzBytes TKzBCryptHash::HashString(const String& s, bool AUTF8Encode)
{
    RequireData(s.empty(), __FILE__, __LINE__);
    TKzBytes bytes = TKzBytes::Create(s, AUTF8Encode);
    return HashBuffer(bytes.GetBuffer(), bytes.GetSize());
}

TKzBytes TKzBCryptHash::HashString(const std::string& s)
{
    RequireData(s.empty(), __FILE__, __LINE__);
    return HashBuffer(s.data(), s.size());
}

TKzBytes TKzBCryptHash::HashStream(TStream& s, bool AResetStreamPos)
{
    if (AResetStreamPos) s.SetPosition(0);
    RequireData(s.GetSize() - s.GetPosition() <= 0, __FILE__, __LINE__);
    auto* memory = dynamic_cast<TKzMemoryStream*>(&s);
    if (memory && memory->GetPosition() == 0)
        return Hash([&](BCRYPT_HASH_HANDLE hash, bool&) {
            // Fed in place.
            InPieces(static_cast<UInt64>(memory->GetSize()),
                     [&](UInt64 at, ULONG n) { BCryptHashData(hash, memory->Memory() + at, n, 0); });
        });
    std::vector<Byte> buffer(static_cast<std::size_t>(std::min(kStreamPiece, s.GetSize())));
    return Hash([&](BCRYPT_HASH_HANDLE hash, bool&) {
        for (;;) {
            Int64 n = s.Read(buffer.data(), static_cast<Int64>(buffer.size()));
            if (n <= 0) break;
            BCryptHashData(hash, buffer.data(), static_cast<ULONG>(n), 0);
        }
    });
}

TKzBCryptHMAC::TKzBCryptHMAC(const String& AProvider, TKzCryptHashAlgorithm AHashAlgorithm,
                             const TKzBytes& AKey)
    : TKzBCryptHash((RequireData(AKey.GetSize() == 0, __FILE__, __LINE__), AProvider), AHashAlgorithm,
                    BCRYPT_ALG_HANDLE_HMAC_FLAG)
{
    FKey = AKey;
}

TKzBCryptHMAC::TKzBCryptHMAC(const String& AProvider, TKzCryptHashAlgorithm AHashAlgorithm,
                             const String& APassword)
    : TKzBCryptHash((RequireData(APassword.empty(), __FILE__, __LINE__), AProvider), AHashAlgorithm,
                    BCRYPT_ALG_HANDLE_HMAC_FLAG)
{
    std::string utf8 = TKzEncoding::ConvertW(APassword, 65001);
    FKey = TKzBytes::Create(utf8.data(), utf8.size());
    KzWipeMemory(utf8.data(), utf8.size());
}

} // namespace kz::cng
