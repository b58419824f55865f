// Key containers kept on disk: one file per container in the user's or the machine's data folder, its key
// pairs encrypted and authenticated under a random master key that only the folder's owner can read.
// Writes go through a temporary file and a rename, under the folder's lock, so that a crash or a second
// writer never leaves a torn or mixed file behind.

#include "CspObjects.h"
#include "LibraryContext.h"

#include <kz/rtl/Streams.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

namespace kz::capi {
namespace {

constexpr char kMagic[4] = {'K', 'Z', 'K', '1'};
constexpr std::size_t kMasterKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
// 4 + 12 + 16 = 32 bytes: magic, nonce, tag. The ciphertext follows and is as long as the
// plaintext.
constexpr std::size_t kHeaderBytes = sizeof kMagic + kNonceBytes + kTagBytes;
constexpr const char16_t* kMasterKeyFile = u".master-key"; // escaped names never start with '.'
constexpr const char16_t* kContainerExtension = u".key";

String Folder(bool machine)
{
    String folder = (machine ? MachineDataFolder() : UserDataFolder()) + u"crypto/containers/";
    ForceDirectories(folder, true);
    return folder;
}

String FileOf(const String& folder, const std::u16string& name)
{
    return folder + EscapeFileName(name) + kContainerExtension;
}

/// The folder's master key, made on first use; the caller holds the folder lock when `create` is set.
Secret MasterKey(const String& folder, bool create)
{
    const String file = folder + kMasterKeyFile;
    if (!FileExists(file)) {
        // A reader must not make a key: a new random one could not open the containers already in
        // the folder.
        if (!create) Fail(NTE_BAD_KEYSET);
        BYTE fresh[kMasterKeyBytes];
        if (RAND_priv_bytes_ex(cng::LibraryContext::Instance().OpenSsl(), fresh, sizeof fresh, 0) != 1)
            Fail(NTE_FAIL);
        WriteFileAtomic(file, fresh, sizeof fresh); // the temporary file is made readable by its owner only
        OPENSSL_cleanse(fresh, sizeof fresh);
    }
    // A key just written is read back too, so new and old keys pass through the same length check.
    TBytes bytes = ReadFileBytes(file);
    Secret key(bytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    if (key.Size() != kMasterKeyBytes) Fail(NTE_KEYSET_ENTRY_BAD);
    return key;
}

Bytes Associated(const std::u16string& name)
{
    // The result is authenticated but not stored: the magic followed by the name in UTF-8.
    // Changing either the magic or the way names are converted makes existing files fail to open.
    std::string utf8 = ToUtf8(name);
    Bytes data(kMagic, kMagic + sizeof kMagic);
    data.insert(data.end(), utf8.begin(), utf8.end());
    return data;
}

/// AES-256-GCM under the master key; the container's name is bound in, so that a file renamed to another
/// container's name does not open.
bool Seal(const Secret& master, const std::u16string& name, std::span<const BYTE> in, BYTE* nonce, BYTE* tag,
          BYTE* out, bool encrypt)
{
    const EVP_CIPHER* cipher =
        EVP_CIPHER_fetch(cng::LibraryContext::Instance().OpenSsl(), "AES-256-GCM", nullptr);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const Bytes aad = Associated(name);
    int n = 0;
    const int enc = encrypt ? 1 : 0;
    // The order is fixed by GCM: key and nonce, then the associated data (a null output pointer
    // marks it as such), then the text. Empty text skips its update.
    bool ok = cipher != nullptr && context != nullptr &&
              EVP_CipherInit_ex(context, cipher, nullptr, master.View().data(), nonce, enc) == 1 &&
              EVP_CipherUpdate(context, nullptr, &n, aad.data(), static_cast<int>(aad.size())) == 1 &&
              (in.empty() || EVP_CipherUpdate(context, out, &n, in.data(), static_cast<int>(in.size())) == 1);
    // Decryption needs the expected tag before the final call, which compares it; encryption has a
    // tag to fetch only after that call. Until this returns true, decrypted bytes in out are
    // unverified and must not be used.
    if (ok && !encrypt) ok = EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) == 1;
    ok = ok && EVP_CipherFinal_ex(context, out + in.size(), &n) == 1;
    if (ok && encrypt) ok = EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) == 1;
    // Both free functions accept null, so this one exit also serves a failed fetch or allocation.
    EVP_CIPHER_CTX_free(context);
    EVP_CIPHER_free(const_cast<EVP_CIPHER*>(cipher));
    return ok;
}

void PutDword(Bytes& out, DWORD value)
{
    // The value is stored in the machine's own byte order, and GetDword reads it back the same
    // way.
    const BYTE* p = reinterpret_cast<const BYTE*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

DWORD GetDword(std::span<const BYTE> data, std::size_t& at)
{
    // The position never passes the end of the data, because it moves only after a check like this
    // one, so the subtraction cannot wrap.
    if (data.size() - at < sizeof(DWORD)) Fail(NTE_KEYSET_ENTRY_BAD);
    DWORD value = 0;
    std::memcpy(&value, data.data() + at, sizeof value);
    at += sizeof value;
    return value;
}

Bytes Serialise(const std::vector<StoredPair>& pairs)
{
    Bytes out;
    // The layout is a pair count, then for each pair its spec, flags, blob size and blob. One pair
    // with a 100-byte blob takes 4 + 12 + 100 = 116 bytes. Parse must read the fields in the same
    // order.
    PutDword(out, static_cast<DWORD>(pairs.size()));
    for (const StoredPair& stored : pairs) {
        Bytes blob = RsaToBlob(*stored.pair.key, PRIVATEKEYBLOB, stored.pair.algorithm);
        PutDword(out, stored.spec);
        PutDword(out, stored.pair.flags);
        PutDword(out, static_cast<DWORD>(blob.size()));
        out.insert(out.end(), blob.begin(), blob.end());
        // The blob holds the private key unencrypted, so it is wiped once copied.
        OPENSSL_cleanse(blob.data(), blob.size());
    }
    return out;
}

std::vector<StoredPair> Parse(std::span<const BYTE> data)
{
    std::size_t at = 0;
    const DWORD count = GetDword(data, at);
    // There are two key specs and StorePair keeps one pair for each, so a higher count means a bad
    // entry.
    if (count > 2) Fail(NTE_KEYSET_ENTRY_BAD);
    std::vector<StoredPair> pairs;
    for (DWORD i = 0; i < count; ++i) {
        StoredPair stored;
        stored.spec = GetDword(data, at);
        stored.pair.flags = GetDword(data, at);
        const DWORD size = GetDword(data, at);
        // The size is compared with the bytes that remain, not added to the position, so a huge
        // value cannot overflow. It must also cover the header that is copied next.
        if ((stored.spec != AT_KEYEXCHANGE && stored.spec != AT_SIGNATURE) || data.size() - at < size ||
            size < sizeof(BLOBHEADER)) {
            Fail(NTE_KEYSET_ENTRY_BAD);
        }
        BLOBHEADER header{};
        std::memcpy(&header, data.data() + at, sizeof header);
        stored.pair.algorithm = header.aiKeyAlg;
        try {
            stored.pair.key = RsaFromBlob(data.subspan(at + sizeof header, size - sizeof header), true);
        } catch (const CapiError&) {
            // A blob that does not parse is reported as a damaged container, like the other format
            // errors here.
            Fail(NTE_KEYSET_ENTRY_BAD);
        }
        at += size;
        pairs.push_back(std::move(stored));
    }
    return pairs;
}

void Write(const String& folder, const std::u16string& name, const std::vector<StoredPair>& pairs)
{
    // This may create the master key, so callers of Write must hold the folder lock.
    const Secret master = MasterKey(folder, true);
    Bytes plain = Serialise(pairs);
    Bytes file(kHeaderBytes + plain.size());
    std::memcpy(file.data(), kMagic, sizeof kMagic);
    BYTE* nonce = file.data() + sizeof kMagic;
    BYTE* tag = nonce + kNonceBytes;
    // The master key is reused for every write, and GCM breaks down when a nonce repeats under one
    // key, so each write draws a new nonce.
    const bool ok = RAND_bytes_ex(cng::LibraryContext::Instance().OpenSsl(), nonce, kNonceBytes, 0) == 1 &&
                    Seal(master, name, plain, nonce, tag, file.data() + kHeaderBytes, true);
    OPENSSL_cleanse(plain.data(), plain.size());
    if (!ok) Fail(NTE_FAIL);
    WriteFileAtomic(FileOf(folder, name), file.data(), file.size());
}

std::vector<StoredPair> Read(const String& folder, const std::u16string& name)
{
    const String file = FileOf(folder, name);
    if (!FileExists(file)) Fail(NTE_BAD_KEYSET);
    TBytes bytes = ReadFileBytes(file);
    // The length test also keeps the subtraction below from wrapping. A file of exactly 32 bytes
    // gets past it with empty text, and Parse then fails for want of a count.
    if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        Fail(NTE_KEYSET_ENTRY_BAD);
    const Secret master = MasterKey(folder, false);
    Bytes plain(bytes.size() - kHeaderBytes);
    BYTE* nonce = bytes.data() + sizeof kMagic;
    const bool ok = Seal(master, name, std::span<const BYTE>(bytes.data() + kHeaderBytes, plain.size()),
                         nonce, nonce + kNonceBytes, plain.data(), false);
    std::vector<StoredPair> pairs;
    try {
        // Thrown inside the try block so that text whose tag did not match is wiped as well. Parse
        // sees only authenticated bytes.
        if (!ok) Fail(NTE_KEYSET_ENTRY_BAD);
        pairs = Parse(plain);
    } catch (...) {
        OPENSSL_cleanse(plain.data(), plain.size());
        throw;
    }
    OPENSSL_cleanse(plain.data(), plain.size());
    return pairs;
}

} // namespace

void CreateContainer(bool machine, const std::u16string& name)
{
    const String folder = Folder(machine);
    TFolderLock lock(folder);
    // The test and the write share one lock, so of two processes creating the same name one gets
    // NTE_EXISTS. A new container holds just a zero count: 32 + 4 = 36 bytes.
    if (FileExists(FileOf(folder, name))) Fail(NTE_EXISTS);
    Write(folder, name, {});
}

std::vector<StoredPair> LoadContainer(bool machine, const std::u16string& name)
{
    // No lock is taken: Write replaces the file as a whole, so a reader gets either the old or the
    // new content.
    return Read(Folder(machine), name);
}

void StorePair(bool machine, const std::u16string& name, DWORD spec, const KeyPair& pair)
{
    const String folder = Folder(machine);
    TFolderLock lock(folder);
    // Read again under the lock: another process may have stored the other pair meanwhile.
    std::vector<StoredPair> pairs = Read(folder, name);
    // A pair already stored under this spec is replaced, while the other spec's pair is kept. Read
    // has already failed with NTE_BAD_KEYSET if the container does not exist.
    std::erase_if(pairs, [spec](const StoredPair& stored) { return stored.spec == spec; });
    pairs.push_back({spec, pair});
    Write(folder, name, pairs);
}

void DeleteContainer(bool machine, const std::u16string& name)
{
    const String folder = Folder(machine);
    TFolderLock lock(folder);
    // Only the container's file goes; the master key stays, since the folder's other containers
    // depend on it.
    if (!DeleteFile(FileOf(folder, name))) Fail(NTE_BAD_KEYSET);
}

std::vector<std::u16string> ListContainers(bool machine)
{
    const String extension = kContainerExtension;
    std::vector<std::u16string> names;
    for (const String& file : ListFiles(Folder(machine))) {
        // The leading dot rules out the master key file. For "abc.key" the last 4 of 7 characters
        // match, and "abc" is unescaped into the container's name.
        if (file.empty() || file[0] == u'.' || file.size() <= extension.size() ||
            file.compare(file.size() - extension.size(), extension.size(), extension) != 0) {
            continue;
        }
        names.push_back(UnescapeFileName(file.substr(0, file.size() - extension.size())));
    }
    return names;
}

} // namespace kz::capi
