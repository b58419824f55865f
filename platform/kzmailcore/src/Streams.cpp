/*
 * Serves IStream calls from FStream, turning byte counts and exceptions into HRESULTs. The methods
 * that touch FStream directly catch what it throws and return the result of
 * KzHandleSafeCallException. CopyTo goes through Read instead, so it copies from wherever the next
 * Read would start.
 */
#include <kz/mail/MailCore.h>

namespace kz {

HRESULT TKzMAPIStreamAdapter::Read(void* data, LongWord count, LongWord* read)
{
    try {
        Int64 n = FStream.Read(data, count);
        if (read) *read = static_cast<LongWord>(n);
        // A short read is still a success code, so callers must check the count to notice the end.
        return n < count ? S_FALSE : S_OK;
    } catch (...) {
        return KzHandleSafeCallException();
    }
}

HRESULT TKzMAPIStreamAdapter::Write(const void* data, LongWord count, LongWord* written)
{
    try {
        Int64 n = FStream.Write(data, count);
        if (written) *written = static_cast<LongWord>(n);
        // Unlike a short read, a short write is a failure; the partial count has already been
        // stored.
        return n < count ? STG_E_MEDIUMFULL : S_OK;
    } catch (...) {
        return KzHandleSafeCallException();
    }
}

HRESULT TKzMAPIStreamAdapter::Seek(Int64 move, LongWord origin, UInt64* position)
{
    // Checked first because the cast below accepts any number.
    if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
    try {
        Int64 at = FStream.Seek(move, static_cast<TSeekOrigin>(origin));
        if (position) *position = static_cast<UInt64>(at);
        return S_OK;
    } catch (...) {
        return KzHandleSafeCallException();
    }
}

HRESULT TKzMAPIStreamAdapter::SetSize(UInt64 size)
{
    try {
        FStream.SetSize(static_cast<Int64>(size));
        return S_OK;
    } catch (...) {
        return KzHandleSafeCallException();
    }
}

HRESULT TKzMAPIStreamAdapter::CopyTo(IStream* dest, UInt64 count, UInt64* read, UInt64* written)
{
    if (!dest) return E_POINTER;
    UInt64 total = 0, out = 0;
    Byte buffer[8192];
    while (total < count) {
        // At most one buffer per pass: a count of 10000 asks for 8192 bytes, then 1808.
        LongWord want = static_cast<LongWord>(std::min<UInt64>(sizeof buffer, count - total)), got = 0,
                 put = 0;
        HRESULT hr = Read(buffer, want, &got);
        if (Failed(hr)) return hr;
        // Ends the copy with S_OK when the source runs out, so count may exceed what is left.
        if (got == 0) break;
        total += got;
        hr = dest->Write(buffer, got, &put);
        out += put;
        if (Failed(hr)) return hr;
    }
    if (read) *read = total;
    if (written) *written = out;
    return S_OK;
}

HRESULT TKzMAPIStreamAdapter::Stat(TStatStg& stat, LongWord)
{
    try {
        // Clears the fields that are not filled in here.
        stat = TStatStg{};
        stat.Size = static_cast<UInt64>(FStream.GetSize());
        return S_OK;
    } catch (...) {
        return KzHandleSafeCallException();
    }
}

HRESULT TKzMAPIStreamAdapter::Clone(Ref<IStream>& out)
{
    // Cleared so that the caller holds no stale reference after the failure.
    out = nullptr;
    return STG_E_INVALIDFUNCTION;
}

} // namespace kz
