#pragma once
// Where the key storage provider keeps persisted keys: one file per key in the user's or the machine's data
// folder, the key material sealed with AES-256-GCM under a random master key that only the folder's owner
// can read. The file's other fields (name, algorithm, export policy) are authenticated with it, so that an
// edited policy makes the key unreadable instead of exportable. Writes go to a temporary file that is synced
// and renamed, under a lock of the folder, so that a killed writer or two writers at once lose nothing.

#include "StorageKeys.h"

#include <optional>
#include <string>

namespace kz::cng::ksp {

struct StoredKey
{
    std::u16string name;
    const KeyAlgorithm* algorithm = nullptr;
    DWORD exportPolicy = 0;
    DWORD keyUsage = 0;
    DWORD legacySpec = 0;
    std::optional<KeyMaterial> material;
};

struct KeyListing
{
    std::u16string name;
    std::u16string algorithm;
};

class KeyVault
{
public:
    /// The vault of the machine's keys or of the calling user's. The folders are read from the environment
    /// on every call, so a process that changes them reaches the new place.
    explicit KeyVault(bool machine);

    /// Persists `key`. Fails with NTE_EXISTS when a key of that name (ignoring case) exists, unless
    /// `overwrite`.
    void Store(const StoredKey& key, bool overwrite) const;
    /// The key called `name` (ignoring case), or nothing when there is none. A damaged or altered file fails
    /// with NTE_BAD_DATA.
    std::optional<StoredKey> Load(std::u16string_view name) const;
    /// Every readable key, in no particular order.
    std::vector<KeyListing> List() const;

    /// The 32-byte master key of this scope, made on first use.
    Bytes MasterKey() const;
    /// The folder of this scope's protected data, made on first use.
    std::u16string Folder() const;

private:
    std::u16string KeyFolder() const;
    std::u16string FileOf(std::u16string_view name) const;

    bool machine_;
};

/// AES-256-GCM of `plain` under `key` with `associated` data: nonce, cipher text and tag in one block.
Bytes Seal(const Bytes& key, std::span<const uint8_t> plain, std::span<const uint8_t> associated);
/// The opposite of Seal; nothing when the block was altered or the key or associated data differ.
std::optional<Bytes> Open(const Bytes& key, std::span<const uint8_t> sealed,
                          std::span<const uint8_t> associated);

} // namespace kz::cng::ksp
