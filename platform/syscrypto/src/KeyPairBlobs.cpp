// Key pairs in the system's published blob layouts: RSA, DH and DSA (also in the CryptoAPI layouts),
// elliptic curves, DSA (both versions) and DH. A reader checks every length against the blob before it reads.

#include "BCrypt.h"
#include "KeyOperations.h"
#include "Text.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstring>

namespace kz::cng {
namespace {

// Converts asymmetric keys between OpenSSL objects and the byte layouts that callers import and
// export. Both entry points at the end look up a row of the family table by the key's engine and
// the blob type, then call that row's read or write function. A read function checks the header,
// slices the numbers out with Reader, and hands them to the key builders, leaving the result in
// the key's pkey and hasPrivate. A write function fetches numbers at fixed widths with KeyNumber
// and appends them through Writer. The CryptoAPI layouts store numbers little-endian, so their
// functions reverse each number on the way in and out, while the other layouts are big-endian like
// OpenSSL.
constexpr uint8_t kCapiPublicBlob = 6;
constexpr uint8_t kCapiPrivateBlob = 7;
constexpr uint8_t kCapiVersion = 2;
// These identifiers go into the header of exported blobs; WriteCapiRsa picks between them by the
// algorithm's name. ReadCapiRsa does not look at the field, so either kind of RSA key accepts
// both.
constexpr ULONG kCalgRsaKeyExchange = 0xA400;
constexpr ULONG kCalgRsaSign = 0x2400;

/// Reads parts of a blob front to back; a part beyond the end fails the reader.
class Reader
{
public:
    // Keeps a view and copies nothing, so the blob must outlive the reader and every span that
    // Take returned from it.
    explicit Reader(std::span<const uint8_t> blob) : blob_(blob) {}

    // Copies the leading struct and sets the position just behind it, so it has to come before any
    // Take or Next. A blob that is too short is reported by the return value alone and does not
    // change Ok(), so callers test the result directly.
    template <class T>
    bool Header(T& header)
    {
        if (blob_.size() < sizeof header) return false;
        std::memcpy(&header, blob_.data(), sizeof header);
        at_ = sizeof header;
        return true;
    }
    /// A fixed part after the first header.
    template <class T>
    bool Next(T& part)
    {
        // Goes through Take, so it also fails when an earlier part ran past the end. Callers can
        // therefore use one Next as the check for a whole run of Takes before it.
        auto bytes = Take(sizeof part);
        if (!ok_) return false;
        std::memcpy(&part, bytes.data(), sizeof part);
        return true;
    }
    // Returns the next n bytes and moves on. A failure is sticky: once a part does not fit, later
    // calls give empty spans too, which lets a caller take many parts in a row and ask Ok() once
    // before using them.
    std::span<const uint8_t> Take(std::size_t n)
    {
        // Compares against what is left instead of adding n to the position, because a huge n from
        // a header could wrap the sum. The position never exceeds the size, so the subtraction
        // cannot wrap: with 20 bytes and at_ 16, a request for 5 fails and one for 4 succeeds.
        if (!ok_ || n > blob_.size() - at_) {
            ok_ = false;
            return {};
        }
        auto part = blob_.subspan(at_, n);
        at_ += n;
        return part;
    }
    bool Ok() const { return ok_; }

private:
    std::span<const uint8_t> blob_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// Builds a blob by appending to the caller's SecureBytes, whose allocator wipes the old block
// whenever growth moves the data. Whatever the buffer held is dropped on construction.
class Writer
{
public:
    explicit Writer(SecureBytes& out) : out_(out) { out_.clear(); }
    template <class T>
    void Header(const T& header)
    {
        // Appends at the current end despite its name, so a layout with two headers or a trailing
        // struct is written by calling it again.
        const std::size_t at = out_.size();
        out_.resize(at + sizeof header);
        std::memcpy(out_.data() + at, &header, sizeof header);
    }
    void Put(std::span<const uint8_t> bytes)
    {
        const std::size_t at = out_.size();
        out_.resize(at + bytes.size());
        // Absent parts arrive as empty buffers and add nothing; the test keeps a possibly null
        // pointer away from memcpy. The write functions rely on this to run one list of parts for
        // public and private blobs alike.
        if (!bytes.empty()) std::memcpy(out_.data() + at, bytes.data(), bytes.size());
    }

private:
    // A reference, so the caller's buffer has to outlive the writer.
    SecureBytes& out_;
};

// Decides from the type name alone whether private parts are read or written. The opaque type
// counts as private here, so ExportKeyPair must replace it with a concrete type before asking, or
// a public-only key could not be exported as opaque.
bool IsPrivateType(LPCWSTR type)
{
    for (LPCWSTR name :
         {BCRYPT_PRIVATE_KEY_BLOB, BCRYPT_RSAPRIVATE_BLOB, BCRYPT_RSAFULLPRIVATE_BLOB, LEGACY_RSAPRIVATE_BLOB,
          BCRYPT_ECCPRIVATE_BLOB, BCRYPT_DSA_PRIVATE_BLOB, BCRYPT_DH_PRIVATE_BLOB, LEGACY_DH_PRIVATE_BLOB,
          LEGACY_DSA_PRIVATE_BLOB, BCRYPT_OPAQUE_KEY_BLOB})
        if (SameText(type, name)) return true;
    return false;
}

// ---- RSA

NTSTATUS ReadRsa(KeyObject& key, LPCWSTR type, std::span<const uint8_t> blob)
{
    BCRYPT_RSAKEY_BLOB h{};
    Reader r(blob);
    // The magic decides which parts follow; the sizes in the header decide their lengths. The
    // exponent is limited to 8 bytes, and the lengths of the modulus and primes are checked
    // against the blob later by Take.
    if (!r.Header(h) || h.cbModulus == 0 || h.cbPublicExp == 0 || h.cbPublicExp > 8)
        return STATUS_INVALID_PARAMETER;
    const bool generic = SameText(type, BCRYPT_PUBLIC_KEY_BLOB) || SameText(type, BCRYPT_PRIVATE_KEY_BLOB);
    const bool wantsPrivate = IsPrivateType(type);
    const bool full = h.Magic == BCRYPT_RSAFULLPRIVATE_MAGIC;
    if (h.Magic != BCRYPT_RSAPUBLIC_MAGIC && h.Magic != BCRYPT_RSAPRIVATE_MAGIC && !full)
        return STATUS_INVALID_PARAMETER;
    // Rejects both mismatches in one comparison: a private type with the public magic, and a
    // public type with either private magic.
    if (wantsPrivate == (h.Magic == BCRYPT_RSAPUBLIC_MAGIC)) return STATUS_INVALID_PARAMETER;
    // Asking for the full layout by name requires the full magic. The generic private type and the
    // plain private type accept either private magic, and the magic then selects how the rest is
    // parsed.
    if (!generic && SameText(type, BCRYPT_RSAFULLPRIVATE_BLOB) && !full) return STATUS_INVALID_PARAMETER;
    // The exponent is stored before the modulus. Each declarator here is evaluated in turn, so the
    // order of the Takes is the byte order of the blob and must not be rearranged.
    auto e = r.Take(h.cbPublicExp), n = r.Take(h.cbModulus);
    if (!wantsPrivate) {
        if (!r.Ok()) return STATUS_INVALID_PARAMETER;
        key.pkey = RsaFromParts(n, e, {}, {});
    } else {
        auto p = r.Take(h.cbPrime1), q = r.Take(h.cbPrime2);
        if (!r.Ok() || p.empty() || q.empty()) return STATUS_INVALID_PARAMETER;
        if (full) {
            // The CRT parts have the widths of the primes they belong to: dp and qinv are reduced
            // modulo p, dq modulo q. The private exponent comes last, at the width of the modulus.
            auto dp = r.Take(h.cbPrime1), dq = r.Take(h.cbPrime2), qinv = r.Take(h.cbPrime1),
                 d = r.Take(h.cbModulus);
            if (!r.Ok()) return STATUS_INVALID_PARAMETER;
            // The blob's order differs from the one RsaFromAllParts expects (n, e, d, p, q, dp,
            // dq, qinv), so the parts are regrouped here. SecureBytes wipes these copies when the
            // array goes out of scope.
            const SecureBytes parts[8] = {{n.begin(), n.end()},   {e.begin(), e.end()},
                                          {d.begin(), d.end()},   {p.begin(), p.end()},
                                          {q.begin(), q.end()},   {dp.begin(), dp.end()},
                                          {dq.begin(), dq.end()}, {qinv.begin(), qinv.end()}};
            key.pkey = RsaFromAllParts(parts);
        } else {
            // This layout carries no CRT parts or private exponent, so RsaFromParts works them out
            // from the primes.
            key.pkey = RsaFromParts(n, e, p, q);
        }
    }
    key.hasPrivate = wantsPrivate;
    return key.pkey ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

NTSTATUS WriteRsa(const KeyObject& key, LPCWSTR type, SecureBytes& out)
{
    const bool full = SameText(type, BCRYPT_RSAFULLPRIVATE_BLOB);
    const bool priv = IsPrivateType(type);
    const ULONG bits = static_cast<ULONG>(EVP_PKEY_get_bits(key.pkey.get()));
    // Both widths round up to whole bytes: 2048 bits give k = 256 and half = 128, while 1032 bits
    // give k = 129 and half = 65. Each prime has to fit in half, otherwise KeyNumber fails and so
    // does the export.
    const std::size_t k = (bits + 7) / 8, half = (bits + 15) / 16;
    SecureBytes n, e, p, q, dp, dq, qinv, d;
    // All numbers are fetched before the writer touches the output, so a failed lookup leaves the
    // caller's buffer as it was. The exponent has width 0 and keeps its own size, which the header
    // records.
    if (!KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_RSA_N, k, n) ||
        !KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_RSA_E, 0, e))
        return STATUS_INTERNAL_ERROR;
    if (priv && !(KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, half, p) &&
                  KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, half, q)))
        return STATUS_INTERNAL_ERROR;
    if (full && !(KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, half, dp) &&
                  KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, half, dq) &&
                  KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, half, qinv) &&
                  KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_RSA_D, k, d)))
        return STATUS_INTERNAL_ERROR;
    const ULONG magic = full   ? BCRYPT_RSAFULLPRIVATE_MAGIC
                        : priv ? BCRYPT_RSAPRIVATE_MAGIC
                               : BCRYPT_RSAPUBLIC_MAGIC;
    Writer w(out);
    w.Header(BCRYPT_RSAKEY_BLOB{magic, bits, static_cast<ULONG>(e.size()), static_cast<ULONG>(k),
                                static_cast<ULONG>(p.size()), static_cast<ULONG>(q.size())});
    // This order must match the Takes in ReadRsa. Parts that were not fetched for this type are
    // empty and write nothing, and their sizes in the header are 0.
    for (const SecureBytes* part : {&e, &n, &p, &q, &dp, &dq, &qinv, &d})
        w.Put(*part);
    return STATUS_SUCCESS;
}

// The blob header and the RSA header of the CryptoAPI layout in one struct, copied to and from the
// blob byte for byte. The assertion below it guards against padding, which would shift every field
// after it.
struct CapiRsaHeader
{
    uint8_t bType;
    uint8_t bVersion;
    uint16_t reserved;
    ULONG aiKeyAlg;
    ULONG magic;
    ULONG bitLength;
    ULONG publicExponent;
};
static_assert(sizeof(CapiRsaHeader) == 20);

NTSTATUS ReadCapiRsa(KeyObject& key, LPCWSTR type, std::span<const uint8_t> blob)
{
    const bool priv = IsPrivateType(type);
    CapiRsaHeader h{};
    Reader r(blob);
    // The length must be a multiple of 16 bits so that both the modulus and its half-width parts
    // are whole bytes: 1024 bits give 128 and 64. The type byte and the magic must both agree with
    // the requested type.
    if (!r.Header(h) || h.bType != (priv ? kCapiPrivateBlob : kCapiPublicBlob) ||
        h.magic != (priv ? BCRYPT_RSAPRIVATE_MAGIC : BCRYPT_RSAPUBLIC_MAGIC) || h.bitLength == 0 ||
        h.bitLength % 16 != 0 || h.publicExponent == 0)
        return STATUS_INVALID_PARAMETER;
    const std::size_t k = h.bitLength / 8, half = h.bitLength / 16;
    uint8_t exponentBytes[4];
    // The exponent is a number in the header, not a part behind it. Its bytes in memory are
    // little-endian like the rest of the layout, so they are reversed too: 65537 is 01 00 01 00
    // and becomes 00 01 00 01.
    std::memcpy(exponentBytes, &h.publicExponent, 4);
    SecureBytes e = Reversed(exponentBytes);
    auto n = r.Take(k);
    if (!priv) {
        if (!r.Ok()) return STATUS_INVALID_PARAMETER;
        key.pkey = RsaFromParts(Reversed(n), e, {}, {});
    } else {
        // These Takes follow the order of the layout, with the private exponent at full width
        // after the five half-width parts.
        auto p = r.Take(half), q = r.Take(half), dp = r.Take(half), dq = r.Take(half), qinv = r.Take(half),
             d = r.Take(k);
        if (!r.Ok()) return STATUS_INVALID_PARAMETER;
        // Each number is reversed to big-endian and placed in the PKCS #1 order of
        // RsaFromAllParts, which moves d from the end to third place.
        const SecureBytes parts[8] = {
            Reversed(n),   e, Reversed(d), Reversed(p), Reversed(q), Reversed(dp), Reversed(dq),
            Reversed(qinv)};
        key.pkey = RsaFromAllParts(parts);
    }
    key.hasPrivate = priv;
    return key.pkey ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

NTSTATUS WriteCapiRsa(const KeyObject& key, LPCWSTR type, SecureBytes& out)
{
    const bool priv = IsPrivateType(type);
    const ULONG bits = static_cast<ULONG>(EVP_PKEY_get_bits(key.pkey.get()));
    // The layout has no field for the size of a part: a reader derives it from the bit length.
    // Lengths that do not split into two whole-byte halves, such as 2047, therefore cannot be
    // expressed.
    if (bits % 16 != 0) return STATUS_NOT_SUPPORTED;
    const std::size_t k = bits / 8, half = bits / 16;
    SecureBytes e;
    // The header has 32 bits for the exponent. Asking for a width of 4 makes KeyNumber fail for
    // anything larger, and also guarantees the four bytes that are combined below.
    if (!KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_RSA_E, 4, e)) return STATUS_NOT_SUPPORTED;
    const ULONG exponent = (ULONG(e[0]) << 24) | (ULONG(e[1]) << 16) | (ULONG(e[2]) << 8) | e[3];
    const ULONG algorithm =
        key.Algorithm().name == std::u16string_view(u"RSA_SIGN") ? kCalgRsaSign : kCalgRsaKeyExchange;
    Writer w(out);
    w.Header(CapiRsaHeader{priv ? kCapiPrivateBlob : kCapiPublicBlob, kCapiVersion, 0, algorithm,
                           priv ? BCRYPT_RSAPRIVATE_MAGIC : BCRYPT_RSAPUBLIC_MAGIC, bits, exponent});
    struct Part
    {
        const char* name;
        std::size_t width;
    };
    const Part publicParts[] = {{OSSL_PKEY_PARAM_RSA_N, k}};
    const Part privateParts[] = {{OSSL_PKEY_PARAM_RSA_N, k},
                                 {OSSL_PKEY_PARAM_RSA_FACTOR1, half},
                                 {OSSL_PKEY_PARAM_RSA_FACTOR2, half},
                                 {OSSL_PKEY_PARAM_RSA_EXPONENT1, half},
                                 {OSSL_PKEY_PARAM_RSA_EXPONENT2, half},
                                 {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, half},
                                 {OSSL_PKEY_PARAM_RSA_D, k}};
    // Numbers are fetched and appended one at a time, so a failure here leaves a partial blob in
    // the output; callers must go by the status.
    for (const Part& part : priv ? std::span<const Part>(privateParts) : std::span<const Part>(publicParts)) {
        SecureBytes number;
        if (!KeyNumber(key.pkey.get(), part.name, part.width, number)) return STATUS_INTERNAL_ERROR;
        w.Put(Reversed(number));
    }
    return STATUS_SUCCESS;
}

// ---- elliptic curves

struct CurveMagic
{
    const char* curve;
    ULONG bits;
    ULONG ecdhPublic, ecdhPrivate, ecdsaPublic, ecdsaPrivate;
};
constexpr CurveMagic kCurves[] = {
    {"P-256", 256, BCRYPT_ECDH_PUBLIC_P256_MAGIC, BCRYPT_ECDH_PRIVATE_P256_MAGIC,
     BCRYPT_ECDSA_PUBLIC_P256_MAGIC, BCRYPT_ECDSA_PRIVATE_P256_MAGIC},
    {"P-384", 384, BCRYPT_ECDH_PUBLIC_P384_MAGIC, BCRYPT_ECDH_PRIVATE_P384_MAGIC,
     BCRYPT_ECDSA_PUBLIC_P384_MAGIC, BCRYPT_ECDSA_PRIVATE_P384_MAGIC},
    {"P-521", 521, BCRYPT_ECDH_PUBLIC_P521_MAGIC, BCRYPT_ECDH_PRIVATE_P521_MAGIC,
     BCRYPT_ECDSA_PUBLIC_P521_MAGIC, BCRYPT_ECDSA_PRIVATE_P521_MAGIC},
};

// Finds the row for a key's stored curve name; null when the name is not in the table, including a
// key whose curve has not been set.
const CurveMagic* CurveByName(const std::string& name)
{
    for (const CurveMagic& c : kCurves)
        if (name == c.curve) return &c;
    return nullptr;
}

// Picks the curve-specific magic. ReadEcc and WriteEcc share it, so a blob written for a
// named-curve algorithm is recognised again on import.
ULONG CurveMagicFor(const CurveMagic& c, bool ecdh, bool priv)
{
    return ecdh ? (priv ? c.ecdhPrivate : c.ecdhPublic) : (priv ? c.ecdsaPrivate : c.ecdsaPublic);
}

NTSTATUS ReadEcc(KeyObject& key, LPCWSTR type, std::span<const uint8_t> blob)
{
    const bool ecdh = key.Algorithm().engine == Engine::Ecdh, priv = IsPrivateType(type);
    // Empty for the generic algorithms, which take their curve from the blob; otherwise the one
    // curve this algorithm accepts.
    const std::string fixed = key.Algorithm().engineName;
    BCRYPT_ECCKEY_BLOB h{};
    Reader r(blob);
    if (!r.Header(h)) return STATUS_INVALID_PARAMETER;
    const CurveMagic* curve = nullptr;
    for (const CurveMagic& c : kCurves) {
        // The generic magics do not say which curve is meant, so the size of a coordinate
        // identifies it: 32, 48 or 66 bytes, the last from (521 + 7) / 8. These sizes are
        // distinct, so at most one row matches. A new curve with the same size as another would
        // make a generic blob ambiguous.
        const bool sized = h.cbKey == (c.bits + 7) / 8;
        const ULONG generic =
            ecdh ? (priv ? BCRYPT_ECDH_PRIVATE_GENERIC_MAGIC : BCRYPT_ECDH_PUBLIC_GENERIC_MAGIC)
                 : (priv ? BCRYPT_ECDSA_PRIVATE_GENERIC_MAGIC : BCRYPT_ECDSA_PUBLIC_GENERIC_MAGIC);
        if (sized && (h.dwMagic == CurveMagicFor(c, ecdh, priv) || h.dwMagic == generic)) curve = &c;
    }
    if (curve == nullptr || (!fixed.empty() && fixed != curve->curve)) return STATUS_INVALID_PARAMETER;
    auto x = r.Take(h.cbKey), y = r.Take(h.cbKey), d = priv ? r.Take(h.cbKey) : std::span<const uint8_t>();
    if (!r.Ok()) return STATUS_INVALID_PARAMETER;
    // OpenSSL takes the public key as an uncompressed point: the byte 04, then x and y at full
    // width. For P-256 that is 1 + 32 + 32 = 65 bytes.
    SecureBytes point{0x04};
    point.insert(point.end(), x.begin(), x.end());
    point.insert(point.end(), y.begin(), y.end());
    KeyBuilder b;
    // The results of the individual calls are not tested. By KeyBuilder's contract a refused part
    // spends the builder, so the single check on the built key below covers them all.
    b.Text(OSSL_PKEY_PARAM_GROUP_NAME, curve->curve);
    b.Octets(OSSL_PKEY_PARAM_PUB_KEY, point);
    if (priv) b.Number(OSSL_PKEY_PARAM_PRIV_KEY, d);
    key.pkey = b.Build("EC", priv ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY);
    // WriteEcc finds the field size and magic through this name, so it has to be one of the names
    // in the table.
    key.curve = curve->curve;
    key.hasPrivate = priv;
    return key.pkey ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

NTSTATUS WriteEcc(const KeyObject& key, LPCWSTR type, SecureBytes& out)
{
    const CurveMagic* curve = CurveByName(key.curve);
    if (curve == nullptr) return STATUS_INTERNAL_ERROR;
    const bool ecdh = key.Algorithm().engine == Engine::Ecdh, priv = IsPrivateType(type);
    const ULONG cbKey = (curve->bits + 7) / 8;
    ULONG magic = CurveMagicFor(*curve, ecdh, priv);
    // An algorithm without a fixed curve writes the generic magic, the counterpart of what ReadEcc
    // accepts for it.
    if (*key.Algorithm().engineName == 0)
        magic = ecdh ? (priv ? BCRYPT_ECDH_PRIVATE_GENERIC_MAGIC : BCRYPT_ECDH_PUBLIC_GENERIC_MAGIC)
                     : (priv ? BCRYPT_ECDSA_PRIVATE_GENERIC_MAGIC : BCRYPT_ECDSA_PUBLIC_GENERIC_MAGIC);
    SecureBytes x, y, d;
    // Coordinates are padded to the full field width. A value with leading zero bytes would
    // otherwise come out shorter, and the reader, which slices by cbKey, would split the parts in
    // the wrong places.
    if (!KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_EC_PUB_X, cbKey, x) ||
        !KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_EC_PUB_Y, cbKey, y) ||
        (priv && !KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_PRIV_KEY, cbKey, d)))
        return STATUS_INTERNAL_ERROR;
    Writer w(out);
    w.Header(BCRYPT_ECCKEY_BLOB{magic, cbKey});
    w.Put(x);
    w.Put(y);
    w.Put(d);
    return STATUS_SUCCESS;
}

// ---- DH

/// A DH key from big-endian numbers; the subgroup order may be empty.
NTSTATUS SetDhKey(KeyObject& key, bool priv, std::span<const uint8_t> p, std::span<const uint8_t> q,
                  std::span<const uint8_t> g, std::span<const uint8_t> y, std::span<const uint8_t> x)
{
    KeyBuilder b;
    b.Number(OSSL_PKEY_PARAM_FFC_P, p);
    // The order is passed on only when known, because the builder refuses a zero number and an
    // empty one would spoil the whole key.
    if (!q.empty()) b.Number(OSSL_PKEY_PARAM_FFC_Q, q);
    b.Number(OSSL_PKEY_PARAM_FFC_G, g);
    b.Number(OSSL_PKEY_PARAM_PUB_KEY, y);
    if (priv) b.Number(OSSL_PKEY_PARAM_PRIV_KEY, x);
    key.pkey = b.Build("DH", priv ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY);
    key.hasPrivate = priv;
    return key.pkey ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

NTSTATUS ReadDh(KeyObject& key, LPCWSTR type, std::span<const uint8_t> blob)
{
    const bool priv = IsPrivateType(type);
    BCRYPT_DH_KEY_BLOB h{};
    Reader r(blob);
    // The prime's size must be one the algorithm offers, which also keeps odd sizes away from
    // OpenSSL. The magic has to match the requested half.
    if (!r.Header(h) || h.dwMagic != (priv ? BCRYPT_DH_PRIVATE_MAGIC : BCRYPT_DH_PUBLIC_MAGIC) ||
        !IsOfferedKeyLength(key.Algorithm(), h.cbKey * 8))
        return STATUS_INVALID_PARAMETER;
    // All numbers in this layout share the width of the prime, the private value included. The
    // layout has no subgroup order, so SetDhKey gets an empty one.
    auto p = r.Take(h.cbKey), g = r.Take(h.cbKey), y = r.Take(h.cbKey),
         x = priv ? r.Take(h.cbKey) : std::span<const uint8_t>();
    if (!r.Ok()) return STATUS_INVALID_PARAMETER;
    return SetDhKey(key, priv, p, {}, g, y, x);
}

NTSTATUS WriteDh(const KeyObject& key, LPCWSTR type, SecureBytes& out)
{
    const bool priv = IsPrivateType(type);
    const ULONG cbKey = key.bits / 8;
    Writer w(out);
    w.Header(BCRYPT_DH_KEY_BLOB{priv ? BCRYPT_DH_PRIVATE_MAGIC : BCRYPT_DH_PUBLIC_MAGIC, cbKey});
    for (const char* name :
         {OSSL_PKEY_PARAM_FFC_P, OSSL_PKEY_PARAM_FFC_G, OSSL_PKEY_PARAM_PUB_KEY, OSSL_PKEY_PARAM_PRIV_KEY}) {
        // The private value is last in the list, so leaving the loop here yields the public blob.
        // The names are compared as text, not as pointers.
        if (!priv && name == std::string_view(OSSL_PKEY_PARAM_PRIV_KEY)) break;
        SecureBytes number;
        if (!KeyNumber(key.pkey.get(), name, cbKey, number)) return STATUS_INTERNAL_ERROR;
        w.Put(number);
    }
    return STATUS_SUCCESS;
}

// ---- DSA

/// A DSA key; the generation seed and counter are kept when the blob has them (a counter of all ones
/// means none).
PkeyPtr DsaKey(std::span<const uint8_t> p, std::span<const uint8_t> q, std::span<const uint8_t> g,
               std::span<const uint8_t> y, std::span<const uint8_t> x, std::span<const uint8_t> seed,
               const UCHAR count[4])
{
    KeyBuilder b;
    // The count is stored most significant byte first: 00 00 01 F4 is 500.
    const uint32_t counter =
        (uint32_t(count[0]) << 24) | (uint32_t(count[1]) << 16) | (uint32_t(count[2]) << 8) | count[3];
    // Seed and counter are kept as a pair or not at all. OpenSSL takes the counter as an int, so
    // values above INT32_MAX are dropped along with the all-ones marker, and the key is still
    // built without them.
    if (counter != 0xFFFFFFFF && counter <= INT32_MAX && !seed.empty()) {
        b.Octets(OSSL_PKEY_PARAM_FFC_SEED, seed);
        b.Integer(OSSL_PKEY_PARAM_FFC_PCOUNTER, static_cast<int>(counter));
    }
    b.Number(OSSL_PKEY_PARAM_FFC_P, p);
    b.Number(OSSL_PKEY_PARAM_FFC_Q, q);
    b.Number(OSSL_PKEY_PARAM_FFC_G, g);
    b.Number(OSSL_PKEY_PARAM_PUB_KEY, y);
    if (!x.empty()) b.Number(OSSL_PKEY_PARAM_PRIV_KEY, x);
    // An empty x is what marks a public key here, so callers pass an empty span for public blobs.
    return b.Build("DSA", x.empty() ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEYPAIR);
}

NTSTATUS ReadDsa(KeyObject& key, LPCWSTR type, std::span<const uint8_t> blob)
{
    const bool priv = IsPrivateType(type);
    ULONG magic = 0;
    // The two versions have different headers, so the magic is looked at before either one is
    // read; this needs at least its four bytes.
    if (blob.size() < 4) return STATUS_INVALID_PARAMETER;
    std::memcpy(&magic, blob.data(), 4);
    Reader r(blob);
    if (magic == (priv ? BCRYPT_DSA_PRIVATE_MAGIC : BCRYPT_DSA_PUBLIC_MAGIC)) {
        BCRYPT_DSA_KEY_BLOB h{};
        // The first version is for primes of up to 128 bytes (1024 bits). It keeps q and the seed
        // inside the header, and its private value has a fixed 20 bytes.
        if (!r.Header(h) || h.cbKey == 0 || h.cbKey > 128) return STATUS_INVALID_PARAMETER;
        auto p = r.Take(h.cbKey), g = r.Take(h.cbKey), y = r.Take(h.cbKey),
             x = priv ? r.Take(20) : std::span<const uint8_t>();
        if (!r.Ok()) return STATUS_INVALID_PARAMETER;
        key.pkey = DsaKey(p, h.q, g, y, x, h.Seed, h.Count);
    } else if (magic == (priv ? BCRYPT_DSA_PRIVATE_MAGIC_V2 : BCRYPT_DSA_PUBLIC_MAGIC_V2)) {
        BCRYPT_DSA_KEY_BLOB_V2 h{};
        if (!r.Header(h) || h.cbKey == 0 || h.cbGroupSize == 0) return STATUS_INVALID_PARAMETER;
        // In the second version the seed and q follow the header, ahead of p, g and y, and the
        // private value has the width of q. The separate statements keep the Takes in that order.
        auto seed = r.Take(h.cbSeedLength);
        auto q = r.Take(h.cbGroupSize), p = r.Take(h.cbKey), g = r.Take(h.cbKey), y = r.Take(h.cbKey);
        auto x = priv ? r.Take(h.cbGroupSize) : std::span<const uint8_t>();
        if (!r.Ok()) return STATUS_INVALID_PARAMETER;
        key.pkey = DsaKey(p, q, g, y, x, seed, h.Count);
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    key.hasPrivate = priv;
    return key.pkey ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

/// The generation seed and counter of the domain parameters, or the values the system writes for none.
void DsaSeed(const EVP_PKEY* pkey, std::size_t length, SecureBytes& seed, uint8_t count[4])
{
    // Starts with the values for "none", all ones, and replaces them further down only when
    // everything about the stored seed fits. Both outputs are thus filled in either case.
    seed.assign(length, 0xFF);
    std::memset(count, 0xFF, 4);
    uint8_t buffer[64];
    std::size_t size = 0;
    int counter = -1;
    // The seed field has a fixed length, so a stored seed of any other length is treated as
    // absent, as is one larger than the buffer. Seed and counter are used together or neither is.
    if (EVP_PKEY_get_octet_string_param(pkey, OSSL_PKEY_PARAM_FFC_SEED, buffer, sizeof buffer, &size) == 1 &&
        size == length && EVP_PKEY_get_int_param(pkey, OSSL_PKEY_PARAM_FFC_PCOUNTER, &counter) == 1 &&
        counter >= 0) {
        seed.assign(buffer, buffer + size);
        // Writes the counter most significant byte first with shifts of 24, 16, 8 and 0, the order
        // DsaKey reads it in.
        for (int i = 0; i < 4; ++i)
            count[i] = static_cast<uint8_t>(static_cast<uint32_t>(counter) >> (24 - 8 * i));
    }
}

NTSTATUS WriteDsa(const KeyObject& key, LPCWSTR type, SecureBytes& out)
{
    const bool priv = IsPrivateType(type);
    const ULONG cbKey = key.bits / 8;
    SecureBytes q, p, g, y, x;
    // The first fetch, at natural size, only measures q; the second one below pads it to the group
    // size. Orders shorter than 20 bytes are widened to 20, the fixed size in the first version.
    if (!KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_FFC_Q, 0, q)) return STATUS_INTERNAL_ERROR;
    const std::size_t groupSize = q.size() <= 20 ? 20 : q.size();
    if (!KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_FFC_Q, groupSize, q) ||
        !KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_FFC_P, cbKey, p) ||
        !KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_FFC_G, cbKey, g) ||
        !KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_PUB_KEY, cbKey, y) ||
        (priv && !KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_PRIV_KEY, groupSize, x)))
        return STATUS_INTERNAL_ERROR;
    Writer w(out);
    SecureBytes seed;
    // The older layout is used whenever the key fits it. A 2048-bit key with a 20-byte group still
    // needs the second version because of its prime.
    if (cbKey <= 128 && groupSize == 20) {
        BCRYPT_DSA_KEY_BLOB h{priv ? BCRYPT_DSA_PRIVATE_MAGIC : BCRYPT_DSA_PUBLIC_MAGIC, cbKey, {}, {}, {}};
        DsaSeed(key.pkey.get(), 20, seed, h.Count);
        std::memcpy(h.Seed, seed.data(), 20);
        std::memcpy(h.q, q.data(), 20);
        w.Header(h);
    } else {
        BCRYPT_DSA_KEY_BLOB_V2 h{priv ? BCRYPT_DSA_PRIVATE_MAGIC_V2 : BCRYPT_DSA_PUBLIC_MAGIC_V2,
                                 cbKey,
                                 groupSize >= 64  ? 2u
                                 : groupSize > 20 ? 1u
                                                  : 0u,
                                 1,
                                 static_cast<ULONG>(groupSize),
                                 static_cast<ULONG>(groupSize),
                                 {}};
        // The seed field is given the length of the group, matching the cbSeedLength in the
        // header, so the reader finds q right behind it.
        DsaSeed(key.pkey.get(), groupSize, seed, h.Count);
        w.Header(h);
        w.Put(seed);
        w.Put(q);
    }
    for (const SecureBytes* part : {&p, &g, &y, &x})
        w.Put(*part);
    return STATUS_SUCCESS;
}

// ---- DH and DSA in the CryptoAPI layouts: a blob header, the key's own header, then little-endian numbers

constexpr ULONG kCalgDhStoreAndForward = 0xAA01;
constexpr ULONG kCalgDhEphemeral = 0xAA02;
constexpr ULONG kCalgDssSign = 0x2200;
constexpr uint8_t kCapiVersion3 = 3;
// These are ASCII tags read as little-endian numbers: 0x31535344 is stored as 44 53 53 31, which
// reads "DSS1". The last character tells the public from the private form and, for DH, one layout
// version from another.
constexpr ULONG kDhPrivateMagicV2 = 0x32484400; // "\0DH2"
constexpr ULONG kDhPublicMagicV3 = 0x33484400;  // "\0DH3"
constexpr ULONG kDhPrivateMagicV3 = 0x34484400; // "\0DH4"
constexpr ULONG kDssPublicMagic = 0x31535344;   // "DSS1"
constexpr ULONG kDssPrivateMagic = 0x32535344;  // "DSS2"
// The fixed width in bytes of q, of the private value and of the seed in the DSS layout.
constexpr std::size_t kDssGroupSize = 20;
constexpr ULONG kNoCounter = 0xFFFFFFFF;

struct CapiBlobHeader
{
    uint8_t bType;
    uint8_t bVersion;
    uint16_t reserved;
    ULONG aiKeyAlg;
};
struct CapiKeyHeader
{
    ULONG magic;
    ULONG bitLength;
};
// Counter and seed together. It sits inside the version 3 DH headers but comes after all the
// numbers in the DSS layout.
struct CapiSeed
{
    ULONG counter;
    uint8_t seed[20];
};
struct CapiDhPublicHeaderV3
{
    ULONG magic, bitLengthP, bitLengthQ, bitLengthJ;
    CapiSeed seed;
};
// Differs from the public header by bitLengthX, placed before the seed. The four fields in front
// of it are the same in both, which ReadCapiDh relies on when it copies one into the other.
struct CapiDhPrivateHeaderV3
{
    ULONG magic, bitLengthP, bitLengthQ, bitLengthJ, bitLengthX;
    CapiSeed seed;
};
// The structs are copied to and from blobs as they are, so padding would break the layout: 4 * 4 +
// 24 = 40 bytes, and 5 * 4 + 24 = 44 bytes.
static_assert(sizeof(CapiDhPublicHeaderV3) == 40 && sizeof(CapiDhPrivateHeaderV3) == 44);

// Checks just the type byte. Version and algorithm are left to the callers, since DH accepts two
// versions and two algorithm identifiers and DSA one of each.
bool CapiHeaderFits(const CapiBlobHeader& h, bool priv)
{
    return h.bType == (priv ? kCapiPrivateBlob : kCapiPublicBlob);
}

/// g^x mod p, big-endian at the width of p; empty when the numbers are unusable.
SecureBytes PublicValue(std::span<const uint8_t> p, std::span<const uint8_t> g, std::span<const uint8_t> x)
{
    SecureBytes y;
    BN_CTX* ctx = BN_CTX_new();
    // The private exponent goes into a number from OpenSSL's secure heap, where one is set up, and
    // is cleared when freed. The other numbers are public and are freed plainly.
    BIGNUM *bp = BN_bin2bn(p.data(), static_cast<int>(p.size()), nullptr),
           *bg = BN_bin2bn(g.data(), static_cast<int>(g.size()), nullptr), *bx = BN_secure_new(),
           *by = BN_new();
    // Any failed allocation, or a modulus that is zero or even, skips the calculation and leaves y
    // empty. Each call runs only if those before it succeeded, so no null number is used.
    if (ctx && bp && bg && bx && by && !BN_is_zero(bp) && BN_is_odd(bp) &&
        BN_bin2bn(x.data(), static_cast<int>(x.size()), bx) && BN_mod_exp(by, bg, bx, bp, ctx) == 1) {
        y.resize(p.size());
        // The result is smaller than p, so it fits the width of p; padding keeps leading zero
        // bytes. With p = 23, g = 5 and x = 6 the value is 8.
        if (BN_bn2binpad(by, y.data(), static_cast<int>(y.size())) < 0) y.clear();
    }
    // Reached on every path; the OpenSSL free functions accept null, so numbers that were never
    // allocated need no test.
    BN_free(bp);
    BN_free(bg);
    BN_clear_free(bx);
    BN_free(by);
    BN_CTX_free(ctx);
    return y;
}

/// Big-endian numbers of a key, each at its width; false when one is missing or too wide.
bool Numbers(const EVP_PKEY* pkey, std::initializer_list<std::pair<const char*, std::size_t>> parts,
             std::initializer_list<SecureBytes*> out)
{
    // The two lists are walked in step: the first name fills the first buffer, and so on. They
    // must have the same length, and buffers filled before a failure keep their contents.
    auto target = out.begin();
    for (const auto& [name, width] : parts)
        if (!KeyNumber(pkey, name, width, **target++)) return false;
    return true;
}

NTSTATUS ReadCapiDh(KeyObject& key, LPCWSTR type, std::span<const uint8_t> blob)
{
    const bool priv = IsPrivateType(type);
    CapiBlobHeader h{};
    Reader r(blob);
    if (!r.Header(h) || !CapiHeaderFits(h, priv) ||
        (h.aiKeyAlg != kCalgDhEphemeral && h.aiKeyAlg != kCalgDhStoreAndForward))
        return STATUS_INVALID_PARAMETER;
    std::span<const uint8_t> p, q, g, y, x;
    SecureBytes computed;
    if (h.bVersion == kCapiVersion && priv) {
        // The older private layout has no public value: it follows from the others.
        CapiKeyHeader k{};
        if (!r.Next(k) || k.magic != kDhPrivateMagicV2 || k.bitLength % 8 != 0)
            return STATUS_INVALID_PARAMETER;
        // The private value has the full width of the prime in this version. y stays empty, which
        // makes the code below compute it.
        p = r.Take(k.bitLength / 8), g = r.Take(k.bitLength / 8), x = r.Take(k.bitLength / 8);
    } else if (h.bVersion == kCapiVersion3) {
        CapiDhPrivateHeaderV3 k{};
        CapiDhPublicHeaderV3 pub{};
        if (priv ? !r.Next(k) : !r.Next(pub)) return STATUS_INVALID_PARAMETER;
        // Brings the public header into the private struct so that one set of checks serves both.
        // The copy stops before the seed, 16 bytes in, because bitLengthX shifts the seed in the
        // private form.
        if (!priv) std::memcpy(&k, &pub, offsetof(CapiDhPublicHeaderV3, seed)), k.bitLengthX = 0;
        if (k.magic != (priv ? kDhPrivateMagicV3 : kDhPublicMagicV3) || k.bitLengthP % 8 != 0 ||
            k.bitLengthQ % 8 != 0 || k.bitLengthJ % 8 != 0 || k.bitLengthX % 8 != 0)
            return STATUS_INVALID_PARAMETER;
        // Unlike the older layout, this one places q between p and g. q is empty when its bit
        // length is 0, and SetDhKey then leaves it out.
        p = r.Take(k.bitLengthP / 8), q = r.Take(k.bitLengthQ / 8), g = r.Take(k.bitLengthP / 8);
        // Skips the cofactor, which is not used; without this step y would be read from its bytes.
        r.Take(k.bitLengthJ / 8);
        y = r.Take(k.bitLengthP / 8);
        if (priv) x = r.Take(k.bitLengthX / 8);
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    // The Takes above are judged here in one go, before a number is used. A part beyond the end of
    // the blob makes Ok() false even when the prime itself was complete.
    if (!r.Ok() || !IsOfferedKeyLength(key.Algorithm(), static_cast<ULONG>(p.size() * 8)))
        return STATUS_INVALID_PARAMETER;
    const SecureBytes bp = Reversed(p), bq = Reversed(q), bg = Reversed(g), bx = Reversed(x);
    const SecureBytes by = y.empty() ? PublicValue(bp, bg, bx) : Reversed(y);
    return SetDhKey(key, priv, bp, bq, bg, by, bx);
}

/// Both halves in the newer layout, which carries the group; the subgroup order when the key knows it.
NTSTATUS WriteCapiDh(const KeyObject& key, LPCWSTR type, SecureBytes& out)
{
    const bool priv = IsPrivateType(type);
    const std::size_t width = key.bits / 8;
    SecureBytes p, q, g, y, x;
    // Not every DH key knows its subgroup order; a failed lookup is no error and results in a bit
    // length of 0 and no bytes.
    if (!KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_FFC_Q, 0, q)) q.clear();
    // With a known order the private value is written at the order's width, otherwise at the
    // prime's. A 2048-bit key uses 32 bytes with a 256-bit order and 256 bytes without one.
    const std::size_t xWidth = q.empty() ? width : q.size();
    if (!Numbers(key.pkey.get(),
                 {{OSSL_PKEY_PARAM_FFC_P, width},
                  {OSSL_PKEY_PARAM_FFC_G, width},
                  {OSSL_PKEY_PARAM_PUB_KEY, width}},
                 {&p, &g, &y}) ||
        (priv && !KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_PRIV_KEY, xWidth, x)))
        return STATUS_INTERNAL_ERROR;
    Writer w(out);
    w.Header(CapiBlobHeader{priv ? kCapiPrivateBlob : kCapiPublicBlob, kCapiVersion3, 0, kCalgDhEphemeral});
    // No seed is exported for DH: the field is filled with all ones and the "no counter" value.
    CapiSeed none{kNoCounter, {}};
    std::memset(none.seed, 0xFF, sizeof none.seed);
    const auto bitsP = static_cast<ULONG>(width * 8), bitsQ = static_cast<ULONG>(q.size() * 8);
    if (priv)
        w.Header(
            CapiDhPrivateHeaderV3{kDhPrivateMagicV3, bitsP, bitsQ, 0, static_cast<ULONG>(xWidth * 8), none});
    else
        w.Header(CapiDhPublicHeaderV3{kDhPublicMagicV3, bitsP, bitsQ, 0, none});
    for (const SecureBytes* part : {&p, &q, &g, &y, &x})
        w.Put(Reversed(*part));
    return STATUS_SUCCESS;
}

/// The older DSS layout: a 160-bit subgroup and primes of up to 1024 bits. The private blob has no
/// public value, which follows from the others.
NTSTATUS ReadCapiDsa(KeyObject& key, LPCWSTR type, std::span<const uint8_t> blob)
{
    const bool priv = IsPrivateType(type);
    CapiBlobHeader h{};
    CapiKeyHeader k{};
    Reader r(blob);
    // The private and public magics differ, and the second header is read only after the first has
    // passed. The prime is limited to 128 bytes, like the first version in ReadDsa.
    if (!r.Header(h) || !CapiHeaderFits(h, priv) || h.bVersion != kCapiVersion ||
        h.aiKeyAlg != kCalgDssSign || !r.Next(k) || k.magic != (priv ? kDssPrivateMagic : kDssPublicMagic) ||
        k.bitLength % 8 != 0 || k.bitLength / 8 > 128)
        return STATUS_INVALID_PARAMETER;
    const std::size_t width = k.bitLength / 8;
    auto p = r.Take(width), q = r.Take(kDssGroupSize), g = r.Take(width);
    // A blob holds either y or x in this place, never both. The two Takes are separate statements,
    // and the one that does not apply leaves the position alone.
    auto y = priv ? std::span<const uint8_t>() : r.Take(width);
    auto x = priv ? r.Take(kDssGroupSize) : std::span<const uint8_t>();
    CapiSeed seed{};
    // The seed struct follows the numbers. Next fails if any Take before it did, so this is also
    // the length check for p, q, g and the value behind them.
    if (!r.Next(seed) || !IsOfferedKeyLength(key.Algorithm(), k.bitLength)) return STATUS_INVALID_PARAMETER;
    const SecureBytes bp = Reversed(p), bg = Reversed(g), bx = Reversed(x);
    const SecureBytes by = priv ? PublicValue(bp, bg, bx) : Reversed(y);
    // DsaKey wants the counter most significant byte first, so the number is split by shifts: 500
    // becomes 00 00 01 F4, and the all-ones marker stays all ones.
    const UCHAR count[4] = {static_cast<UCHAR>(seed.counter >> 24), static_cast<UCHAR>(seed.counter >> 16),
                            static_cast<UCHAR>(seed.counter >> 8), static_cast<UCHAR>(seed.counter)};
    key.pkey = DsaKey(bp, Reversed(q), bg, by, bx, Reversed(seed.seed), count);
    key.hasPrivate = priv;
    return key.pkey ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

NTSTATUS WriteCapiDsa(const KeyObject& key, LPCWSTR type, SecureBytes& out)
{
    const bool priv = IsPrivateType(type);
    const std::size_t width = key.bits / 8;
    SecureBytes q, p, g, y, x;
    // Asks for q at its own size to see whether it fits; it is then fetched again at the fixed 20
    // bytes for writing.
    if (!KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_FFC_Q, 0, q) || q.size() > kDssGroupSize || width > 128)
        return STATUS_NOT_SUPPORTED; // the layout has room for the older groups only
    if (!Numbers(key.pkey.get(),
                 {{OSSL_PKEY_PARAM_FFC_P, width},
                  {OSSL_PKEY_PARAM_FFC_Q, kDssGroupSize},
                  {OSSL_PKEY_PARAM_FFC_G, width},
                  {priv ? OSSL_PKEY_PARAM_PRIV_KEY : OSSL_PKEY_PARAM_PUB_KEY, priv ? kDssGroupSize : width}},
                 {&p, &q, &g, priv ? &x : &y}))
        return STATUS_INTERNAL_ERROR;
    SecureBytes seed;
    uint8_t count[4];
    DsaSeed(key.pkey.get(), kDssGroupSize, seed, count);
    // Joins the four bytes from DsaSeed back into a number, the reverse of the split in
    // ReadCapiDsa. The seed is reversed as well, as that function expects.
    CapiSeed tail{(ULONG(count[0]) << 24) | (ULONG(count[1]) << 16) | (ULONG(count[2]) << 8) | count[3], {}};
    const SecureBytes seedBytes = Reversed(seed);
    std::memcpy(tail.seed, seedBytes.data(), sizeof tail.seed);
    Writer w(out);
    w.Header(CapiBlobHeader{priv ? kCapiPrivateBlob : kCapiPublicBlob, kCapiVersion, 0, kCalgDssSign});
    w.Header(CapiKeyHeader{priv ? kDssPrivateMagic : kDssPublicMagic, static_cast<ULONG>(width * 8)});
    for (const SecureBytes* part : {&p, &q, &g, priv ? &x : &y})
        w.Put(Reversed(*part));
    w.Header(tail);
    return STATUS_SUCCESS;
}

// ---- dispatch by algorithm and blob type

using ReadFn = NTSTATUS (*)(KeyObject&, LPCWSTR, std::span<const uint8_t>);
using WriteFn = NTSTATUS (*)(const KeyObject&, LPCWSTR, SecureBytes&);

// One row of the dispatch: an engine, the type names of its public and private blobs, and the
// functions for both directions. The functions receive the type name again and derive from it
// which half is meant.
struct BlobFamily
{
    Engine engine;
    LPCWSTR publicType;
    LPCWSTR privateType;
    ReadFn read;
    WriteFn write;
};

// The order of the rows matters: the generic and opaque types resolve to the first row of an
// engine. For RSA that is the plain private layout, and for DH and DSA the native layouts, so the
// CryptoAPI rows have to stay behind them.
constexpr BlobFamily kFamilies[] = {
    {Engine::Rsa, BCRYPT_RSAPUBLIC_BLOB, BCRYPT_RSAPRIVATE_BLOB, ReadRsa, WriteRsa},
    {Engine::Rsa, BCRYPT_RSAPUBLIC_BLOB, BCRYPT_RSAFULLPRIVATE_BLOB, ReadRsa, WriteRsa},
    {Engine::Rsa, LEGACY_RSAPUBLIC_BLOB, LEGACY_RSAPRIVATE_BLOB, ReadCapiRsa, WriteCapiRsa},
    {Engine::Ecdh, BCRYPT_ECCPUBLIC_BLOB, BCRYPT_ECCPRIVATE_BLOB, ReadEcc, WriteEcc},
    {Engine::Ecdsa, BCRYPT_ECCPUBLIC_BLOB, BCRYPT_ECCPRIVATE_BLOB, ReadEcc, WriteEcc},
    {Engine::Dh, BCRYPT_DH_PUBLIC_BLOB, BCRYPT_DH_PRIVATE_BLOB, ReadDh, WriteDh},
    {Engine::Dsa, BCRYPT_DSA_PUBLIC_BLOB, BCRYPT_DSA_PRIVATE_BLOB, ReadDsa, WriteDsa},
    {Engine::Dh, LEGACY_DH_PUBLIC_BLOB, LEGACY_DH_PRIVATE_BLOB, ReadCapiDh, WriteCapiDh},
    {Engine::Dsa, LEGACY_DSA_PUBLIC_BLOB, LEGACY_DSA_PRIVATE_BLOB, ReadCapiDsa, WriteCapiDsa},
};

/// The family for `type` on the key's algorithm; the generic types and the opaque blob name the
/// algorithm's first family.
const BlobFamily* FamilyFor(const KeyObject& key, LPCWSTR type)
{
    const bool generic = SameText(type, BCRYPT_PUBLIC_KEY_BLOB) || SameText(type, BCRYPT_PRIVATE_KEY_BLOB) ||
                         SameText(type, BCRYPT_OPAQUE_KEY_BLOB);
    for (const BlobFamily& f : kFamilies) {
        // The engine is compared first, so a blob type of another algorithm finds no row even if
        // its name is known.
        if (f.engine != key.Algorithm().engine) continue;
        if (generic || SameText(type, f.publicType) || SameText(type, f.privateType)) return &f;
    }
    return nullptr;
}

} // namespace

NTSTATUS ImportKeyPairBlob(KeyObject& key, LPCWSTR blobType, std::span<const uint8_t> blob)
{
    const BlobFamily* family = FamilyFor(key, blobType);
    // FamilyFor does find a row for the opaque type, since exports need it, so imports of it must
    // be turned away here.
    if (family == nullptr || SameText(blobType, BCRYPT_OPAQUE_KEY_BLOB)) return STATUS_NOT_SUPPORTED;
    NTSTATUS status = family->read(key, blobType, blob);
    // The length is taken from the finished key, not from the blob's header, and is set only on
    // success. The DH and DSA exports derive the widths of their numbers from it.
    if (status == STATUS_SUCCESS) key.bits = static_cast<ULONG>(EVP_PKEY_get_bits(key.pkey.get()));
    return status;
}

NTSTATUS ExportKeyPair(const KeyObject& key, LPCWSTR blobType, SecureBytes& blob)
{
    // A key pair can exist before its material has been generated or imported; there is nothing to
    // write until then.
    if (!key.pkey) return STATUS_INVALID_HANDLE;
    const BlobFamily* family = FamilyFor(key, blobType);
    if (family == nullptr) return STATUS_NOT_SUPPORTED;
    // The opaque blob carries the whole key when there is one, in the algorithm's own layout.
    if (SameText(blobType, BCRYPT_OPAQUE_KEY_BLOB))
        blobType = key.hasPrivate ? family->privateType : family->publicType;
    // Runs after the opaque type has been resolved, so it sees the concrete layout. A public-only
    // key is refused here, before a write function asks OpenSSL for private numbers.
    if (IsPrivateType(blobType) && !key.hasPrivate) return STATUS_INVALID_PARAMETER;
    return family->write(key, blobType, blob);
}

} // namespace kz::cng
