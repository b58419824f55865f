#include "Records.h"

namespace kz::wincrypt {

namespace {

/// Moves one pointer from the old block onto the new one, when it points into the old block.
template <class P>
void Rebase(P*& pointer, const Byte* oldBase, Byte* newBase, std::size_t size)
{
    const Byte* p = reinterpret_cast<const Byte*>(pointer);
    if (p && p >= oldBase && p < oldBase + size) pointer = reinterpret_cast<P*>(newBase + (p - oldBase));
}

} // namespace

void RebaseCertInfo(TKzBytes& bytes, const void* oldBase)
{
    if (bytes.GetSize() < sizeof(TCERT_INFO) || !oldBase) return;
    const Byte* from = static_cast<const Byte*>(oldBase);
    Byte* to = bytes.GetBuffer();
    const std::size_t size = bytes.GetSize();
    auto move = [&](auto*& pointer) { Rebase(pointer, from, to, size); };
    auto* info = reinterpret_cast<TCERT_INFO*>(to);
    move(info->SerialNumber.pbData);
    move(info->SignatureAlgorithm.pszObjId);
    move(info->SignatureAlgorithm.Parameters.pbData);
    move(info->Issuer.pbData);
    move(info->Subject.pbData);
    move(info->SubjectPublicKeyInfo.Algorithm.pszObjId);
    move(info->SubjectPublicKeyInfo.Algorithm.Parameters.pbData);
    move(info->SubjectPublicKeyInfo.PublicKey.pbData);
    move(info->IssuerUniqueId.pbData);
    move(info->SubjectUniqueId.pbData);
    const bool extensionsInside = info->rgExtension &&
                                  reinterpret_cast<const Byte*>(info->rgExtension) >= from &&
                                  reinterpret_cast<const Byte*>(info->rgExtension) < from + size;
    move(info->rgExtension);
    if (!extensionsInside) return;
    for (DWORD i = 0; i < info->cExtension; ++i) {
        TCERT_EXTENSION& extension = info->rgExtension[i];
        if (reinterpret_cast<const Byte*>(&extension + 1) > to + size) break;
        move(extension.pszObjId);
        move(extension.Value.pbData);
    }
}

TKzBytes CopyCertInfo(const void* record, std::size_t size)
{
    TKzBytes bytes = TKzBytes::Create(record, size);
    RebaseCertInfo(bytes, record);
    return bytes;
}

} // namespace kz::wincrypt
