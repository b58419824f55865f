/*
 * Keeps keys on disk, one file each. Store writes a clear header, seals the serialized material
 * with that header as associated data, and appends the sealed block's length and the block. Load
 * reads the fields back in the same order and hands the header bytes to Open, so writer and
 * readers must change together. List stops after the header and needs no master key. Store and
 * Load get the sealing key from MasterKey, which makes it when its file is missing; apart from the
 * machine flag, all state lives in the folders.
 */
#include "KeyVault.h"

#include "LibraryContext.h"

#include <kz/rtl/Streams.h>
#include <kz/rtl/System.h>

#include <openssl/evp.h>

#include <cstring>

namespace kz::cng::ksp {
namespace {

// Every key file starts with these eight bytes. Load refuses a file with other ones as
// NTE_BAD_DATA, while Peek passes over it silently.
constexpr uint8_t kFileMagic[8] = {'K', 'Z', 'K', 'E', 'Y', 1, 0, 0};
constexpr std::size_t kMasterKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr char16_t kKeySuffix[] = u".key";

void Require(bool condition, SECURITY_STATUS status)
{
    if (!condition) throw Failure{status};
}

// Least significant byte first, whatever the machine's own order: 0x01020304 is written as 04 03
// 02 01. Reader::Ulong is the inverse.
void AppendUlong(Bytes& out, ULONG value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The length counts UTF-16 units, not bytes: "AB" becomes 02 00 00 00 41 00 42 00, eight bytes in
// all.
void AppendText(Bytes& out, std::u16string_view text)
{
    AppendUlong(out, static_cast<ULONG>(text.size()));
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
}

// A cursor over bytes it does not own; the buffer must outlive the reader and the spans it
// returns. All reading goes through Take, so the bounds check sits in one place.
class Reader
{
public:
    explicit Reader(std::span<const uint8_t> data) : data_(data) {}
    ULONG Ulong()
    {
        std::span<const uint8_t> b = Take(4);
        // The casts come before the shifts because a byte promotes to signed int, where a top byte
        // of 0x80 or more shifted by 24 would reach the sign bit.
        return static_cast<ULONG>(b[0]) | static_cast<ULONG>(b[1]) << 8 | static_cast<ULONG>(b[2]) << 16 |
               static_cast<ULONG>(b[3]) << 24;
    }
    std::u16string Text()
    {
        const ULONG size = Ulong();
        // Checked before the string is allocated, so a damaged length cannot ask for gigabytes.
        Require(size <= 4096, NTE_BAD_DATA);
        std::span<const uint8_t> b = Take(2 * std::size_t{size});
        std::u16string text(size, u'\0');
        for (std::size_t i = 0; i < size; ++i)
            text[i] = static_cast<char16_t>(b[2 * i] | b[2 * i + 1] << 8);
        return text;
    }
    std::span<const uint8_t> Take(std::size_t size)
    {
        // at_ never passes the end, so this subtraction cannot wrap, whereas at_ + size could for
        // a huge size.
        Require(size <= data_.size() - at_, NTE_BAD_DATA);
        std::span<const uint8_t> part = data_.subspan(at_, size);
        at_ += size;
        return part;
    }
    std::size_t Position() const { return at_; }

private:
    std::span<const uint8_t> data_;
    std::size_t at_ = 0;
};

/// Letters fold to lower case so that names differing in case share one file.
std::u16string FoldedName(std::u16string_view name)
{
    std::u16string folded(name);
    for (char16_t& c : folded) {
        // Just A to Z change, with no locale involved, so a key's file name does not depend on the
        // user's settings.
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return folded;
}

// These bytes serve twice, as the front of the file and as the associated data of the seal. The
// algorithm pointer is dereferenced, so Store checks it first. The name keeps its case here;
// folding applies to the file name alone.
Bytes Header(const StoredKey& key)
{
    Bytes out(std::begin(kFileMagic), std::end(kFileMagic));
    AppendUlong(out, key.exportPolicy);
    AppendUlong(out, key.keyUsage);
    AppendUlong(out, key.legacySpec);
    AppendText(out, key.name);
    AppendText(out, key.algorithm->name);
    return out;
}

struct CipherCtxFree
{
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct CipherFree
{
    void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};

std::unique_ptr<EVP_CIPHER, CipherFree> Gcm()
{
    std::unique_ptr<EVP_CIPHER, CipherFree> cipher(
        EVP_CIPHER_fetch(LibraryContext::Instance().OpenSsl(), "AES-256-GCM", nullptr));
    Require(cipher != nullptr, NTE_INTERNAL_ERROR);
    return cipher;
}

} // namespace

// The result is 12 bytes of nonce, the cipher text and 16 bytes of tag; GCM does not pad, so 100
// plain bytes give 128.
Bytes Seal(const Bytes& key, std::span<const uint8_t> plain, std::span<const uint8_t> associated)
{
    Require(key.size() == kMasterKeySize, NTE_INTERNAL_ERROR);
    auto cipher = Gcm();
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    // A new nonce for every call: GCM loses both secrecy and authenticity when one repeats under
    // the same key. The resize below keeps these bytes at the front.
    Bytes out = RandomBytes(kNonceSize);
    out.resize(kNonceSize + plain.size() + kTagSize);
    int n = 0;
    // A null output buffer marks the input as associated data, which has to go in before any plain
    // text.
    bool ok = ctx && EVP_EncryptInit_ex2(ctx.get(), cipher.get(), key.data(), out.data(), nullptr) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &n, associated.data(),
                                static_cast<int>(associated.size())) == 1;
    ok = ok && EVP_EncryptUpdate(ctx.get(), out.data() + kNonceSize, &n, plain.data(),
                                 static_cast<int>(plain.size())) == 1;
    // The tag can be fetched only after the final step, which adds no cipher text in this mode.
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonceSize + n, &n) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                             out.data() + kNonceSize + plain.size()) == 1;
    Require(ok, NTE_INTERNAL_ERROR);
    return out;
}

std::optional<Bytes> Open(const Bytes& key, std::span<const uint8_t> sealed,
                          std::span<const uint8_t> associated)
{
    // The length check also keeps the subtraction below from wrapping. A block of exactly 28 bytes
    // is valid and opens to empty plain text.
    if (key.size() != kMasterKeySize || sealed.size() < kNonceSize + kTagSize) return std::nullopt;
    auto cipher = Gcm();
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    const std::size_t size = sealed.size() - kNonceSize - kTagSize;
    Bytes plain(size);
    Bytes tag(sealed.end() - kTagSize, sealed.end());
    int n = 0;
    bool ok = ctx && EVP_DecryptInit_ex2(ctx.get(), cipher.get(), key.data(), sealed.data(), nullptr) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &n, associated.data(),
                                static_cast<int>(associated.size())) == 1;
    ok = ok && EVP_DecryptUpdate(ctx.get(), plain.data(), &n, sealed.data() + kNonceSize,
                                 static_cast<int>(size)) == 1;
    // The final step compares the tag, so the tag must be set before it. Until it succeeds the
    // decrypted bytes are unverified, which is why a failure wipes them instead of returning them.
    ok = ok &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) == 1 &&
         EVP_DecryptFinal_ex(ctx.get(), plain.data() + n, &n) == 1;
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

KeyVault::KeyVault(bool machine) : machine_(machine) {}

std::u16string KeyVault::Folder() const
{
    const String folder =
        IncludeTrailingPathDelimiter(machine_ ? MachineDataFolder() : UserDataFolder()) + u"crypto";
    ForceDirectories(folder, true);
    return folder;
}

// A folder below the one of master.key, so that List does not meet that file, which has the same
// ending, and a key called "master" cannot collide with it.
std::u16string KeyVault::KeyFolder() const
{
    const String folder = IncludeTrailingPathDelimiter(Folder()) + u"keys";
    ForceDirectories(folder, true);
    return folder;
}

// "MyKey" and "MYKEY" both fold to "mykey" and so reach the same file.
std::u16string KeyVault::FileOf(std::u16string_view name) const
{
    return IncludeTrailingPathDelimiter(KeyFolder()) + EscapeFileName(FoldedName(name)) + kKeySuffix;
}

Bytes KeyVault::MasterKey() const
{
    const String file = IncludeTrailingPathDelimiter(Folder()) + u"master.key";
    if (!FileExists(file)) {
        TFolderLock lock(Folder());
        // Asked again under the lock: another process may have made the key while this one waited,
        // and replacing it would leave everything sealed under the first one unreadable.
        if (!FileExists(file)) {
            Bytes fresh = RandomBytes(kMasterKeySize);
            WriteFileAtomic(file, fresh.data(), fresh.size()); // made owner-only
            return fresh;
        }
    }
    TBytes stored = ReadFileBytes(file);
    // A master key of the wrong size is an error and is not replaced, since a new one could not
    // open the existing keys.
    Require(stored.size() == kMasterKeySize, NTE_BAD_DATA);
    return Bytes(stored.begin(), stored.end());
}

void KeyVault::Store(const StoredKey& key, bool overwrite) const
{
    Require(key.algorithm != nullptr && key.material.has_value() && !key.name.empty(), NTE_INVALID_PARAMETER);
    const Bytes master = MasterKey();
    Bytes file = Header(key);
    Bytes plain = key.material->Serialize();
    // At this point `file` holds exactly the header, which is what Load authenticates. The length
    // and the sealed block must be appended after sealing.
    const Bytes sealed = Seal(master, plain, file);
    OPENSSL_cleanse(plain.data(), plain.size());
    AppendUlong(file, static_cast<ULONG>(sealed.size()));
    file.insert(file.end(), sealed.begin(), sealed.end());
    const String path = FileOf(key.name);
    // The existence check and the write share one lock, so two writers cannot both find the name
    // free.
    TFolderLock lock(KeyFolder());
    Require(overwrite || !FileExists(path), NTE_EXISTS);
    WriteFileAtomic(path, file.data(), file.size());
}

std::optional<StoredKey> KeyVault::Load(std::u16string_view name) const
{
    const String path = FileOf(name);
    if (!FileExists(path)) return std::nullopt;
    const TBytes bytes = ReadFileBytes(path);
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    Reader r(data);
    Require(std::memcmp(r.Take(sizeof kFileMagic).data(), kFileMagic, sizeof kFileMagic) == 0, NTE_BAD_DATA);
    StoredKey key;
    key.exportPolicy = r.Ulong();
    key.keyUsage = r.Ulong();
    key.legacySpec = r.Ulong();
    key.name = r.Text();
    key.algorithm = FindKeyAlgorithm(r.Text());
    Require(key.algorithm != nullptr, NTE_BAD_DATA);
    // The header is taken as it stands in the file, not rebuilt from the parsed fields, so a
    // change to any of its bytes makes Open fail.
    const std::span<const uint8_t> header = data.first(r.Position());
    const ULONG sealedSize = r.Ulong();
    std::optional<Bytes> plain = Open(MasterKey(), r.Take(sealedSize), header);
    Require(plain.has_value(), NTE_BAD_DATA);
    key.material = KeyMaterial::Deserialize(*key.algorithm, *plain);
    OPENSSL_cleanse(plain->data(), plain->size());
    return key;
}

namespace {

/// The name and algorithm in the clear header of a key file; nothing when it is no key file.
std::optional<KeyListing> Peek(const String& path)
{
    const TBytes bytes = ReadFileBytes(path);
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    Reader r(data);
    if (std::memcmp(r.Take(sizeof kFileMagic).data(), kFileMagic, sizeof kFileMagic) != 0)
        return std::nullopt;
    r.Ulong(); // export policy
    r.Ulong(); // key usage
    r.Ulong(); // legacy key specification
    KeyListing key;
    // The listed name comes from the header, not from the file name, and so has the case it was
    // stored with.
    key.name = r.Text();
    const KeyAlgorithm* algorithm = FindKeyAlgorithm(r.Text());
    if (algorithm == nullptr || key.name.empty()) return std::nullopt;
    key.algorithm = std::u16string(algorithm->name);
    return key;
}

} // namespace

std::vector<KeyListing> KeyVault::List() const
{
    std::vector<KeyListing> keys;
    const std::u16string suffix = kKeySuffix;
    for (const String& file : ListFiles(KeyFolder())) {
        const String leaf = ExtractFileName(file);
        // A leaf must be longer than the suffix, which keeps the subtraction from wrapping and
        // drops a file called just ".key". For "mykey.key" the comparison starts at 9 - 4 = 5.
        if (leaf.size() <= suffix.size() ||
            leaf.compare(leaf.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // Only the clear header is read: listing opens no sealed key.
        try {
            if (std::optional<KeyListing> key = Peek(IncludeTrailingPathDelimiter(KeyFolder()) + leaf))
                keys.push_back(std::move(*key));
        } catch (const Failure&) {
            // A file that cannot be read is no key of this provider.
        } catch (const std::exception&) {
        }
    }
    return keys;
}

} // namespace kz::cng::ksp
