// Messages and PFX files cross between these store components and the CNG certificate store.
#include "Support.h"

#include <uKzCNG.h>

namespace kz::capi::test {

namespace {

class CrossTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        FAnn = MakeSelfSigned(Home(), "ann", "/CN=Ann", 2048);
        Shell("openssl pkcs12 -export -in '" + FAnn.CertPath + "' -inkey '" + FAnn.KeyPath +
              "' -passout pass:pw -out '" + Path("ann.pfx") + "'");
        FStore.SetActive(true);
        FCert = FStore.AddCertificate(FAnn.CertPem, FAnn.KeyPem, true);
        TFileStream pfx(FromUtf8(Path("ann.pfx")), fmOpenRead);
        FCng = TKzNCrypt::OpenPFX(pfx, u"pw");
        Ref<IKzCertificates> list;
        ASSERT_TRUE(FCng->GetCertificates(list));
        FCngCert = list->GetCurrent();
    }
    static TKzBytes Of(const TKzCryptBuffer& buffer, LongWord size)
    {
        return TKzBytes::Create(buffer.get(), size);
    }
    static std::string Text(const TKzBytes& bytes)
    {
        return std::string(reinterpret_cast<const char*>(bytes.GetBuffer()), bytes.GetSize());
    }

    TTestCert FAnn;
    TKzMemoryCertStore FStore{nullptr};
    TKzCertificate* FCert = nullptr;
    Ref<IKzMemoryCertStore> FCng;
    Ref<IKzCertificate> FCngCert;
};

} // namespace

TEST_F(CrossTest, SignedMessagesCrossBothWays)
{
    LongWord size = 0;
    TKzCryptBuffer ours = FStore.SignMessage("from capi", 9, FCert, size, "2.16.840.1.101.3.4.2.1", false);
    EXPECT_EQ(Text(FCng->VerifyMessage(Of(ours, size))), "from capi");

    TKzBytes theirs = FCng->SignMessage(TKzBytes::Create("from cng", 8), FCngCert, calgSHA256, false);
    TKzCertificateList signers;
    TKzCryptBuffer content =
        FStore.VerifyMessage(theirs.GetBuffer(), static_cast<LongWord>(theirs.GetSize()), size, &signers);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(content.get()), size), "from cng");
    ASSERT_EQ(signers.Count(), 1);
    EXPECT_TRUE(IsSameCert(signers.GetCertificate(0), FCert));
}

TEST_F(CrossTest, EnvelopedMessagesCrossBothWays)
{
    LongWord size = 0;
    TKzCryptBuffer ours = FStore.EncryptMessage("to cng", 6, deAES_256, {FCert}, size);
    EXPECT_EQ(Text(FCng->DecryptMessage(Of(ours, size))), "to cng");

    TKzBytes theirs = FCng->EncryptMessage(TKzBytes::Create("to capi", 7), calgAES256, {FCngCert});
    TMemoryStream plain;
    TKzCertificate* recipient = nullptr;
    FStore.DecryptMessage(theirs.GetBuffer(), static_cast<LongWord>(theirs.GetSize()), plain, &recipient);
    EXPECT_EQ(
        std::string(static_cast<const char*>(plain.GetMemory()), static_cast<std::size_t>(plain.GetSize())),
        "to capi");
    EXPECT_EQ(recipient, FCert);
}

TEST_F(CrossTest, PfxFilesCrossBothWays)
{
    TMemoryStream ours;
    FStore.ExportToPFX(ours, u"secret", true);
    ours.SetPosition(0);
    Ref<IKzMemoryCertStore> opened = TKzNCrypt::OpenPFX(ours, u"secret");
    LongWord size = 0;
    TKzCryptBuffer enveloped = FStore.EncryptMessage("kept key", 8, deAES_128, {FCert}, size);
    EXPECT_EQ(Text(opened->DecryptMessage(Of(enveloped, size))), "kept key");

    TMemoryStream theirs;
    FCng->ExportToPFX(theirs, u"again", true);
    theirs.SetPosition(0);
    TKzMemoryCertStore imported(nullptr);
    imported.ImportFromPFX(theirs, u"again", TKzPFXImportOptions{pioExportableKeys});
    ASSERT_EQ(imported.GetCertificates().Count(), 1);
    TKzCertificate* cert = imported.GetCertificates().GetCertificate(0);
    TKzCryptBuffer signedBlob = imported.SignMessage("x", 1, cert, size, "1.3.14.3.2.26", true);
    EXPECT_TRUE(FStore.VerifyDetachedMessageSignature("x", 1, signedBlob.get(), size, nullptr));
}

TEST_F(CrossTest, CertificatesInMySignThroughEitherFamily)
{
    const std::string saved = Path("signed.p7");
    auto judged = [&](const TKzBytes& blob) {
        WriteText(saved, Text(blob));
        return Shell("openssl cms -verify -noverify -inform DER -in '" + saved + "' 2>/dev/null");
    };
    auto openMy = [] {
        auto store = std::make_unique<TKzSystemCertStore>(nullptr);
        store->SetLocation(u"CurrentUser");
        store->SetSystemStoreName(u"MY");
        store->SetActive(true);
        return store;
    };
    auto cngCertificate = [](const Ref<IKzSystemCertStore>& store, const TBytes& thumb) {
        Ref<IKzCertificates> list;
        for (store->GetCertificates(list); !list->Eof(); list->Next())
            if (list->GetCurrent()->GetThumbPrint().ToArray() == thumb) return list->GetCurrent();
        return Ref<IKzCertificate>();
    };

    // Made by the store component, whose key lives in a key container.
    TBytes thumb;
    {
        TStringList subject;
        subject.Add(u"CN=Made by the component");
        thumb = openMy()
                    ->CreateSelfSignedCertificate(subject, NowUTC() - 1, NowUTC() + 30, 2048)
                    ->GetThumbPrint();
    }
    Ref<IKzSystemCertStore> cngMy = TKzNCrypt::OpenCertStore(cslidCurrentUser, u"MY");
    Ref<IKzCertificate> fromComponent = cngCertificate(cngMy, thumb);
    ASSERT_TRUE(fromComponent);
    EXPECT_TRUE(fromComponent->HasAssociatedPrivateKey());
    ASSERT_TRUE(fromComponent->GetPrivKey(false));
    EXPECT_EQ(
        judged(cngMy->SignMessage(TKzBytes::Create("through cng", 11), fromComponent, calgSHA256, false)),
        "through cng");

    // Made by the key-storage side, whose key lives in the key storage.
    TKzDN dn;
    dn.Add(u"CN", u"Made by the key storage");
    const TBytes cngThumb =
        cngMy->CreateSelfSignedCertificate(dn, NowUTC() - 1, NowUTC() + 30, 2048)->GetThumbPrint().ToArray();
    std::unique_ptr<TKzSystemCertStore> my = openMy();
    TKzCertificate* fromStorage = nullptr;
    for (Integer i = 0; i < my->GetCertificates().Count(); ++i)
        if (my->GetCertificates().GetCertificate(i)->GetThumbPrint() == cngThumb)
            fromStorage = my->GetCertificates().GetCertificate(i);
    ASSERT_NE(fromStorage, nullptr);
    EXPECT_TRUE(fromStorage->HasAssociatedPrivateKey());
    LongWord size = 0;
    TKzCryptBuffer blob =
        my->SignMessage("through capi", 12, fromStorage, size, "2.16.840.1.101.3.4.2.1", false);
    EXPECT_EQ(judged(Of(blob, size)), "through capi");

    // A certificate without a key says so without raising.
    Ref<IKzCertificate> bare = cngMy->AddCertificate(FromUtf8(FAnn.CertPem));
    EXPECT_FALSE(bare->HasAssociatedPrivateKey());
}

} // namespace kz::capi::test
