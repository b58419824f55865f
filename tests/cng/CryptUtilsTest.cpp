// DER, PEM and key-blob conversion, judged by published encodings and by the openssl command.
#include "Support.h"

#include <uKzCryptUtils.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace kz;
using namespace kz::test;

namespace {

// Turns what a TDERStream writer produced into normal DER. The writer emits its output last byte
// first, so the buffer is reversed before it is copied out. The reversal happens in place: call
// this once, after the last write, since a second call would put the bytes back in backward order.
TBytes Finished(TDERStream& s)
{
    ReverseBytes(s.Memory(), static_cast<LongWord>(s.GetSize()));
    return TBytes(s.Memory(), s.Memory() + s.GetSize());
}

// Copies a stream that already holds its bytes in forward order, as PUBBlobToDER and PrivKeyToDER
// return them, so nothing is reversed here, unlike in Finished. The cast is there because GetSize
// is not a const method; the stream's position plays no part.
TBytes Bytes(const TDERStream& s)
{
    return TBytes(s.Memory(), s.Memory() + const_cast<TDERStream&>(s).GetSize());
}

// Builds a stream to read from. The position is set back to 0 after the write so that the first
// read meets the outermost tag.
TDERStream Over(const TBytes& der)
{
    TDERStream s;
    s.WriteBytes(der);
    s.SetPosition(0);
    return s;
}

// One RSA key made by the openssl command, in the forms the tests compare.
struct OpenSslKey
{
    std::string TraditionalPem, Pkcs8Pem, PublicPem;
    TBytes PrivateDer, PublicDer;
};

// The key is generated on the first call and then shared by every test that asks for it, so no
// test may depend on particular key bytes. The PEM and DER forms all derive from the one file
// rsa.pem, which is what makes comparing them meaningful.
const OpenSslKey& Key2048()
{
    static const OpenSslKey key = [] {
        OpenSslKey k;
        std::string pem = TempPath("rsa.pem");
        EXPECT_EQ(Shell("openssl genrsa -traditional -out " + pem + " 2048"), 0);
        Shell("cat " + pem, &k.TraditionalPem);
        Shell("openssl pkcs8 -topk8 -nocrypt -in " + pem, &k.Pkcs8Pem);
        Shell("openssl rsa -in " + pem + " -pubout", &k.PublicPem);
        // With -traditional the output is the bare RSAPrivateKey structure and not a PKCS #8
        // wrapper. This is the form that PrivKeyToDER and DecodePEMData are compared with.
        Shell("openssl rsa -in " + pem + " -outform DER -traditional -out " + TempPath("rsa.der"));
        Shell("openssl rsa -in " + pem + " -pubout -outform DER -out " + TempPath("rsapub.der"));
        k.PrivateDer = ReadFile(TempPath("rsa.der"));
        k.PublicDer = ReadFile(TempPath("rsapub.der"));
        return k;
    }();
    return key;
}

// A public key blob of `bits` with a made-up modulus whose top byte is `top`.
TBytes PublicBlob(std::size_t bits, LongWord exponent, Byte top = 0xC1)
{
    // Twenty header bytes, the last eight still zero. The bit length goes in at offset 12 and the
    // exponent at offset 16, both little-endian in the blob, so copying the integers directly
    // relies on a little-endian host.
    TBytes blob = FromHex("0602000000a40000525341310000000000000000");
    LongWord b = static_cast<LongWord>(bits);
    std::memcpy(&blob[12], &b, 4);
    std::memcpy(&blob[16], &exponent, 4);
    // The modulus is stored least significant byte first, so the last byte pushed is its top byte,
    // and `top` replaces that one. For 4096 bits this adds 512 bytes and the blob is 532 long.
    for (std::size_t i = 0; i < bits / 8; ++i)
        blob.push_back(static_cast<Byte>(i * 7 + 3));
    blob.back() = top;
    return blob;
}

// Returns the exception's text, or a fixed sentence when nothing is raised, so that a missing
// error shows up as a readable mismatch. Only types derived from std::exception are caught.
std::string MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing raised)";
}

} // namespace

TEST(DERStream, WritesLengthsAndIntegersBackwards)
{
    struct Case
    {
        std::function<void(TDERStream&)> Write;
        const char* Der;
    };
    // Lengths up to 127 take one byte; above that the first byte is 0x80 plus the number of length
    // bytes, so 256 becomes 82 01 00. INTEGERs are signed, so 128 (0x80) needs a zero in front to
    // stay positive: 02 02 00 80.
    const Case cases[] = {
        {[](TDERStream& s) { s.WriteLength(127); }, "7f"},
        {[](TDERStream& s) { s.WriteLength(128); }, "8180"},
        {[](TDERStream& s) { s.WriteLength(255); }, "81ff"},
        {[](TDERStream& s) { s.WriteLength(256); }, "820100"},
        {[](TDERStream& s) { s.WriteUnsignedInt(65537); }, "0203010001"},
        {[](TDERStream& s) { s.WriteUnsignedInt(128); }, "02020080"},
        {[](TDERStream& s) { s.WriteUnsignedInt(0); }, "020100"},
        {[](TDERStream& s) {
             // The buffer is little-endian, so this is the value 1 with a zero top byte. The zero
             // is written out too: WriteIntBuf does not shorten its input, and a caller that needs
             // a minimal INTEGER must drop zero top bytes first.
             const Byte b[] = {0x01, 0x00};
             s.WriteIntBuf(b, 2);
         },
         "02020001"},
    };
    for (const Case& c : cases) {
        TDERStream s;
        c.Write(s);
        EXPECT_EQ(ToHex(Finished(s)), c.Der);
    }
    TDERStream s;
    EXPECT_THROW(s.WriteIntBuf(nullptr, 0), EAssertionFailed);

    // Integers past 65,535 content bytes take the long form with three length bytes.
    struct Big
    {
        std::size_t Size;
        Byte Top;
        const char* Header;
    };
    // The second case crosses the limit only through its sign byte: 65,535 bytes with top byte
    // 0x80 get a zero in front, making 65,536 content bytes, so the length is 83 01 00 00. With
    // top byte 0x7F the same size still fits 82 FF FF. The last size, 200,000, is 0x030D40. Spaces
    // inside the header strings are only for reading and are removed below.
    for (const Big& big : {Big{65535, 0x7F, "0282ffff7f"}, Big{65535, 0x80, "02830100000080"},
                           Big{65536, 0x01, "0283010000 01"}, Big{200000, 0x01, "028303 0d4001"}}) {
        std::string header = big.Header;
        header.erase(std::remove(header.begin(), header.end(), ' '), header.end());
        TBytes number(big.Size, 0x5A);
        number.back() = big.Top;
        TDERStream w;
        w.WriteIntBuf(number.data(), static_cast<Integer>(number.size()));
        const TBytes der = Finished(w);
        EXPECT_EQ(ToHex(TBytes(der.begin(), der.begin() + header.size() / 2)), header) << big.Size;
        const std::string path = TempPath("big.der");
        WriteFile(path, der);
        std::string parsed;
        // asn1parse prints the value in hex, which would be hundreds of thousands of characters
        // here, so only the start is kept. The pipeline's status is not useful for judging the
        // parse; the text is.
        Shell("openssl asn1parse -inform DER -in " + path + " | head -c 60", &parsed);
        EXPECT_NE(parsed.find("prim: INTEGER"), std::string::npos) << big.Size;
        // For 65,535 bytes with top byte 0x7F the header string covers 5 bytes, one of them
        // already part of the number: 5 - 1 + 65,535 = 65,539, which is one tag byte, three length
        // bytes and the content.
        EXPECT_EQ(der.size(), header.size() / 2 - 1 + big.Size)
            << big.Size; // the header ends in its top byte
    }
}

TEST(DERStream, ReadsIntegersWithinTheirElement)
{
    TDERStream s = Over(FromHex("020300ff01"));
    // The content 00 FF 01 loses its sign byte and comes back least significant byte first, the
    // order that key blobs use.
    EXPECT_EQ(ToHex(s.ReadUnsignedInt()), "01ff");

    // A zero after an empty INTEGER belongs to the next element and stays.
    TDERStream t = Over(FromHex("0200"
                                "0500"));
    EXPECT_TRUE(t.ReadUnsignedInt().empty());
    // Position 2 is just past the empty element. Skipping a leading zero without checking the
    // length would read into the element that follows.
    EXPECT_EQ(t.GetPosition(), 2);

    TDERStream wrongTag = Over(FromHex("0401ff"));
    EXPECT_EQ(MessageOf([&] { wrongTag.ReadUnsignedInt(); }),
              "Integer expected, however a different type was read!");
    // Three length bytes claim 16,777,215 content bytes and none follow.
    TDERStream tooLong = Over(FromHex("0283ffffff"));
    EXPECT_EQ(MessageOf([&] { tooLong.ReadUnsignedInt(); }), "Invalid Data (too long)");
    // The length claims 4,096 bytes where one is present. Only the raising is checked, not the
    // wording.
    TDERStream pastEnd = Over(FromHex("0282100001"));
    EXPECT_THROW(pastEnd.ReadUnsignedInt(), Exception);
}

TEST(KeyBlobs, PublicKeyCrossesWithOpenSsl)
{
    const OpenSslKey& key = Key2048();
    TBytes blob = DERToPUBBlob(key.PublicDer, true);
    // 20 header bytes and a 256-byte modulus.
    ASSERT_EQ(blob.size(), 276u);
    // The last eight bytes are the little-endian fields: 00 08 00 00 is 2048 bits and 01 00 01 00
    // is the exponent 65537.
    EXPECT_EQ(ToHex(TBytes(blob.begin(), blob.begin() + 20)), "0602000000a40000525341310008000001000100");
    auto der = PUBBlobToDER(blob);
    // The returned stream stands at its end, so a caller who wants to read from it must first set
    // the position to 0, as the round-trip test does.
    EXPECT_EQ(der->GetPosition(), der->GetSize());
    EXPECT_EQ(ToHex(Bytes(*der)), ToHex(key.PublicDer));
    EXPECT_EQ(ToHex(Bytes(*der)).substr(0, 12), "30820122300d");
}

TEST(KeyBlobs, PublicBlobsRoundTrip)
{
    // The two exponents take one and three bytes in DER but both fill the blob's four-byte field,
    // so the way back has to pad them with zeros.
    for (LongWord exponent : {3u, 65537u}) {
        TBytes blob = PublicBlob(4096, exponent);
        auto der = PUBBlobToDER(blob);
        der->SetPosition(0);
        EXPECT_EQ(DERToPUBBlob(*der, true), blob) << exponent;
    }
}

TEST(KeyBlobs, PublicIntegersAreMinimal)
{
    // A modulus whose top byte is zero: no zero byte may lead its INTEGER.
    TBytes blob = PublicBlob(2048, 65537, 0x00);
    auto der = PUBBlobToDER(blob);
    std::string path = TempPath("minimal-pub.der");
    WriteFile(path, Bytes(*der));
    EXPECT_EQ(Shell("openssl pkey -pubin -inform DER -in " + path + " -noout"), 0);
    std::string parsed;
    // Offset 19 is the BIT STRING: 4 bytes of outer SEQUENCE header and 15 of algorithm identifier
    // come before it. -strparse goes into its content, where the modulus INTEGER is listed.
    Shell("openssl asn1parse -inform DER -in " + path + " -strparse 19", &parsed);
    // Without its zero top byte the modulus has 255 bytes, and the next one down is 254 * 7 + 3 =
    // 1781, or 0xF5 in a byte. Its high bit is set, so one sign byte is needed and the length is
    // 256; a second leading zero would make it 257.
    EXPECT_NE(parsed.find("l= 256"), std::string::npos) << parsed;
}

TEST(KeyBlobs, PrivateKeyCrossesWithOpenSsl)
{
    const OpenSslKey& key = Key2048();
    TBytes blob = DERToPrivKey(key.PrivateDer, pfkPrivateKeyBlob);
    // The modulus and the private exponent take the full 256 bytes, the five components p, q, dp,
    // dq and qinv half of that each: 20 + 512 + 640 = 1172.
    EXPECT_EQ(blob.size(), 20u + 2 * 256 + 5 * 128);
    EXPECT_EQ(ToHex(Bytes(*PrivKeyToDER(blob))), ToHex(key.PrivateDer));

    TBytes pvk = DERToPrivKey(key.PrivateDer, pkfPVK);
    // The 24-byte PVK header ends in the length of the blob behind it: 94 04 00 00 is 0x494, or
    // 1172.
    EXPECT_EQ(ToHex(TBytes(pvk.begin(), pvk.begin() + 24)),
              "1ef1b5b00000000002000000000000000000000094040000");
    EXPECT_EQ(TBytes(pvk.begin() + 24, pvk.end()), blob);
    // PrivKeyToDER takes both forms, the bare blob and the one behind a PVK header, and must give
    // the same DER for each.
    EXPECT_EQ(ToHex(Bytes(*PrivKeyToDER(pvk))), ToHex(key.PrivateDer));

    // The system's encoder makes the same DER out of the blob.
    Ref<IKzMemoryBuffer> encoded =
        CryptEncodeObjectEx(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                            reinterpret_cast<const char*>(PKCS_RSA_PRIVATE_KEY), blob.data(), 0, nullptr);
    ASSERT_TRUE(encoded);
    const Byte* p = static_cast<const Byte*>(encoded->GetMemory());
    EXPECT_EQ(ToHex(TBytes(p, p + encoded->GetSize())), ToHex(key.PrivateDer));
}

// At 1032 bits the modulus has 129 bytes and each half-size component 65, not 64, so the blob is
// 20 + 2 * 129 + 5 * 65 = 603 bytes. The same key is written by openssl as DER, blob and PVK, so
// each conversion is compared with an outside result in both directions.
TEST(KeyBlobs, PrivateKeysOfEveryBitLengthCrossWithOpenSsl)
{
    // Bit lengths that are not a multiple of 16 round their components up, as the blob layout says.
    for (int bits : {1032, 1048, 2056}) {
        SCOPED_TRACE(bits);
        const std::string name = TempPath("odd" + std::to_string(bits));
        ASSERT_EQ(Shell("openssl genrsa -traditional -out " + name + ".pem " + std::to_string(bits)), 0);
        ASSERT_EQ(Shell("openssl rsa -in " + name + ".pem -outform DER -traditional -out " + name + ".der"),
                  0);
        ASSERT_EQ(Shell("openssl rsa -in " + name + ".pem -outform MSBLOB -out " + name + ".blob"), 0);
        ASSERT_EQ(Shell("openssl rsa -in " + name + ".pem -outform PVK -pvk-none -out " + name + ".pvk"), 0);
        const TBytes der = ReadFile(name + ".der"), blob = ReadFile(name + ".blob"),
                     pvk = ReadFile(name + ".pvk");

        for (const TBytes* input : {&blob, &pvk}) {
            WriteFile(name + ".ours", Bytes(*PrivKeyToDER(*input)));
            std::string check; // the command's status says nothing of the check
            Shell("openssl rsa -inform DER -in " + name + ".ours -check -noout 2>&1", &check);
            // Standard error is folded into the text, so a warning from the command fails this
            // comparison as well.
            EXPECT_EQ(check, "RSA key ok\n");
            EXPECT_EQ(ToHex(ReadFile(name + ".ours")), ToHex(der));
        }
        EXPECT_EQ(ToHex(DERToPrivKey(der, pfkPrivateKeyBlob)), ToHex(blob));
        // The PVK header's key type is ours; the blob after it and its length are openssl's.
        const TBytes ours = DERToPrivKey(der, pkfPVK);
        EXPECT_EQ(TBytes(ours.begin() + 12, ours.end()), TBytes(pvk.begin() + 12, pvk.end()));
    }

    // A blob whose length disagrees with its header is refused, not read as another key.
    const TBytes blob = DERToPrivKey(Key2048().PrivateDer, pfkPrivateKeyBlob);
    // Three ways to disagree: a header of 1024 bits calls for 20 + 2 * 128 + 5 * 64 = 596 bytes
    // where 1172 are present, one blob has a byte too many, and the PVK has one byte fewer than
    // its header states.
    TBytes halfBits = blob, longer = blob;
    halfBits[13] = 0x04; // 1024 in the bit length field
    longer.push_back(0);
    TBytes pvk = DERToPrivKey(Key2048().PrivateDer, pkfPVK);
    pvk.pop_back();
    for (const TBytes* bad : {&halfBits, &longer, &pvk})
        EXPECT_EQ(MessageOf([&] { PrivKeyToDER(*bad); }), "Invalid KeyLength");
}

TEST(KeyBlobs, PrivateIntegersAreMinimalAndComeBackByteForByte)
{
    // n, e, d, p, q, dp, dq, qinv with dp of one byte: its slot is padded, and the DER made from the
    // blob again has no leading zero bytes.
    const TBytes der = FromHex("305a020100"
                               "021100c1c2c3c4c5c6c7c8c9cacbcccdcecfd0"
                               "0203010001"
                               "02100102030405060708090a0b0c0d0e0f10"
                               "020900e1e2e3e4e5e6e7e8"
                               "020900f1f2f3f4f5f6f7f8"
                               "020105"
                               "02080102030405060708"
                               "02081112131415161718");
    TBytes blob = DERToPrivKey(der, pfkPrivateKeyBlob);
    // A 16-byte modulus gives 8-byte slots, so the blob is 92 bytes. The value 5 of dp fills its
    // slot as 05 followed by seven zeros, which PrivKeyToDER has to drop again to reproduce 02 01
    // 05.
    EXPECT_EQ(blob.size(), 20u + 2 * 16 + 5 * 8);
    EXPECT_EQ(ToHex(Bytes(*PrivKeyToDER(blob))), ToHex(der));
    EXPECT_EQ(DERToPrivKey(Bytes(*PrivKeyToDER(blob)), pfkPrivateKeyBlob), blob);
}

TEST(KeyBlobs, BadInputRaisesClearly)
{
    const OpenSslKey& key = Key2048();
    TBytes truncated(key.PrivateDer.begin(), key.PrivateDer.begin() + 300);
    TBytes lengthPastData = truncated;
    struct Case
    {
        const char* Name;
        std::function<void()> Run;
        const char* Message; // null: any error
    };
    TBytes blob = DERToPrivKey(key.PrivateDer, pfkPrivateKeyBlob);
    TBytes shortBlob(blob.begin(), blob.begin() + 200);
    TBytes wrongType = blob;
    // A private key blob starts with type 7; with 6 the size is still right, so the type check is
    // what has to refuse it.
    wrongType[0] = 6;
    TBytes wrongMagic = blob;
    // Changes the last character of the magic from 2 to 1, so RSA2 reads as RSA1.
    wrongMagic[11] = 0x31;
    const TBytes longExponent = FromHex("302e020100"
                                        "020500c1c2c3c4"
                                        "020501000000ff"
                                        "020101"
                                        "020101"
                                        "020101"
                                        "020101"
                                        "020101"
                                        "020101");
    const TBytes longPrime = FromHex("3030020100"
                                     "020500c1c2c3c4"
                                     "020103"
                                     "020101"
                                     "020400f1f2f3"
                                     "020101"
                                     "020101"
                                     "020101"
                                     "020101"
                                     "020101");
    // Tags are given in decimal in the messages: 48 is 0x30, the SEQUENCE tag, and 49 is the 0x31
    // that the third input starts with. The exact texts are part of what is tested, so rewording a
    // message in the converters means changing it here too.
    const Case cases[] = {
        {"truncated DER", [&] { DERToPrivKey(truncated, pkfPVK); }, "Invalid KeyLength"},
        {"empty DER", [&] { DERToPrivKey(TBytes(), pkfPVK); }, "Invalid KeyLength"},
        {"not a sequence", [&] { DERToPrivKey(FromHex("3103020100"), pkfPVK); },
         "Invalid data. 48 expected, 49 returned."},
        {"exponent too long", [&] { DERToPrivKey(longExponent, pfkPrivateKeyBlob); }, "Invalid KeyLength"},
        {"prime too long", [&] { DERToPrivKey(longPrime, pfkPrivateKeyBlob); }, "Invalid KeyLength"},
        {"short blob", [&] { PrivKeyToDER(shortBlob); }, "Invalid KeyLength"},
        {"empty blob", [&] { PrivKeyToDER(TBytes()); }, "Invalid KeyLength"},
        {"wrong blob type", [&] { PrivKeyToDER(wrongType); }, "Invalid PEM Data. 7 expected, 6 returned."},
        {"wrong magic", [&] { PrivKeyToDER(wrongMagic); }, "Not a RSA2 Private Key"},
        {"short public blob", [&] { PUBBlobToDER(TBytes(23)); }, "Invalid KeyLength"},
        {"empty public DER", [&] { DERToPUBBlob(TBytes(), false); }, "Invalid KeyLength"},
        {"truncated public DER",
         [&] { DERToPUBBlob(TBytes(key.PublicDer.begin(), key.PublicDer.begin() + 100), false); }, nullptr},
    };
    for (const Case& c : cases) {
        std::string message = MessageOf(c.Run);
        // A null message stands for input whose error text is left open; it still has to raise
        // something.
        if (c.Message)
            EXPECT_EQ(message, c.Message) << c.Name;
        else
            EXPECT_NE(message, "(nothing raised)") << c.Name;
    }
}

TEST(KeyBlobs, PublicDerOfOtherShapes)
{
    std::string path = TempPath("cert.der");
    ASSERT_EQ(
        Shell("openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=kz -days 1 -keyout /dev/null -outform DER "
              "-out " +
              path),
        0);
    TBytes cert = ReadFile(path);
    // A certificate is valid DER but no public key structure. With false as the second argument
    // the result is empty, with true the same input raises.
    EXPECT_TRUE(DERToPUBBlob(cert, false).empty());
    // Where a public key has the algorithm identifier's length, 13, the certificate has 0x82
    // (130), the first byte of a long-form length.
    EXPECT_EQ(MessageOf([&] { DERToPUBBlob(cert, true); }), "Invalid data. 13 expected, 130 returned.");

    std::string small = TempPath("small.der");
    Shell("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:512 | openssl pkey -pubout -outform DER "
          "-out " +
          small);
    // At 512 bits the whole structure has 92 content bytes, so its outer length fits in one byte
    // (30 5C) where the 2048-bit key has 30 82 01 22. The test expects such a key to be refused.
    EXPECT_EQ(MessageOf([&] { DERToPUBBlob(ReadFile(small), true); }), "Invalid PEM Data");
}

TEST(PEM, DecodesTraditionalAndPkcs8Alike)
{
    const OpenSslKey& key = Key2048();
    String label1, label2;
    // 65001 is the UTF-8 code page.
    TStringStream traditional(FromUtf8(key.TraditionalPem), 65001);
    TStringStream pkcs8(FromUtf8(key.Pkcs8Pem), 65001);
    TBytes a = DecodePEMData(traditional, pemPrivateKey, label1);
    TBytes b = DecodePEMData(pkcs8, pemPrivateKey, label2);
    EXPECT_EQ(a, key.PrivateDer);
    EXPECT_EQ(b, key.PrivateDer);
    EXPECT_EQ(label1, u"RSA PRIVATE KEY");
    // The PKCS #8 text is headed PRIVATE KEY, yet the label names the traditional form, because
    // the decoder returns the inner RSAPrivateKey and the label describes the bytes returned.
    EXPECT_EQ(label2, u"RSA PRIVATE KEY");
    EXPECT_EQ(DecodePEMData(FromUtf8(key.PublicPem), pemPublicKey), key.PublicDer);
}

TEST(PEM, FindsBlocksAmongOtherText)
{
    std::string cert;
    Shell("openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=kz -days 1 -keyout /dev/null", &cert);
    // The text around the block mixes CRLF and LF line ends, and none of it may appear in the
    // result.
    std::string text = "Subject: kz\r\n\r\n" + cert + "trailer\n";
    TStringStream s(FromUtf8(text), 65001);
    String block;
    ASSERT_TRUE(GetPEMBlock(s, pemCertificate, block));
    std::string expected;
    // GetPEMBlock returns its lines with CRLF ends whatever the source used, the last line
    // included, so openssl's LF output is converted before comparing.
    for (char c : cert) {
        if (c == '\n')
            expected += "\r\n";
        else
            expected += c;
    }
    EXPECT_EQ(ToUtf8(block), expected);

    // Of two blocks, the first alone.
    std::string second;
    Shell("openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=other -days 1 -keyout /dev/null", &second);
    TStringStream two(FromUtf8(cert + "between\n" + second), 65001);
    ASSERT_TRUE(GetPEMBlock(two, pemCertificate, block));
    EXPECT_EQ(ToUtf8(block), expected);

    TStringStream none(FromUtf8(text), 65001);
    EXPECT_FALSE(GetPEMBlock(none, pemPublicKey, block));
    // `block` still holds the certificate from the search before; a failed search must clear it
    // and not leave the old text behind.
    EXPECT_TRUE(block.empty());

    // Starts non-empty so that the check below proves the label is cleared when no block of the
    // wanted kind is found.
    String label = u"x";
    TStringStream certOnly(FromUtf8(cert), 65001);
    EXPECT_TRUE(DecodePEMData(certOnly, pemPublicKey, label).empty());
    EXPECT_TRUE(label.empty());
    EXPECT_FALSE(DecodePEMData(FromUtf8(cert), pemCertificate).empty());
}

namespace {

// A self-signed certificate made by the openssl command: its PEM text and its DER bytes.
struct OpenSslCert
{
    std::string Pem;
    TBytes Der;
};

// Each call makes a new key and certificate, so two calls with one name give different bytes, and
// the second overwrites the files of the first. Pem and Der are read from the same .crt file and
// therefore describe the same certificate.
OpenSslCert MakeCert(const std::string& name)
{
    OpenSslCert c;
    const std::string path = TempPath(name + ".crt");
    Shell("openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=" + name + " -days 1 -keyout /dev/null -out " +
          path + " 2>/dev/null");
    Shell("cat " + path, &c.Pem);
    Shell("openssl x509 -in " + path + " -outform DER -out " + path + ".der");
    c.Der = ReadFile(path + ".der");
    return c;
}

// Concatenates in the order given. The parts are passed by pointer and are only read during the
// call.
TBytes Joined(std::initializer_list<const TBytes*> parts)
{
    TBytes all;
    for (const TBytes* p : parts)
        all.insert(all.end(), p->begin(), p->end());
    return all;
}

} // namespace

TEST(PEM, ChainsAndMixedKeysDecodeBlockByBlock)
{
    // The first certificate's Base64 ends in padding, which used to end the joined text early.
    OpenSslCert first = MakeCert("first");
    // Base64 ends in padding exactly when the byte count is not a multiple of 3. A certificate of,
    // say, 489 bytes would have none and would not exercise the case, so new ones are made, up to
    // ten times. The longer name also changes the size, as it stands in both subject and issuer.
    // The assertion after the loop stops the test if no attempt fits.
    for (int i = 0; first.Der.size() % 3 == 0 && i < 10; ++i)
        first = MakeCert("first" + std::to_string(i));
    ASSERT_NE(first.Der.size() % 3, 0u);
    const OpenSslCert second = MakeCert("second"), third = MakeCert("third");
    EXPECT_EQ(DecodePEMData(FromUtf8(first.Pem + second.Pem + third.Pem), pemCertificate),
              Joined({&first.Der, &second.Der, &third.Der}));

    // A traditional key and a PKCS #8 key: each block gives its RSAPrivateKey.
    const std::string other = TempPath("other.pem");
    ASSERT_EQ(Shell("openssl genrsa -traditional -out " + other + " 1024"), 0);
    Shell("openssl rsa -in " + other + " -outform DER -traditional -out " + other + ".der");
    std::string otherPkcs8;
    Shell("openssl pkcs8 -topk8 -nocrypt -in " + other, &otherPkcs8);
    const TBytes otherDer = ReadFile(other + ".der");
    EXPECT_EQ(DecodePEMData(FromUtf8(Key2048().TraditionalPem + otherPkcs8), pemPrivateKey),
              Joined({&Key2048().PrivateDer, &otherDer}));
    // The same two blocks in the other order: the form has to be recognised for each block and not
    // taken from the first one.
    EXPECT_EQ(DecodePEMData(FromUtf8(otherPkcs8 + Key2048().TraditionalPem), pemPrivateKey),
              Joined({&otherDer, &Key2048().PrivateDer}));
}

TEST(PEM, AnyBytesReadWithoutRaising)
{
    const OpenSslCert cert = MakeCert("bytes");
    const TBytes pem(cert.Pem.begin(), cert.Pem.end());
    // Writes a byte order mark and then two bytes per character. PEM text is ASCII, so the second
    // byte is zero, before the character in big-endian and after it in little-endian order.
    auto utf16 = [&](bool big) {
        TBytes out = big ? TBytes{0xFE, 0xFF} : TBytes{0xFF, 0xFE};
        for (char c : cert.Pem) {
            out.push_back(big ? 0 : static_cast<Byte>(c));
            out.push_back(big ? static_cast<Byte>(c) : 0);
        }
        return out;
    };
    // The hex escape ends at FC because the l after it is no hex digit; a letter from a to f in
    // that place would become part of the escape.
    const std::string preamble = "friendlyName: M\xFCller\r\n"; // as some tools write it, not UTF-8
    TBytes latin1(preamble.begin(), preamble.end());
    latin1.insert(latin1.end(), pem.begin(), pem.end());
    TBytes noise;
    // A fixed pattern, so a failure can be repeated. As 151 is odd, the 512 steps produce every
    // byte value exactly twice.
    for (int i = 0; i < 512; ++i)
        noise.push_back(static_cast<Byte>(i * 151 + 7));
    struct Case
    {
        const char* Name;
        TBytes Bytes;
        bool HasBlock;
    };
    const Case cases[] = {
        {"Latin-1 line before the block", latin1, true},
        {"UTF-16BE with its mark", utf16(true), true},
        {"UTF-16LE with its mark", utf16(false), true},
        {"a DER file", cert.Der, false},
        {"random bytes", noise, false},
    };
    for (const Case& c : cases) {
        // Each function gets its own stream, because reading moves the position and the second
        // call would otherwise not start at the first byte.
        TBytesStream forBlock(c.Bytes), forData(c.Bytes);
        String block;
        EXPECT_EQ(GetPEMBlock(forBlock, pemCertificate, block), c.HasBlock) << c.Name;
        // Input without a block gives an empty result and no error; an exception from either call
        // would fail the test.
        EXPECT_EQ(DecodePEMData(forData, pemCertificate), c.HasBlock ? cert.Der : TBytes()) << c.Name;
    }
}
