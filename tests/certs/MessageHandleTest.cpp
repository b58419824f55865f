// The low-level message handles: enveloped messages of the openssl command decoded as they arrive in pieces
// of any size, enveloped messages encoded here read by the openssl command, decoded signed messages, the
// one-step sign-and-encrypt forms, signing with a bare key, and certificates whose key lives in a CryptoAPI
// container.

#include "CertSupport.h"
#include "CryptoApi.h"
#include "WinMsg.h"

#include <kz/rtl/System.h>

#include <openssl/ec.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

namespace kz::cng::test {
namespace {

// Certificate and message encoding occupy different halves of the value, so one constant serves
// calls that need either or both.
constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr char kAes256[] = "2.16.840.1.101.3.4.1.42";

/// A parameter of a message, by the size query and the call that follows; empty when either fails.
Bytes Param(HCRYPTMSG msg, DWORD param, DWORD index = 0)
{
    DWORD size = 0;
    if (!CryptMsgGetParam(msg, param, index, nullptr, &size)) return {};
    Bytes out(size);
    if (!CryptMsgGetParam(msg, param, index, out.data(), &size)) return {};
    // The size query may give an upper bound, so the buffer is cut to what the second call
    // reports.
    out.resize(size);
    return out;
}

// For parameters that are a single DWORD; the size check catches a parameter of another shape
// being read through this helper.
DWORD DwordParam(HCRYPTMSG msg, DWORD param)
{
    DWORD value = 0, size = sizeof value;
    EXPECT_TRUE(CryptMsgGetParam(msg, param, 0, &value, &size)) << param;
    EXPECT_EQ(size, sizeof value);
    return value;
}

/// Signing parameters for `*signer`, which the message also carries.
CRYPT_SIGN_MESSAGE_PARA SignPara(PCCERT_CONTEXT* signer, const char* hash = "2.16.840.1.101.3.4.2.1")
{
    CRYPT_SIGN_MESSAGE_PARA sign{};
    sign.cbSize = sizeof sign;
    sign.dwMsgEncodingType = kEncoding;
    sign.pSigningCert = *signer;
    sign.HashAlgorithm.pszObjId = const_cast<char*>(hash);
    sign.cMsgCert = 1;
    // Stores the caller's pointer, not a copy, so the array behind `signer` must live until the
    // last signing call that uses this structure.
    sign.rgpMsgCert = signer;
    return sign;
}

/// The outcome of decoding a message through a handle with a stream routine.
struct Decoded
{
    // Set only when every update succeeded and a recipient's key opened the message; otherwise
    // `error` says why.
    bool ok = false;
    DWORD error = 0;
    Bytes plain;
    std::size_t piecesBeforeFinal = 0; ///< plaintext pieces handed out before the final update
    bool sawFinal = false;
};

/// Opens an envelope for decoding, feeds it in the pieces `next` chooses, and decrypts as soon as the head
/// is in, with the key of the first recipient found in `store` (the way the store classes do it).
Decoded StreamDecrypt(const Bytes& message, HCERTSTORE store, const std::function<std::size_t()>& next)
{
    Decoded d;
    // Lets the sink tell plaintext released while input is still arriving from plaintext released
    // once everything is in.
    bool finalFed = false;
    struct Sink
    {
        Decoded* d;
        bool* finalFed;
    } sink{&d, &finalFed};
    // The callback is a plain function pointer and cannot capture, so the Sink travels through the
    // opaque argument. That argument arrives as a pointer to const, hence the cast before writing
    // through it.
    CMSG_STREAM_INFO stream{CMSG_INDEFINITE_LENGTH,
                            [](const void* arg, uint8_t* data, DWORD size, BOOL final) KZ_WINAPI -> BOOL {
                                auto* s = static_cast<Sink*>(const_cast<void*>(arg));
                                s->d->plain.insert(s->d->plain.end(), data, data + size);
                                if (!*s->finalFed && size > 0) ++s->d->piecesBeforeFinal;
                                if (final) s->d->sawFinal = true;
                                return 1;
                            },
                            &sink};
    // Message type 0 leaves the decoder to learn the type from the data.
    HCRYPTMSG msg = CryptMsgOpenToDecode(kEncoding, 0, 0, 0, nullptr, &stream);
    bool decrypted = false;
    std::size_t at = 0;
    // Reads the last error before closing the handle, because the close may overwrite it.
    auto fail = [&] {
        d.error = kz::GetLastError();
        CryptMsgClose(msg);
        return d;
    };
    while (at < message.size()) {
        // `next` must return at least 1, or the loop would never advance. The minimum trims the
        // last piece: with 100 bytes left and a choice of 4096, n is 100.
        const std::size_t n = std::min(next(), message.size() - at);
        // Must be set before the update, since the sink can run inside that call and reads the
        // flag.
        finalFed = at + n == message.size();
        if (!CryptMsgUpdate(msg, message.data() + at, static_cast<DWORD>(n), finalFed)) return fail();
        at += n;
        DWORD size = 0;
        // The algorithm becomes readable once the head of the envelope has been parsed. Until then
        // the failing query just means more input is needed, so it is not treated as an error.
        if (decrypted || !CryptMsgGetParam(msg, CMSG_ENVELOPE_ALGORITHM_PARAM, 0, nullptr, &size)) continue;
        const DWORD count = DwordParam(msg, CMSG_RECIPIENT_COUNT_PARAM);
        for (DWORD i = 0; i < count && !decrypted; ++i) {
            Bytes info = Param(msg, CMSG_RECIPIENT_INFO_PARAM, i);
            // The recipient's record is read as a CERT_INFO that identifies the certificate. A
            // recipient missing from the store is skipped, so a message for several people opens
            // with whichever key is present.
            Context found(CertGetSubjectCertificateFromStore(store, kEncoding,
                                                             reinterpret_cast<CERT_INFO*>(info.data())));
            if (found.Get() == nullptr) continue;
            HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
            DWORD spec = 0;
            BOOL callerFrees = 0;
            EXPECT_TRUE(
                CryptAcquireCertificatePrivateKey(found.Get(), 0, nullptr, &key, &spec, &callerFrees));
            // The key specification has a meaning only for a CryptoAPI provider context; for an
            // NCrypt key it is passed as 0. The index `i` ties the key to the recipient record it
            // was found for.
            CMSG_CTRL_DECRYPT_PARA para{sizeof para, key, spec == CERT_NCRYPT_KEY_SPEC ? 0 : spec, i};
            const bool ok = CryptMsgControl(msg, 0, CMSG_CTRL_DECRYPT, &para);
            // Saved before the key is released, because releasing may change the last error. On
            // failure it is put back so that `fail` picks up the decryption's error.
            const DWORD error = kz::GetLastError();
            // The specification also tells which API owns the handle, and so which call must
            // release it.
            if (callerFrees && spec == CERT_NCRYPT_KEY_SPEC) NCryptFreeObject(key);
            if (callerFrees && spec != CERT_NCRYPT_KEY_SPEC) capi::CryptReleaseContext(key, 0);
            if (!ok) {
                kz::SetLastError(error);
                return fail();
            }
            decrypted = true;
        }
    }
    // All input was accepted, yet no recipient matched: the decoder reports no error in that case,
    // so one is supplied here.
    d.ok = decrypted;
    if (!decrypted) d.error = CRYPT_E_NO_DECRYPT_CERT;
    CryptMsgClose(msg);
    return d;
}

std::function<std::size_t()> Fixed(std::size_t n)
{
    return [n] { return n; };
}

// The fixed seed repeats the same piece sizes in each run, so a failure can be reproduced. The
// engine is shared through a pointer because std::function copies its target, and copies should
// continue one sequence. Sizes run from 1 to `most` inclusive, which keeps StreamDecrypt
// advancing.
std::function<std::size_t()> Random(unsigned seed, std::size_t most)
{
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine, most] { return std::uniform_int_distribution<std::size_t>(1, most)(*engine); };
}

/// An RSA signer made by the openssl command, imported from a PFX into a memory store.
class MessageHandles : public DataFolders
{
protected:
    // Leaves k.pem, c.pem and data.bin in the user's folder, where the tests' later openssl
    // commands find them by relative name. The private key is written without a passphrase so that
    // those commands need no input.
    void SetUp() override
    {
        ASSERT_TRUE(Shell(user_,
                          "openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -subj /CN=recipient "
                          "-days 3 -out c.pem 2>/dev/null && openssl pkcs12 -export -in c.pem -inkey "
                          "k.pem -passout pass: -out k.pfx && head -c 300000 /dev/urandom > data.bin"));
        store_ = ImportPfxFile(user_ + "/k.pfx");
        ASSERT_NE(store_, nullptr);
        // Enumerating from null returns the first certificate, as a context that has to be freed;
        // TearDown does so before closing the store.
        cert_ = CertEnumCertificatesInStore(store_, nullptr);
        data_ = ReadFile(user_ + "/data.bin");
    }
    void TearDown() override
    {
        CertFreeCertificateContext(cert_);
        CertCloseStore(store_, 0);
    }
    /// An enveloped message of the openssl command for this recipient; `options` name the cipher and form.
    Bytes Theirs(const std::string& options)
    {
        // The options come after the recipient on purpose: openssl applies -keyopt to the
        // certificate named before it, which the OAEP case depends on.
        EXPECT_TRUE(Shell(user_, "openssl cms -encrypt -binary -in data.bin -outform DER -out theirs.p7e "
                                 "-recip c.pem " +
                                     options))
            << options;
        // Each call overwrites the same file, so the bytes are read back at once and earlier
        // results stay valid.
        return ReadFile(user_ + "/theirs.p7e");
    }
    /// An enveloped message encoded through a handle for `recipients`, by their key-transport records; empty
    /// when the handle does not open.
    Bytes EncodeEnvelope(const std::vector<PCCERT_CONTEXT>& recipients, const Bytes& content,
                         const char* algorithm = kAes256, DWORD* calculated = nullptr,
                         const char* keyAlgorithm = "1.2.840.113549.1.1.1")
    {
        // Both vectors get their full size up front because `entries` keeps pointers into
        // `keyTrans`; growing it inside the loop would leave them dangling.
        std::vector<CMSG_KEY_TRANS_RECIPIENT_ENCODE_INFO> keyTrans(recipients.size());
        std::vector<CMSG_RECIPIENT_ENCODE_INFO> entries(recipients.size());
        for (std::size_t i = 0; i < recipients.size(); ++i) {
            CMSG_KEY_TRANS_RECIPIENT_ENCODE_INFO& k = keyTrans[i];
            k.cbSize = sizeof k;
            k.KeyEncryptionAlgorithm.pszObjId = const_cast<char*>(keyAlgorithm);
            // The key, issuer and serial number are shallow copies that point into the certificate
            // contexts, so the recipients must stay open until the message is encoded.
            k.RecipientPublicKey = recipients[i]->pCertInfo->SubjectPublicKeyInfo.PublicKey;
            k.RecipientId.dwIdChoice = CERT_ID_ISSUER_SERIAL_NUMBER;
            k.RecipientId.IssuerSerialNumber = {recipients[i]->pCertInfo->Issuer,
                                                recipients[i]->pCertInfo->SerialNumber};
            entries[i].dwRecipientChoice = CMSG_KEY_TRANS_RECIPIENT;
            entries[i].pKeyTrans = &k;
        }
        CMSG_ENVELOPED_ENCODE_INFO info{};
        info.cbSize = sizeof info;
        info.ContentEncryptionAlgorithm.pszObjId = const_cast<char*>(algorithm);
        info.cRecipients = static_cast<DWORD>(recipients.size());
        info.rgCmsRecipients = entries.data();
        // Asked before encoding and from the same structure, so a caller can compare the forecast
        // with the real length.
        if (calculated != nullptr)
            *calculated = CryptMsgCalculateEncodedLength(PKCS_7_ASN_ENCODING, 0, CMSG_ENVELOPED, &info,
                                                         nullptr, static_cast<DWORD>(content.size()));
        HCRYPTMSG msg = CryptMsgOpenToEncode(PKCS_7_ASN_ENCODING, CMSG_DETACHED_FLAG, CMSG_ENVELOPED, &info,
                                             nullptr, nullptr);
        // Returns at once and leaves the last error as the open set it, because callers read it
        // right after seeing the empty result.
        if (msg == nullptr) return {};
        EXPECT_TRUE(CryptMsgUpdate(msg, content.data(), static_cast<DWORD>(content.size()), 1));
        Bytes out = Param(msg, CMSG_CONTENT_PARAM);
        EXPECT_TRUE(CryptMsgClose(msg));
        return out;
    }

    HCERTSTORE store_ = nullptr;
    PCCERT_CONTEXT cert_ = nullptr;
    Bytes data_;
};

// Covers ciphers, definite and streamed encodings, and piece sizes from one byte to the whole
// message. The random plaintext is compared in full, so a lost, repeated or reordered piece would
// show.
TEST_F(MessageHandles, EnvelopesOfTheOpensslCommandDecryptAsTheyArriveInPiecesOfAnySize)
{
    struct Case
    {
        const char* options;
        std::function<std::size_t()> pieces;
        bool whole; ///< one piece holds the whole message
    };
    // The first row's piece of 1,048,576 bytes exceeds the message of about 300,000, so a single
    // update carries everything. The other rows cut the message into many pieces, some at random
    // points.
    const Case cases[] = {
        {"-aes256", Fixed(1u << 20), true},
        {"-aes256 -stream", Random(1, 70000), false},
        {"-aes128 -stream", Fixed(4096), false},
        {"-des3", Random(2, 3000), false},
        {"-aes192 -stream", Random(3, 50000), false},
        {"-provider legacy -provider default -rc2 -stream", Random(5, 9000), false},
        {"-provider legacy -provider default -des", Random(6, 40000), false},
    };
    for (const Case& c : cases) {
        const Bytes message = Theirs(c.options);
        const Decoded d = StreamDecrypt(message, store_, c.pieces);
        ASSERT_TRUE(d.ok) << c.options << std::hex << " error " << d.error;
        EXPECT_EQ(d.plain, data_) << c.options;
        EXPECT_TRUE(d.sawFinal) << c.options;
        // With a single piece the final flag is already set when the first plaintext comes out, so
        // the counter stays at 0 and the check would not apply.
        if (!c.whole) {
            EXPECT_GT(d.piecesBeforeFinal, 0u) << c.options << ": plaintext comes out as pieces arrive";
        }
    }
    // The cipher is one already covered above; what changes is how the content key is wrapped for
    // the recipient.
    const Bytes oaep = Theirs("-aes128 -keyopt rsa_padding_mode:oaep");
    EXPECT_EQ(StreamDecrypt(oaep, store_, Random(4, 20000)).plain, data_) << "an OAEP key transport";
    // One byte at a time, through the head and every piece header of an indefinite encoding.
    const Bytes small = (Shell(user_, "head -c 5000 data.bin > small.bin && openssl cms -encrypt -binary "
                                      "-aes128 -stream -in small.bin -outform DER -out s.p7e c.pem"),
                         ReadFile(user_ + "/s.p7e"));
    const Decoded d = StreamDecrypt(small, store_, Fixed(1));
    ASSERT_TRUE(d.ok) << std::hex << d.error;
    EXPECT_EQ(d.plain, Bytes(data_.begin(), data_.begin() + 5000));
}

// Damaged messages must each end in their own error rather than in plaintext, and the wrong key, a
// bad index, an early read and a closed handle must be refused one by one.
TEST_F(MessageHandles, TruncatedTamperedOrForeignEnvelopesFailCleanly)
{
    const Bytes message = Theirs("-aes256");
    struct Case
    {
        const char* what;
        Bytes bytes;
        DWORD error;
    };
    Bytes truncated(message.begin(), message.end() - 7);
    Bytes badPadding = message;
    // The 300,000 bytes fill 18,750 blocks exactly, so CBC padding adds a whole block of 16 bytes
    // with the value 0x10. Byte size - 17 is the last ciphertext byte of the block before it, and
    // flipping it flips the same bit of the final plaintext byte: 0x10 becomes 0x90, or 144, more
    // than a block can hold.
    badPadding[badPadding.size() - 17] ^= 0x80; // flips the padding byte of the last block
    Bytes garbage(300, 0x5A);
    Bytes extra = message;
    // The envelope itself stays intact; a single byte after its end has to be enough for a
    // refusal.
    extra.push_back(0);
    const Case cases[] = {
        {"truncated", truncated, CRYPT_E_STREAM_INSUFFICIENT_DATA},
        {"bad padding", badPadding, static_cast<DWORD>(NTE_BAD_DATA)},
        {"not a message", garbage, CRYPT_E_ASN1_BADTAG},
        {"bytes after the end", extra, CRYPT_E_ASN1_BADTAG},
    };
    for (const Case& c : cases) {
        const Decoded d = StreamDecrypt(c.bytes, store_, Random(7, 9000));
        EXPECT_FALSE(d.ok) << c.what;
        EXPECT_EQ(d.error, c.error) << c.what << std::hex << " got " << d.error;
    }

    // A recipient key that is not the one the message was made for.
    ASSERT_TRUE(Shell(user_,
                      "openssl req -x509 -newkey rsa:2048 -nodes -keyout k2.pem -subj /CN=other -days 3 "
                      "-out c2.pem 2>/dev/null && openssl pkcs12 -export -in c2.pem -inkey k2.pem "
                      "-passout pass: -out k2.pfx"));
    HCERTSTORE other = ImportPfxFile(user_ + "/k2.pfx");
    Context wrong(CertEnumCertificatesInStore(other, nullptr));
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
    DWORD spec = 0;
    BOOL callerFrees = 0;
    ASSERT_TRUE(CryptAcquireCertificatePrivateKey(wrong.Get(), 0, nullptr, &key, &spec, &callerFrees));
    HCRYPTMSG msg = CryptMsgOpenToDecode(kEncoding, 0, 0, 0, nullptr, nullptr);
    // Parsing needs no key, so the whole message is accepted here and the failures below come from
    // decryption alone.
    ASSERT_TRUE(CryptMsgUpdate(msg, message.data(), static_cast<DWORD>(message.size()), 1));
    // Index 0 is a real recipient, but the key belongs to another certificate.
    CMSG_CTRL_DECRYPT_PARA para{sizeof para, key, 0, 0};
    EXPECT_FALSE(CryptMsgControl(msg, 0, CMSG_CTRL_DECRYPT, &para));
    // The message has one recipient, so index 1 is the first one out of range; the error must name
    // the index and not the key.
    para.dwRecipientIndex = 1;
    EXPECT_FALSE(CryptMsgControl(msg, 0, CMSG_CTRL_DECRYPT, &para));
    EXPECT_EQ(kz::GetLastError(), CRYPT_E_INVALID_INDEX);
    DWORD size = 0;
    // The failed attempts must not have released content: even its size is withheld until a
    // decryption succeeds.
    EXPECT_FALSE(CryptMsgGetParam(msg, CMSG_CONTENT_PARAM, 0, nullptr, &size));
    EXPECT_EQ(kz::GetLastError(), CRYPT_E_NOT_DECRYPTED);
    if (callerFrees) NCryptFreeObject(key);
    EXPECT_TRUE(CryptMsgClose(msg));
    // Closing twice has to be reported as an invalid handle, and so the test calls it deliberately
    // on a handle that is already gone.
    EXPECT_FALSE(CryptMsgClose(msg));
    EXPECT_EQ(kz::GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CryptMsgUpdate(msg, message.data(), 1, 0)) << "a closed handle is refused";
    CertCloseStore(other, 0);
}

// The one-call form has to find the right certificate in the store by itself. The -keyid option
// makes openssl name the recipient by its subject key identifier in place of issuer and serial
// number, so both lookups are covered.
TEST_F(MessageHandles, WholeMessageDecryptionFindsRecipientsByIssuerOrKeyIdentifier)
{
    CRYPT_DECRYPT_MESSAGE_PARA decrypt{sizeof decrypt, kEncoding, 1, &store_};
    for (const char* options : {"-aes256", "-aes128 -keyid", "-des3 -stream -keyid"}) {
        const Bytes message = Theirs(options);
        DWORD size = 0;
        // The size query leaves the certificate out; the second call asks for it, to show which
        // one opened the message.
        ASSERT_TRUE(CryptDecryptMessage(&decrypt, message.data(), static_cast<DWORD>(message.size()), nullptr,
                                        &size, nullptr))
            << options << std::hex << " " << kz::GetLastError();
        Bytes plain(size);
        Context exchange;
        ASSERT_TRUE(CryptDecryptMessage(&decrypt, message.data(), static_cast<DWORD>(message.size()),
                                        plain.data(), &size, exchange.Out()));
        // The reported size may shrink between the two calls, so the buffer is trimmed before the
        // comparison.
        plain.resize(size);
        EXPECT_EQ(plain, data_) << options;
        ASSERT_NE(exchange.Get(), nullptr);
        EXPECT_EQ(exchange.Get()->cbCertEncoded, cert_->cbCertEncoded);
    }
}

// Runs the opposite direction: messages are built here and opened by openssl with the same private
// key. It then covers what openssl cannot judge, namely refused algorithms and how a two-recipient
// message reads back.
TEST_F(MessageHandles, EnvelopesEncodedHereCrossWithTheOpensslCommand)
{
    for (const char* algorithm :
         {kAes256, "2.16.840.1.101.3.4.1.2", "1.2.840.113549.3.7", "1.2.840.113549.3.2"}) {
        DWORD calculated = 0;
        const Bytes sealed = EncodeEnvelope({cert_}, data_, algorithm, &calculated);
        ASSERT_FALSE(sealed.empty()) << algorithm;
        // The calculated length may be generous but must never be too small, since a caller would
        // allocate its buffer by it.
        EXPECT_GE(calculated, sealed.size()) << algorithm;
        WriteFile(user_ + "/ours.p7e", sealed);
        // Naming a provider explicitly stops OpenSSL from loading the default one by itself, so
        // both are listed. The cmp makes the command fail if the plaintext differs.
        EXPECT_TRUE(Shell(
            user_, "openssl cms -decrypt -binary -provider legacy -provider default -inform DER -in ours.p7e "
                   "-inkey k.pem -out d.bin "
                   "&& cmp d.bin data.bin"))
            << algorithm;
    }
    // RC4, which the openssl command does not put in envelopes, decodes here through a stream.
    const Bytes rc4 = EncodeEnvelope({cert_}, data_, "1.2.840.113549.3.4");
    EXPECT_EQ(StreamDecrypt(rc4, store_, Random(8, 30000)).plain, data_);
    // The algorithm is checked when the handle opens, so the result is empty before content is
    // supplied. The last error is read immediately, ahead of other calls that could change it.
    EXPECT_TRUE(EncodeEnvelope({cert_}, data_, "1.2.3.4").empty());
    EXPECT_EQ(kz::GetLastError(), CRYPT_E_UNKNOWN_ALGO) << "an unknown content algorithm";
    EXPECT_TRUE(EncodeEnvelope({cert_}, data_, kAes256, nullptr, "1.2.840.113549.1.1.5").empty());
    EXPECT_EQ(kz::GetLastError(), CRYPT_E_UNKNOWN_ALGO) << "a signature algorithm as the key transport";
    const Bytes oaep = EncodeEnvelope({cert_}, data_, kAes256, nullptr, "1.2.840.113549.1.1.7");
    WriteFile(user_ + "/oaep.p7e", oaep);
    // No padding option is given, because openssl takes the key transport's scheme from the
    // message itself; success shows that the message states it correctly.
    EXPECT_TRUE(Shell(user_,
                      "openssl cms -decrypt -binary -inform DER -in oaep.p7e -inkey k.pem -out o.bin && "
                      "cmp o.bin data.bin"));

    // Two recipients: both are listed, in order, and a message without a stream keeps its plaintext.
    ASSERT_TRUE(Shell(user_,
                      "openssl req -x509 -newkey rsa:2048 -nodes -keyout k2.pem -subj /CN=second -days 3 "
                      "-set_serial 0x8F01 -out c2.der -outform DER 2>/dev/null"));
    const Bytes secondDer = ReadFile(user_ + "/c2.der");
    Context second(CertCreateCertificateContext(X509_ASN_ENCODING, secondDer.data(),
                                                static_cast<DWORD>(secondDer.size())));
    // The order of this list matters: index 0 is used below with the first certificate's key, and
    // index 1 is expected to describe the second.
    const Bytes sealed = EncodeEnvelope({cert_, second.Get()}, data_);
    HCRYPTMSG msg = CryptMsgOpenToDecode(kEncoding, 0, 0, 0, nullptr, nullptr);
    ASSERT_TRUE(CryptMsgUpdate(msg, sealed.data(), static_cast<DWORD>(sealed.size()), 1));
    EXPECT_EQ(DwordParam(msg, CMSG_TYPE_PARAM), CMSG_ENVELOPED);
    EXPECT_EQ(DwordParam(msg, CMSG_RECIPIENT_COUNT_PARAM), 2u);
    DWORD size = 0;
    ASSERT_TRUE(CryptMsgGetParam(msg, CMSG_RECIPIENT_INFO_PARAM, 1, nullptr, &size));
    Bytes info(size);
    // One byte short of the needed size, the smallest shortage that must be reported instead of
    // writing a truncated record.
    DWORD shortSize = size - 1;
    EXPECT_FALSE(CryptMsgGetParam(msg, CMSG_RECIPIENT_INFO_PARAM, 1, info.data(), &shortSize));
    EXPECT_EQ(kz::GetLastError(), ERROR_MORE_DATA);
    ASSERT_TRUE(CryptMsgGetParam(msg, CMSG_RECIPIENT_INFO_PARAM, 1, info.data(), &size));
    // The structure's pointers lead into `info`, so that buffer has to outlive `id`.
    const auto* id = reinterpret_cast<const CERT_INFO*>(info.data());
    // The serial number 0x8F01 has its top bit set, so DER puts a zero byte in front to keep it
    // positive: 00 8F 01. Reversed, that is 01 8F 00, and the zero must not be dropped.
    EXPECT_EQ(Bytes(id->SerialNumber.pbData, id->SerialNumber.pbData + id->SerialNumber.cbData),
              (Bytes{0x01, 0x8F, 0x00}))
        << "the serial number, least significant byte first";
    EXPECT_EQ(NameText(id->Issuer, CERT_X500_NAME_STR), u"CN=second");
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
    DWORD spec = 0;
    BOOL callerFrees = 0;
    ASSERT_TRUE(CryptAcquireCertificatePrivateKey(cert_, 0, nullptr, &key, &spec, &callerFrees));
    // The key comes from the fixture's certificate, which was listed first, hence recipient index
    // 0.
    CMSG_CTRL_DECRYPT_PARA para{sizeof para, key, 0, 0};
    ASSERT_TRUE(CryptMsgControl(msg, 0, CMSG_CTRL_DECRYPT, &para)) << std::hex << kz::GetLastError();
    // A handle decrypts once. The repeat must be refused without disturbing the plaintext, which
    // is read only after this attempt to prove it.
    EXPECT_FALSE(CryptMsgControl(msg, 0, CMSG_CTRL_DECRYPT, &para));
    EXPECT_EQ(kz::GetLastError(), CRYPT_E_ALREADY_DECRYPTED);
    EXPECT_EQ(Param(msg, CMSG_CONTENT_PARAM), data_);
    if (callerFrees) NCryptFreeObject(key);
    CryptMsgClose(msg);
}

// Decodes a message signed by openssl and compares the signer's record with the fixture's
// certificate. The content is embedded with -nodetach, so the handle can return it as well.
TEST_F(MessageHandles, SignedMessagesDecodeWithTheirSignersAndAttributes)
{
    ASSERT_TRUE(Shell(user_, "head -c 100 data.bin > d.bin && openssl cms -sign -binary -nodetach -in d.bin "
                             "-signer c.pem -inkey k.pem -outform DER -out s.p7"));
    const Bytes message = ReadFile(user_ + "/s.p7");
    HCRYPTMSG msg = CryptMsgOpenToDecode(kEncoding, 0, 0, 0, nullptr, nullptr);
    // Feeds pieces of 100 bytes without a stream routine, so the handle has to collect them
    // itself. The final flag is set on the piece that reaches the end, including when the length
    // is an exact multiple of 100.
    for (std::size_t at = 0; at < message.size(); at += 100)
        ASSERT_TRUE(CryptMsgUpdate(msg, message.data() + at,
                                   static_cast<DWORD>(std::min<std::size_t>(100, message.size() - at)),
                                   at + 100 >= message.size()));
    EXPECT_EQ(DwordParam(msg, CMSG_TYPE_PARAM), CMSG_SIGNED);
    EXPECT_EQ(DwordParam(msg, CMSG_SIGNER_COUNT_PARAM), 1u);
    EXPECT_EQ(Param(msg, CMSG_CONTENT_PARAM), Bytes(data_.begin(), data_.begin() + 100));
    Bytes block = Param(msg, CMSG_SIGNER_INFO_PARAM);
    ASSERT_FALSE(block.empty());
    // A view into `block`: the names, blobs and attribute arrays it points to are valid only while
    // that buffer lives.
    const auto* si = reinterpret_cast<const CMSG_SIGNER_INFO*>(block.data());
    EXPECT_EQ(NameText(si->Issuer, CERT_X500_NAME_STR), u"CN=recipient");
    EXPECT_EQ(Bytes(si->SerialNumber.pbData, si->SerialNumber.pbData + si->SerialNumber.cbData),
              Bytes(cert_->pCertInfo->SerialNumber.pbData,
                    cert_->pCertInfo->SerialNumber.pbData + cert_->pCertInfo->SerialNumber.cbData));
    EXPECT_STREQ(si->HashAlgorithm.pszObjId, "2.16.840.1.101.3.4.2.1");
    // An RSA signature is as long as the modulus, 2048 / 8 = 256 bytes.
    EXPECT_EQ(si->EncryptedHash.cbData, 256u);
    bool signingTime = false;
    // Looks for the attribute by identifier because the order of attributes is not something to
    // rely on. It must hold exactly one value, checked by its leading tag byte.
    for (DWORD i = 0; i < si->AuthAttrs.cAttr; ++i) {
        const CRYPT_ATTRIBUTE& a = si->AuthAttrs.rgAttr[i];
        if (std::string(a.pszObjId) != "1.2.840.113549.1.9.5") continue;
        signingTime = a.cValue == 1 && a.rgValue[0].pbData[0] == 0x17; // UTCTime
    }
    EXPECT_TRUE(signingTime);
    DWORD size = 0;
    // A question that fits only enveloped messages must be answered with a type error, not with a
    // count of zero.
    EXPECT_FALSE(CryptMsgGetParam(msg, CMSG_RECIPIENT_COUNT_PARAM, 0, nullptr, &size));
    EXPECT_EQ(kz::GetLastError(), CRYPT_E_INVALID_MSG_TYPE);
    CryptMsgClose(msg);
}

/// The value of the signing-time attribute of the message's first signer, or empty.
Bytes SigningTimeOf(const Bytes& message)
{
    HCRYPTMSG msg = CryptMsgOpenToDecode(kEncoding, 0, 0, 0, nullptr, nullptr);
    CryptMsgUpdate(msg, message.data(), static_cast<DWORD>(message.size()), 1);
    const Bytes block = Param(msg, CMSG_SIGNER_INFO_PARAM);
    // Param has copied the record out, so the handle can go before the record is read.
    CryptMsgClose(msg);
    if (block.empty()) return {};
    const auto* si = reinterpret_cast<const CMSG_SIGNER_INFO*>(block.data());
    for (DWORD i = 0; i < si->AuthAttrs.cAttr; ++i) {
        const CRYPT_ATTRIBUTE& a = si->AuthAttrs.rgAttr[i];
        if (std::string(a.pszObjId) == "1.2.840.113549.1.9.5" && a.cValue == 1)
            return Bytes(a.rgValue[0].pbData, a.rgValue[0].pbData + a.rgValue[0].cbData);
    }
    return {};
}

// Signs the same content twice with different times and reads both back, which would expose a time
// taken from the clock or kept from the previous signing.
TEST_F(MessageHandles, TheCallersSigningTimeGoesIntoTheSignature)
{
    // Declared outside the lambda because SignPara keeps a pointer to it across both signings.
    PCCERT_CONTEXT certs[] = {cert_};
    const Bytes content(data_.begin(), data_.begin() + 64);
    auto signAt = [&](const std::string& utcTime) {
        // Builds the DER value by hand: tag, length, text. The 13 characters of 200101120000Z give
        // 0x17 0x0D and then the text; a one-byte length is valid up to 127.
        Bytes value{0x17, static_cast<uint8_t>(utcTime.size())};
        value.insert(value.end(), utcTime.begin(), utcTime.end());
        // The blob, the attribute and the signing parameters refer to one another by pointer, so
        // all of them are kept in this scope until the second signing call is done.
        CRYPTOAPI_BLOB blob{static_cast<DWORD>(value.size()), value.data()};
        CRYPT_ATTRIBUTE time{const_cast<char*>("1.2.840.113549.1.9.5"), 1, &blob};
        CRYPT_SIGN_MESSAGE_PARA sign = SignPara(certs);
        sign.cAuthAttr = 1;
        sign.rgAuthAttr = &time;
        const uint8_t* pieces[] = {content.data()};
        DWORD sizes[] = {static_cast<DWORD>(content.size())};
        DWORD size = 0;
        EXPECT_TRUE(CryptSignMessage(&sign, 0, 1, pieces, sizes, nullptr, &size));
        Bytes message(size);
        EXPECT_TRUE(CryptSignMessage(&sign, 0, 1, pieces, sizes, message.data(), &size));
        message.resize(size);
        // Returns the exact attribute bytes next to the message, so the caller compares the
        // encoding and not just the text.
        return std::make_pair(message, value);
    };
    const auto [first, firstTime] = signAt("200101120000Z");
    const auto [second, secondTime] = signAt("210202120000Z");
    EXPECT_EQ(SigningTimeOf(first), firstTime);
    EXPECT_EQ(SigningTimeOf(second), secondTime) << "a second signing of the same content has its own time";
    WriteFile(user_ + "/t.p7", second);
    // The -noverify option skips the certificate chain, which a self-signed certificate could not
    // pass, but the signature is still checked. In the pattern, the day is padded to two columns,
    // hence the double space before the 2.
    EXPECT_TRUE(Shell(user_,
                      "openssl cms -verify -binary -inform DER -in t.p7 -noverify -out /dev/null && "
                      "openssl cms -cmsout -print -inform DER -in t.p7 | grep -q 'Feb  2 12:00:00 2021'"));
}

// One certificate acts as both signer and recipient in both directions, so the fixture's single
// key is enough for the whole round trip.
TEST_F(MessageHandles, SignAndEncryptCrossesWithTheOpensslCommandBothWays)
{
    const Bytes content(data_.begin(), data_.begin() + 1000);
    PCCERT_CONTEXT certs[] = {cert_};
    // Passes a different identifier from SignPara's default as the hash algorithm, and the openssl
    // verification below has to accept the outcome.
    CRYPT_SIGN_MESSAGE_PARA sign = SignPara(certs, "1.2.840.113549.1.1.11");
    CRYPT_ENCRYPT_MESSAGE_PARA encrypt{};
    encrypt.cbSize = sizeof encrypt;
    encrypt.dwMsgEncodingType = kEncoding;
    encrypt.ContentEncryptionAlgorithm.pszObjId = const_cast<char*>(kAes256);
    DWORD size = 0;
    ASSERT_TRUE(CryptSignAndEncryptMessage(&sign, &encrypt, 1, certs, content.data(),
                                           static_cast<DWORD>(content.size()), nullptr, &size));
    Bytes sealed(size);
    ASSERT_TRUE(CryptSignAndEncryptMessage(&sign, &encrypt, 1, certs, content.data(),
                                           static_cast<DWORD>(content.size()), sealed.data(), &size));
    sealed.resize(size);
    WriteFile(user_ + "/ours.p7e", sealed);
    WriteFile(user_ + "/content.bin", content);
    // The layers come off in reverse order: decrypting yields the signed message, and verifying
    // that yields the content.
    EXPECT_TRUE(Shell(user_,
                      "openssl cms -decrypt -binary -inform DER -in ours.p7e -inkey k.pem -outform DER "
                      "-out inner.p7 && openssl cms -verify -binary -inform DER -in inner.p7 -noverify "
                      "-out v.bin && cmp v.bin content.bin"));

    // The signature must embed its content, since the file s.p7 is all that goes into the
    // envelope.
    ASSERT_TRUE(Shell(user_,
                      "openssl cms -sign -binary -nodetach -in content.bin -signer c.pem -inkey k.pem "
                      "-outform DER -out s.p7 && openssl cms -encrypt -binary -aes128 -in s.p7 -outform DER "
                      "-out se.p7e c.pem"));
    const Bytes theirs = ReadFile(user_ + "/se.p7e");
    CRYPT_DECRYPT_MESSAGE_PARA decrypt{sizeof decrypt, kEncoding, 1, &store_};
    CRYPT_VERIFY_MESSAGE_PARA verify{sizeof verify, kEncoding, 0, nullptr, nullptr};
    size = 0;
    // A size query that asks for neither certificate; the call after it requests both, and they
    // are expected to be the same one.
    ASSERT_TRUE(CryptDecryptAndVerifyMessageSignature(&decrypt, &verify, 0, theirs.data(),
                                                      static_cast<DWORD>(theirs.size()), nullptr, &size,
                                                      nullptr, nullptr))
        << std::hex << kz::GetLastError();
    Bytes plain(size);
    Context exchange, signer;
    ASSERT_TRUE(CryptDecryptAndVerifyMessageSignature(&decrypt, &verify, 0, theirs.data(),
                                                      static_cast<DWORD>(theirs.size()), plain.data(), &size,
                                                      exchange.Out(), signer.Out()));
    plain.resize(size);
    EXPECT_EQ(plain, content);
    ASSERT_NE(signer.Get(), nullptr);
    EXPECT_EQ(signer.Get()->cbCertEncoded, cert_->cbCertEncoded);
    EXPECT_NE(exchange.Get(), nullptr);

    // An enveloped message whose content is not signed fails the verification.
    ASSERT_TRUE(
        Shell(user_, "openssl cms -encrypt -binary -aes128 -in content.bin -outform DER -out e.p7e c.pem"));
    const Bytes unsigned_ = ReadFile(user_ + "/e.p7e");
    // The envelope opens with the right key, so the failure has to come from the missing signature
    // inside. A size query alone must already report it.
    EXPECT_FALSE(CryptDecryptAndVerifyMessageSignature(&decrypt, &verify, 0, unsigned_.data(),
                                                       static_cast<DWORD>(unsigned_.size()), nullptr, &size,
                                                       nullptr, nullptr));
}

// Signs from a key handle without a certificate in the parameters, then lets openssl supply the
// certificate from outside.
TEST_F(MessageHandles, ABareKeySignsAMessageThatItsCertificateVerifies)
{
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
    DWORD spec = 0;
    BOOL callerFrees = 0;
    ASSERT_TRUE(CryptAcquireCertificatePrivateKey(cert_, 0, nullptr, &key, &spec, &callerFrees));
    CRYPT_KEY_SIGN_MESSAGE_PARA para{};
    para.cbSize = sizeof para;
    para.dwMsgAndCertEncodingType = kEncoding;
    para.hCryptProvOrNCryptKey = key;
    para.dwKeySpec = 0;
    para.HashAlgorithm.pszObjId = const_cast<char*>("2.16.840.1.101.3.4.2.1");
    // With no certificate to take it from, the key's algorithm has to be stated; the certificate's
    // own entry guarantees that the two agree.
    para.PubKeyAlgorithm = cert_->pCertInfo->SubjectPublicKeyInfo.Algorithm;
    const Bytes content(data_.begin(), data_.begin() + 500);
    DWORD size = 0;
    ASSERT_TRUE(
        CryptSignMessageWithKey(&para, content.data(), static_cast<DWORD>(content.size()), nullptr, &size));
    Bytes message(size);
    ASSERT_TRUE(CryptSignMessageWithKey(&para, content.data(), static_cast<DWORD>(content.size()),
                                        message.data(), &size));
    message.resize(size);
    // Both the size query and the signing use the key, so it can be released only after the second
    // call.
    if (callerFrees) NCryptFreeObject(key);
    WriteFile(user_ + "/k.p7", message);
    WriteFile(user_ + "/content.bin", content);
    // The parameters name no certificate, so openssl is handed one with -certfile to find the
    // signer's public key.
    EXPECT_TRUE(Shell(user_, "openssl cms -verify -binary -inform DER -in k.p7 -certfile c.pem -noverify "
                             "-out v.bin && cmp v.bin content.bin"));
    // The counterpart of the check above: with an unrelated certificate the same message must
    // fail, so the earlier success really depended on the matching one. Error output is discarded
    // because failure is expected.
    EXPECT_FALSE(Shell(user_,
                       "openssl req -x509 -newkey rsa:2048 -nodes -keyout o.pem -subj /CN=o -out o.pem "
                       "2>/dev/null && openssl cms -verify -binary -inform DER -in k.p7 -certfile o.pem "
                       "-noverify -out /dev/null 2>/dev/null"));
    // An arbitrary number instead of a handle must be refused, even when just the size is asked
    // for.
    para.hCryptProvOrNCryptKey = 12345;
    EXPECT_FALSE(
        CryptSignMessageWithKey(&para, content.data(), static_cast<DWORD>(content.size()), nullptr, &size));
}

/// The public key of a CryptoAPI PUBLICKEYBLOB (RSA1 header and a little-endian modulus).
EVP_PKEY* KeyOfPublicBlob(const Bytes& blob)
{
    // The bit length sits at offset 12, the exponent at 16 and the modulus from 20. For 2048 bits
    // the modulus is 256 bytes, so the blob must reach 276 bytes.
    DWORD bits = 0, exponent = 0;
    std::memcpy(&bits, blob.data() + 12, 4);
    std::memcpy(&exponent, blob.data() + 16, 4);
    Bytes modulus(blob.begin() + 20, blob.begin() + 20 + bits / 8);
    // OpenSSL reads numbers with the most significant byte first, the reverse of the blob's order.
    // The exponent is split the same way: 65537 becomes 00 01 00 01, where the leading zero does
    // no harm.
    std::reverse(modulus.begin(), modulus.end());
    Bytes e{static_cast<uint8_t>(exponent >> 24), static_cast<uint8_t>(exponent >> 16),
            static_cast<uint8_t>(exponent >> 8), static_cast<uint8_t>(exponent)};
    return RsaPublicKey(modulus, e);
}

/// A certificate whose key is the exchange pair of a CryptoAPI container, linked by key-provider information.
class ContainerKey : public MessageHandles
{
protected:
    // Creates the key pair, wraps its public half in a certificate, and links the two by container
    // name. The returned context belongs to the caller. The container must not exist yet, which
    // the fixture's fresh folders ensure.
    PCCERT_CONTEXT Make(const char16_t* container, DWORD keyFlags)
    {
        capi::HCRYPTPROV provider = 0;
        EXPECT_TRUE(capi::CryptAcquireContextW(&provider, container, nullptr, capi::PROV_RSA_AES,
                                               capi::CRYPT_NEWKEYSET));
        capi::HCRYPTKEY key = 0;
        // The upper 16 bits of the flags carry the key length, so 2048 << 16 is combined with
        // options such as exportability in the lower half.
        EXPECT_TRUE(capi::CryptGenKey(provider, capi::AT_KEYEXCHANGE, (2048u << 16) | keyFlags, &key));
        DWORD size = 0;
        EXPECT_TRUE(capi::CryptExportKey(key, 0, capi::PUBLICKEYBLOB, 0, nullptr, &size));
        Bytes blob(size);
        EXPECT_TRUE(capi::CryptExportKey(key, 0, capi::PUBLICKEYBLOB, 0, blob.data(), &size));
        // Closing these handles does not delete the pair: it stays in the named container, where
        // the certificate's property leads back to it later.
        capi::CryptDestroyKey(key);
        capi::CryptReleaseContext(provider, 0);
        EVP_PKEY* pub = KeyOfPublicBlob(blob);
        // The issuer is a separate key because only the public half has left the container.
        EVP_PKEY* issuer = EVP_EC_gen("P-256");
        const Bytes der = CertificateFor(pub, issuer, "container", 77);
        EVP_PKEY_free(issuer);
        EVP_PKEY_free(pub);
        PCCERT_CONTEXT added = nullptr;
        EXPECT_TRUE(CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, der.data(),
                                                     static_cast<DWORD>(der.size()), CERT_STORE_ADD_NEW,
                                                     &added));
        // Names the container, the provider type and the key specification but no provider name;
        // this property is the whole link from certificate to private key.
        CRYPT_KEY_PROV_INFO info{const_cast<char16_t*>(container),
                                 nullptr,
                                 capi::PROV_RSA_AES,
                                 0,
                                 0,
                                 nullptr,
                                 capi::AT_KEYEXCHANGE};
        EXPECT_TRUE(CertSetCertificateContextProperty(added, CERT_KEY_PROV_INFO_PROP_ID, 0, &info));
        WriteFile(user_ + "/container.der", der);
        // The PEM copy is for the openssl commands in the tests, which name the certificate by
        // this file.
        EXPECT_TRUE(Shell(user_, "openssl x509 -inform DER -in container.der -out container.pem"));
        return added;
    }
};

// Follows one container key through signing, stream decryption and PFX export, then swaps the link
// by name for a live provider context and signs again.
TEST_F(ContainerKey, ACertificateWithAContainerKeySignsDecryptsAndExportsItsKey)
{
    Context c(Make(u"kz-message-container", capi::CRYPT_EXPORTABLE));
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
    DWORD spec = 0;
    BOOL callerFrees = 0;
    ASSERT_TRUE(CryptAcquireCertificatePrivateKey(c.Get(), 0, nullptr, &key, &spec, &callerFrees));
    // A specification other than the NCrypt one tells the caller that the handle is a CryptoAPI
    // context, so it is released with CryptReleaseContext and not NCryptFreeObject.
    EXPECT_EQ(spec, capi::AT_KEYEXCHANGE);
    EXPECT_TRUE(callerFrees);
    capi::CryptReleaseContext(key, 0);

    PCCERT_CONTEXT certs[] = {c.Get()};
    CRYPT_SIGN_MESSAGE_PARA sign = SignPara(certs);
    const uint8_t* pieces[] = {data_.data()};
    DWORD sizes[] = {1000};
    DWORD size = 0;
    ASSERT_TRUE(CryptSignMessage(&sign, 0, 1, pieces, sizes, nullptr, &size))
        << std::hex << kz::GetLastError();
    Bytes message(size);
    ASSERT_TRUE(CryptSignMessage(&sign, 0, 1, pieces, sizes, message.data(), &size));
    message.resize(size);
    WriteFile(user_ + "/c.p7", message);
    WriteFile(user_ + "/content.bin", Bytes(data_.begin(), data_.begin() + 1000));
    EXPECT_TRUE(Shell(user_, "openssl cms -verify -binary -inform DER -in c.p7 -noverify -out v.bin && "
                             "cmp v.bin content.bin"));

    // Decrypted through a handle, with the provider context and key specification the certificate gives.
    ASSERT_TRUE(Shell(user_, "openssl cms -encrypt -binary -aes256 -stream -in data.bin -outform DER -out "
                             "e.p7e container.pem"));
    // The fixture's store already holds the openssl certificate with its own key. A store with
    // just this certificate makes sure that decryption and the PFX below use the container's key.
    HCERTSTORE only = CertOpenStore(reinterpret_cast<LPCSTR>(CERT_STORE_PROV_MEMORY), 0, 0, 0, nullptr);
    ASSERT_TRUE(CertAddCertificateContextToStore(only, c.Get(), CERT_STORE_ADD_ALWAYS, nullptr));
    const Decoded d = StreamDecrypt(ReadFile(user_ + "/e.p7e"), only, Random(11, 100000));
    ASSERT_TRUE(d.ok) << std::hex << d.error;
    EXPECT_EQ(d.plain, data_);

    // With a null buffer the first export only fills in the length; the second writes into the
    // memory supplied in between.
    CRYPT_DATA_BLOB pfx{0, nullptr};
    ASSERT_TRUE(PFXExportCertStoreEx(only, &pfx, u"pw", nullptr, EXPORT_PRIVATE_KEYS));
    Bytes out(pfx.cbData);
    pfx.pbData = out.data();
    ASSERT_TRUE(PFXExportCertStoreEx(only, &pfx, u"pw", nullptr, EXPORT_PRIVATE_KEYS));
    WriteFile(user_ + "/c.pfx", out);
    // The private key in the PFX is checked by deriving its public key and comparing that with the
    // certificate's, so no private bytes need to be known in advance.
    EXPECT_TRUE(Shell(user_, "openssl pkcs12 -in c.pfx -passin pass:pw -nodes -nocerts -out key.pem && "
                             "openssl x509 -in container.pem -noout -pubkey > a.pub && "
                             "openssl pkey -in key.pem -pubout > b.pub && cmp a.pub b.pub"));
    CertCloseStore(only, 0);

    // The store components set the container's provider context as the key context instead.
    capi::HCRYPTPROV provider = 0;
    ASSERT_TRUE(
        capi::CryptAcquireContextW(&provider, u"kz-message-container", nullptr, capi::PROV_RSA_AES, 0));
    // Setting the property to null removes it, so from here on the key can be found only through
    // the context set next.
    ASSERT_TRUE(CertSetCertificateContextProperty(c.Get(), CERT_KEY_PROV_INFO_PROP_ID, 0, nullptr));
    CERT_KEY_CONTEXT link{sizeof link, provider, capi::AT_KEYEXCHANGE};
    ASSERT_TRUE(CertSetCertificateContextProperty(c.Get(), CERT_KEY_CONTEXT_PROP_ID, 1, &link));
    ASSERT_TRUE(CryptAcquireCertificatePrivateKey(c.Get(), 0, nullptr, &key, &spec, &callerFrees));
    // The very handle that was set has to come back, with nothing for the caller to free: the test
    // still owns the context and releases it at the end.
    EXPECT_EQ(key, provider);
    EXPECT_EQ(spec, capi::AT_KEYEXCHANGE);
    EXPECT_FALSE(callerFrees);
    size = 0;
    // `sign` refers to the same certificate context through `certs`, so it picks up the new link
    // without being rebuilt.
    EXPECT_TRUE(CryptSignMessage(&sign, 1, 1, pieces, sizes, nullptr, &size))
        << std::hex << kz::GetLastError();
    capi::CryptReleaseContext(provider, 0);
}

// Made without the exportable flag, the key must block the export. The report flag matters here:
// it asks for a failure instead of a PFX that silently lacks the key.
TEST_F(ContainerKey, AContainerKeyMadeWithoutExportStaysOutOfAPfx)
{
    Context c(Make(u"kz-message-fixed", 0));
    HCERTSTORE only = CertOpenStore(reinterpret_cast<LPCSTR>(CERT_STORE_PROV_MEMORY), 0, 0, 0, nullptr);
    ASSERT_TRUE(CertAddCertificateContextToStore(only, c.Get(), CERT_STORE_ADD_ALWAYS, nullptr));
    CRYPT_DATA_BLOB pfx{0, nullptr};
    // Already the size query must fail, so a caller never gets as far as allocating a buffer.
    EXPECT_FALSE(PFXExportCertStoreEx(only, &pfx, u"pw", nullptr,
                                      EXPORT_PRIVATE_KEYS | REPORT_NOT_ABLE_TO_EXPORT_PRIVATE_KEY));
    EXPECT_EQ(kz::GetLastError(), static_cast<DWORD>(NTE_BAD_KEY_STATE));
    CertCloseStore(only, 0);
}

} // namespace
} // namespace kz::cng::test
