// Key generation, import, derivation and export: blob layouts, options, and bad input.
#include "Support.h"

#include <cstring>

namespace kz::capi::test {
namespace {

using KeyTest = CspTest;

// Turns the outcome of a call into text that one comparison can check: the message of the library
// exception, or a fixed marker when the body returns normally. An exception of an unrelated type
// passes through and fails the test.
template <class Body>
String MessageOf(Body&& body)
{
    try {
        body();
    } catch (const Exception& e) {
        return e.Message();
    }
    return u"(nothing raised)";
}

// Copies four bytes out because a blob gives no promise of alignment. The value is read in the
// machine's own byte order, so the expected constants assume a little-endian host. Nothing checks
// the range: the caller must know that at + 4 lies within the blob.
LongWord LongAt(const TBytes& b, std::size_t at)
{
    LongWord v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST_F(KeyTest, GeneratedPairsAreTheContextsPairsAndExportInThePublishedLayout)
{
    auto csp = OpenVerify();
    Ref<IKzCspKey> pair = csp->GenerateKey(algRSA_KEYX, {kcExportable}, 2048);
    EXPECT_EQ(pair->GetAlgorithm(), algRSA_KEYX);
    EXPECT_EQ(pair->GetKeyLen(), 2048u);
    EXPECT_TRUE(pair->GetPermissions().Contains(kpExport));
    TBytes pub = pair->ExportPublicKey(kfCryptoAPI);
    // An 8-byte blob header, 12 bytes of magic, bit length and exponent, then the modulus: 2048 /
    // 8 = 256 bytes.
    ASSERT_EQ(pub.size(), 8u + 12u + 256u);
    EXPECT_EQ(pub[0], 6);                   // PUBLICKEYBLOB
    EXPECT_EQ(pub[1], 2);                   // version
    EXPECT_EQ(LongAt(pub, 4), 0xA400u);     // CALG_RSA_KEYX
    EXPECT_EQ(LongAt(pub, 8), 0x31415352u); // "RSA1"
    EXPECT_EQ(LongAt(pub, 12), 2048u);
    EXPECT_EQ(LongAt(pub, 16), 65537u);
    EXPECT_EQ(pub.back() & 0x80, 0x80); // modulus least significant byte first: the top bit is last
    TBytes priv = pair->ExportPrivateKey(kfCryptoAPI, nullptr);
    // After the modulus come five half-length numbers and a full-length private exponent. For 2048
    // bits that is 256 + 5 * 128 + 256 = 1152 bytes, which is 256 * 9 / 2.
    EXPECT_EQ(priv.size(), 8u + 12u + 256u * 9 / 2);
    EXPECT_EQ(LongAt(priv, 8), 0x32415352u); // "RSA2"
    // The exchange pair signs: the component's signatures verify with it.
    AnsiString sig = csp->SignAnsiString("x", TKzBinEncoding::beHex, haSHA_256, boLittleEndian, true);
    EXPECT_TRUE(
        csp->VerifyAnsiString("x", FromUtf8(sig), TKzBinEncoding::beHex, pair, haSHA_256, boLittleEndian));
}

TEST_F(KeyTest, KeysThatAreNotExportableDoNotExport)
{
    auto csp = OpenVerify();
    Ref<IKzCspKey> pair = csp->GenerateKey(algAT_KEYEXCHANGE, {}, 1024);
    Ref<IKzCspKey> aes = csp->GenerateKey(algAES_256, {}, 0);
    EXPECT_FALSE(pair->GetPermissions().Contains(kpExport));
    // The public half exports even without kcExportable; the options restrict the private half. At
    // 1024 bits the modulus takes 128 bytes.
    EXPECT_EQ(pair->ExportPublicKey(kfCryptoAPI).size(), 8u + 12u + 128u);
    // Three export routes must end in the same message. In the last one the exchange key is valid,
    // so the refusal comes from the session key's own missing permission.
    for (auto body : std::vector<std::function<void()>>{[&] { pair->ExportPrivateKey(kfCryptoAPI, nullptr); },
                                                        [&] { aes->ExportKey(nullptr); },
                                                        [&] { aes->ExportSessionKey(pair); }}) {
        EXPECT_EQ(MessageOf(body),
                  u"Failed to export the key. Check if Export or Archivable flag was set to create or "
                  u"import the key (NTE_BAD_KEY_STATE)!");
    }
    // This key is not exportable either, yet the complaint is about the missing exchange key, so
    // that check has to come first.
    EXPECT_EQ(MessageOf([&] { aes->ExportSessionKey(nullptr); }), u"A valid key-exchange Key is required!");
}

TEST_F(KeyTest, SessionKeysCrossBetweenContextsAsPlainAndSimpleBlobs)
{
    auto sender = OpenVerify();
    auto receiver = OpenVerify();
    Ref<IKzCspKey> exchange = receiver->GenerateKey(algRSA_KEYX, {kcExportable}, 1024);
    // The sender gets just the public half, enough to wrap a session key but not to unwrap one.
    Ref<IKzCspKey> receiverPublic = sender->ImportPubKey(exchange->ExportPublicKey(kfCryptoAPI), kfCryptoAPI);
    Ref<IKzCspKey> session = sender->GenerateKey(algAES_128, {kcExportable}, 0);
    TBytes plain = session->ExportKey(nullptr);
    // A plain blob is the 8-byte header, a 4-byte key length and the key itself, here 16 bytes.
    ASSERT_EQ(plain.size(), 12u + 16u);
    EXPECT_EQ(plain[0], 8);
    EXPECT_EQ(LongAt(plain, 4), 0x660Eu);
    EXPECT_EQ(LongAt(plain, 8), 16u);
    TBytes simple = session->ExportSessionKey(receiverPublic);
    EXPECT_EQ(simple[0], 1);
    EXPECT_EQ(LongAt(simple, 8), 0xA400u);
    // A simple blob is the 8-byte header, the 4-byte id of the wrapping algorithm and one RSA
    // block, which is 128 bytes for a 1024-bit key.
    EXPECT_EQ(simple.size(), 12u + 128u);

    // One ciphertext made by the sender is decrypted below with both imported keys, which shows
    // that either blob carries the same session key.
    const AnsiString cipher = sender->EncryptString(u"across", session, TKzBinEncoding::beBase64);
    Ref<IKzCspKey> unwrapped = receiver->ImportKey(simple, {}, exchange);
    EXPECT_EQ(receiver->DecryptString(FromUtf8(cipher), unwrapped, TKzBinEncoding::beBase64, dcoNone),
              u"across");
    Ref<IKzCspKey> copied = receiver->ImportKey(plain, {}, nullptr);
    EXPECT_EQ(receiver->DecryptString(FromUtf8(cipher), copied, TKzBinEncoding::beBase64, dcoNone),
              u"across");
    EXPECT_EQ(copied->GetAlgorithm(), algAES_128); // read from the key, then kept
    // A simple blob needs the private half to open, and a key-exchange key to be made.
    EXPECT_NE(CryptError([&] { sender->ImportKey(simple, {}, receiverPublic); }), 0);
    // An AES key stands where the exchange key belongs, and the call ends in NTE_BAD_KEY.
    EXPECT_EQ(CryptError([&] { session->ExportSessionKey(session); }), static_cast<Integer>(0x80090003));
}

TEST_F(KeyTest, PrivateBlobsExportUnderAnExportKeyAndNeedItToImport)
{
    auto csp = OpenVerify();
    Ref<IKzCspKey> pair = csp->GenerateKey(algRSA_KEYX, {kcExportable}, 1024);
    Ref<IKzCspKey> wrap = csp->GenerateKey(alg3DES, {kcExportable}, 0);
    Ref<IKzCspKey> other = csp->GenerateKey(alg3DES, {}, 0);
    TBytes clear = pair->ExportPrivateKey(kfCryptoAPI, nullptr);
    TBytes sealed = pair->ExportPrivateKey(kfCryptoAPI, wrap);
    // The header stays readable under an export key; encryption starts at byte 8, so the two
    // exports agree up to there and differ after it.
    EXPECT_EQ(TBytes(sealed.begin(), sealed.begin() + 8), TBytes(clear.begin(), clear.begin() + 8));
    EXPECT_NE(TBytes(sealed.begin() + 8, sealed.begin() + 40), TBytes(clear.begin() + 8, clear.begin() + 40));

    auto target = OpenVerify();
    // The wrapping key itself crosses as a plain blob, which is why it was generated with
    // kcExportable.
    Ref<IKzCspKey> wrapThere = target->ImportKey(wrap->ExportKey(nullptr), {}, nullptr);
    Ref<IKzCspKey> restored = target->ImportKey(sealed, {kiExportable}, wrapThere);
    // Comparing a clear export with the first one proves that the whole private key survived the
    // round trip. It needs kiExportable on the import.
    EXPECT_EQ(restored->ExportPrivateKey(kfCryptoAPI, nullptr), clear);
    // The empty blob is refused while the argument is still being built, so the message is that of
    // the inner import.
    EXPECT_EQ(MessageOf([&] { target->ImportKey(sealed, {}, target->ImportKey(TBytes(), {}, nullptr)); }),
              u"No keydata provided!");
    EXPECT_NE(CryptError([&] { target->ImportKey(sealed, {}, nullptr); }), 0);
    (void)other;
}

TEST_F(KeyTest, DamagedBlobsAreRefusedAndLeaveThePairAlone)
{
    auto csp = OpenVerify();
    Ref<IKzCspKey> pair = csp->GenerateKey(algRSA_KEYX, {kcExportable}, 1024);
    TBytes good = pair->ExportPrivateKey(kfCryptoAPI, nullptr);
    // This second exchange pair takes the place of the first in the context, and it is the one
    // that must survive the bad imports below.
    Ref<IKzCspKey> original = csp->GenerateKey(algRSA_KEYX, {kcExportable}, 1024);
    const TBytes before = original->ExportPublicKey(kfCryptoAPI);

    TBytes flipped = good;
    // The first prime starts at 8 + 12 + 128 = 148, so this changes byte 153. The length and the
    // magic stay right, and the refusal has to come from the numbers no longer fitting together.
    flipped[8 + 12 + 128 + 5] ^= 1; // a bit of the first prime
    // The last ten bytes belong to the private exponent, the final field of the blob.
    TBytes truncated(good.begin(), good.end() - 10);
    TBytes wrongMagic = good;
    wrongMagic[8] = 'X';
    // The fourth case is shorter than a blob header. The fifth is a plain AES blob that announces
    // 200 key bytes and carries one.
    for (const TBytes& bad : {flipped, truncated, wrongMagic, TBytes{7, 2, 0},
                              TBytes{8, 2, 0, 0, 0x0e, 0x66, 0, 0, 200, 0, 0, 0, 1}}) {
        EXPECT_EQ(CryptError([&] { csp->ImportKey(bad, {}, nullptr); }), static_cast<Integer>(0x80090005));
    }
    // Nothing stored changed: the context's exchange pair is still the last good one.
    LongWord size = 0;
    // Signing takes the pair stored in the context, not a key handle. Had a refused import
    // replaced that pair, the signature would not verify with the original below.
    TKzCryptBuffer sig = csp->SignBuffer("m", 1, size, haSHA1, boLittleEndian, true);
    EXPECT_TRUE(csp->VerifyBuffer("m", 1, sig.get(), size, original, haSHA1));
    EXPECT_EQ(original->ExportPublicKey(kfCryptoAPI), before);
}

TEST_F(KeyTest, EveryCutOrFlippedBlobIsRefusedCleanly)
{
    auto csp = OpenVerify();
    Ref<IKzCspKey> pair = csp->GenerateKey(algRSA_KEYX, {kcExportable}, 512);
    Ref<IKzCspKey> wrap = csp->GenerateKey(algAES_128, {kcExportable}, 0);
    // Each blob is paired with the key its import needs, or null. All of them are exported up
    // front, before any damaged import runs in the same context.
    const std::pair<TBytes, Ref<IKzCspKey>> blobs[] = {
        {pair->ExportPrivateKey(kfCryptoAPI, nullptr), nullptr},
        {pair->ExportPrivateKey(kfCryptoAPI, wrap), wrap},
        {pair->ExportPublicKey(kfCryptoAPI), nullptr},
        {wrap->ExportKey(nullptr), nullptr},
        {wrap->ExportSessionKey(pair), pair},
    };
    for (const auto& [good, key] : blobs) {
        // Every length short of the whole blob, read under the sanitizers: nothing past the end is touched.
        for (std::size_t n = 1; n < good.size(); ++n)
            EXPECT_NE(CryptError([&] { csp->ImportKey(TBytes(good.begin(), good.begin() + n), {}, key); }), 0)
                << n;
        // A fixed seed, set again for each blob, repeats the same damage on every run, so a
        // failure can be reproduced. The unsigned arithmetic wraps at 32 bits by definition.
        std::uint32_t state = 12345;
        for (int round = 0; round < 50; ++round) {
            TBytes bad = good;
            state = state * 1103515245 + 12345;
            // The mask lies between 1 and 255, so the chosen byte really changes: a top byte of
            // 254 gives 255, and 255 wraps round to 1.
            bad[state % bad.size()] ^= static_cast<Byte>(1 + (state >> 24) % 255);
            try {
                csp->ImportKey(bad, {}, key); // a flipped key byte may still make a key
            } catch (const EKzCryptException&) {
            } catch (const Exception& e) {
                // A crypt error or a successful import is accepted; another library exception
                // counts as a failure, but the remaining rounds still run.
                ADD_FAILURE() << e.what();
            }
        }
    }
}

TEST_F(KeyTest, PvkHeadersAreSkippedOnlyWhenTheMagicIsThere)
{
    auto csp = OpenVerify();
    Ref<IKzCspKey> pair = csp->GenerateKey(algRSA_KEYX, {kcExportable}, 1024);
    TBytes blob = pair->ExportPrivateKey(kfCryptoAPI, nullptr);
    // The 24-byte header has the magic at offset 0, the key type at 8 and the blob length at 20;
    // the other fields stay zero.
    TBytes pvk(24, 0);
    const LongWord magic = 0xB0B5F11E, keyType = 1, length = static_cast<LongWord>(blob.size());
    std::memcpy(pvk.data(), &magic, 4);
    std::memcpy(pvk.data() + 8, &keyType, 4);
    std::memcpy(pvk.data() + 20, &length, 4);
    // Copied before the blob is appended, so this one remains a header with nothing behind it.
    TBytes header = pvk;
    pvk.insert(pvk.end(), blob.begin(), blob.end());
    EXPECT_EQ(csp->ImportKey(pvk, {kiExportable}, nullptr)->ExportPrivateKey(kfCryptoAPI, nullptr), blob);
    EXPECT_EQ(csp->ImportKey(blob, {kiExportable}, nullptr)->ExportPrivateKey(kfCryptoAPI, nullptr), blob);
    // Once the 24 header bytes are skipped no data is left, and the import reports it like an
    // empty blob.
    EXPECT_EQ(MessageOf([&] { csp->ImportKey(header, {}, nullptr); }), u"No keydata provided!");
    // Fewer than four bytes: no magic to read, so the bytes go to the provider, which refuses them.
    EXPECT_EQ(CryptError([&] {
                  // These are the first two bytes of the magic as stored in memory, so a mere
                  // beginning of it does not count as a header.
                  csp->ImportKey(TBytes{0x1E, 0xF1}, {}, nullptr);
              }),
              static_cast<Integer>(0x80090005));
}

TEST_F(KeyTest, RawKeysAreCheckedAgainstTheAlgorithm)
{
    auto csp = OpenVerify();
    EXPECT_EQ(MessageOf([&] { csp->ImportKey(algDES, TBytes(7, 1), cmCBC); }),
              u"Invalid Key Length (7 bytes)!\r\nThe length of the key must be 8 bytes.");
    // Sixteen bytes would fit the two-key variant, but alg3DES insists on three full keys.
    EXPECT_EQ(MessageOf([&] { csp->ImportKey(alg3DES, TBytes(16, 1), cmCBC); }),
              u"Invalid Key Length (16 bytes)!\r\nThe length of the key must be 24 bytes.");
    EXPECT_EQ(MessageOf([&] { csp->ImportKey(alg3DES_112, TBytes(15, 1), cmCBC); }),
              u"Invalid Key Length (15 bytes)!\r\nThe length of the key must be 16 bytes.");
    // A two-key 3DES key of its 16 bytes, parity bits included, encrypts as the openssl command does.
    const TBytes twoKeys = FromHex("0123456789abcdeffedcba9876543210");
    Ref<IKzCspKey> des112 = csp->ImportKey(alg3DES_112, twoKeys, TBytes(8, 0), cmCBC);
    const AnsiString plain = "two keys";
    const std::string input = TempFile(Home(), "two-keys", plain.data(), plain.size());
    // Both sides use a zero vector and pad the 8-byte text with a full block, giving 16 bytes. The
    // od and tr steps reduce the command's output to bare lower-case hex.
    EXPECT_EQ(Lower(csp->EncryptAnsiString(plain, des112, TKzBinEncoding::beHex)),
              Shell("openssl enc -provider default -provider legacy -des-ede-cbc -K " + Hex(twoKeys) +
                    " -iv 0000000000000000 -in " + input + " | od -An -v -tx1 | tr -d ' \\n'"));
    // 40 bytes are 320 bits; just that fragment of the message is compared.
    EXPECT_NE(MessageOf([&] { csp->ImportKey(algAES_128, TBytes(40, 1), cmCBC); }).find(u"320 bits"),
              String::npos);
    EXPECT_EQ(MessageOf([&] { csp->ImportKey(algRC2, AnsiString(), cmCBC); }), u"Invalid key-length!");
    // The key has the right length, so the empty vector is what gets refused.
    EXPECT_EQ(MessageOf([&] { csp->ImportKey(algAES_128, AnsiString(16, 'k'), AnsiString(), cmCBC); }),
              u"No initialization vector supplied!");
    auto full = OpenVerify(ptRSA_FULL);
    EXPECT_EQ(MessageOf([&] { full->ImportKey(algAES_128, TBytes(16, 1), cmCBC); }),
              u"The selected provider does not support the requested algorithm!");
    Ref<IKzCspKey> des = csp->ImportKey(algDES, TBytes(8, 3), cmECB);
    // A DES key is stored in 8 bytes, but one bit of each is parity: 8 * 7 = 56.
    EXPECT_EQ(des->GetKeyLen(), 56u);
    EXPECT_EQ(des->GetBlockSize(), 64u);
}

TEST_F(KeyTest, KeyOptionsAreCheckedBeforeTheSystemCall)
{
    auto csp = OpenVerify();
    EXPECT_EQ(MessageOf([&] { csp->GenerateKey(algRC4, {kcNoSalt}, 128); }),
              u"The kcNoSalt option is only applicable with 40bits symmetric keys!");
    // The same option passes at 40 bits. The call stands bare, so an exception here fails the
    // test.
    csp->GenerateKey(algRC4, {kcNoSalt}, 40);
    // Written out instead of using the helpers because the text and the code of the same exception
    // are both checked.
    try {
        csp->GenerateKey(algAES_128, {kcArchivable}, 0);
        FAIL();
    } catch (const EKzCryptException& e) {
        EXPECT_EQ(
            e.Message(),
            u"One ore more specified options are not valid for the selected algorithm! (NTE_BAD_FLAGS)");
        EXPECT_EQ(e.ErrorCode(), static_cast<Integer>(0x80090009));
    }
    // The silent option stays set on this context for the rest of the test.
    csp->GetOptions().SetSilent(true);
    EXPECT_EQ(CryptError([&] { csp->GenerateKey(algAES_128, {kcUserProtected}, 0); }),
              static_cast<Integer>(0x80090009));
    EXPECT_EQ(MessageOf([&] { csp->DeriveKey(algAES_128, u"pw", {kcArchivable}, 128); }),
              u"The kcArchivable option is not applicable to the DeriveKey!");
}

TEST_F(KeyTest, DerivedKeysFollowThePublishedExpansion)
{
    auto one = OpenVerify();
    auto two = OpenVerify();
    Ref<IKzCspKey> a = one->DeriveKey(algAES_128, u"secret", {kcExportable}, 128);
    Ref<IKzCspKey> b = two->DeriveKey(algAES_128, u"secret", {kcExportable}, 128);
    // Equal ciphertexts from two separate contexts show that the derived key depends on the inputs
    // and not on the context.
    EXPECT_EQ(one->EncryptString(u"same", a, TKzBinEncoding::beHex),
              two->EncryptString(u"same", b, TKzBinEncoding::beHex));
    // AES from SHA-1: the digests of the value padded to 64 bytes with 0x36 and with 0x5C.
    TBytes value = one->HashString(u"secret", haSHA1);
    TBytes inner(64, 0x36), outer(64, 0x5C);
    // The SHA-1 value covers the first 20 bytes of each block; the other 44 keep their padding
    // byte.
    for (std::size_t i = 0; i < value.size(); ++i) {
        inner[i] ^= value[i];
        outer[i] ^= value[i];
    }
    TBytes expected = one->HashAnsiString(AnsiString(inner.begin(), inner.end()), haSHA1);
    TBytes second = one->HashAnsiString(AnsiString(outer.begin(), outer.end()), haSHA1);
    expected.insert(expected.end(), second.begin(), second.end());
    // The two digests give 40 bytes and AES-128 takes the first 16, so at this length the second
    // digest is cut away.
    expected.resize(16);
    TBytes blob = a->ExportKey(nullptr);
    // The first 12 bytes of the export are the header and the key length.
    EXPECT_EQ(TBytes(blob.begin() + 12, blob.end()), expected);
    // RC4 from SHA-1 takes the value itself.
    TBytes rc4 = one->DeriveKey(algRC4, u"secret", {kcExportable}, 128)->ExportKey(nullptr);
    EXPECT_EQ(TBytes(rc4.begin() + 12, rc4.end()), TBytes(value.begin(), value.begin() + 16));
}

TEST_F(KeyTest, DerivingFromDataSetsTheModeOnTheKey)
{
    auto csp = OpenVerify();
    Ref<IKzCspKey> ecb =
        csp->DeriveKey(algAES_128, static_cast<TKzAlgorithm>(haSHA_256), TBytes{1, 2, 3}, {}, cmECB);
    TBytesStream cipher;
    csp->EncryptAnsiString(AnsiString(32, 'z'), ecb, cipher);
    TBytes c = cipher.Bytes();
    // 32 bytes of text plus a full padding block make 48. The two text blocks are identical, so
    // under ECB their ciphertexts must match, while chaining would make them differ.
    ASSERT_EQ(c.size(), 48u);
    EXPECT_EQ(TBytes(c.begin(), c.begin() + 16), TBytes(c.begin() + 16, c.begin() + 32));
    Ref<IKzCspKey> des = csp->DeriveKey(algDES, static_cast<TKzAlgorithm>(haMD5), TBytes{1}, {}, cmCBC);
    EXPECT_EQ(des->GetKeyLen(), 56u);
}

} // namespace
} // namespace kz::capi::test
