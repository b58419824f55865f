// The system's store locations and their stores, as the facade lists and opens them.
#include "../stores/Support.h"

#include <uKzCNG.h>
#include <uKzWinCrypt.h>

namespace kz::capi::test {
namespace {

using Locations = StoreTest;

TEST_F(Locations, EightLocationsFoundByNameAndByID)
{
    TKzCertStoreLocations locations;
    EXPECT_EQ(TKzNCrypt::GetCertStoreLocations(locations), 8);
    // Each member of the ID table finds the location the system reports with that value.
    for (int id = cslidCurrentUser; id <= cslidLocalMachineEnterprise; ++id) {
        TKzCertStoreLocation location;
        ASSERT_TRUE(locations.FindLocation(static_cast<TKzCertStoreLocationID>(id), location)) << id;
        EXPECT_EQ(location.FID, KzCertStoreLocationID[id]);
    }
    TKzCertStoreLocation enterprise;
    ASSERT_TRUE(locations.FindLocation(cslidLocalMachineEnterprise, enterprise));
    EXPECT_EQ(enterprise.FID, 0x90000u);
    EXPECT_EQ(enterprise.FName, u"LocalMachineEnterprise");

    TKzCertStoreLocation byName;
    ASSERT_TRUE(locations.FindLocation(u"localmachine", byName));
    EXPECT_EQ(byName.FID, 0x20000u);
    EXPECT_FALSE(locations.FindLocation(u"Nowhere", byName));
}

TEST_F(Locations, IndexesOutsideTheListsRaise)
{
    TKzCertStoreLocations locations;
    TKzCertStoreLocation user;
    ASSERT_TRUE(locations.FindLocation(cslidCurrentUser, user));
    const Integer stores = user.StoreCount();
    ASSERT_GT(stores, 0);
    const std::string text = "There is no location with the requested index!";
    for (Integer index : {-1, stores})
        EXPECT_EQ(ErrorOf([&] { user.GetStore(index); }), text) << index;
    for (Integer index : {-1, locations.Count()})
        EXPECT_EQ(ErrorOf([&] { locations.GetItem(index); }), text) << index;
    EXPECT_THROW(locations.GetItem(-1), EListError);
    EXPECT_EQ(locations.GetItem(0).FName, u"CurrentUser");
}

TEST_F(Locations, StoreNamesStartWithMyAndUnknownLocationsGiveNone)
{
    TStringList names;
    names.Add(u"kept");
    const Integer added = TKzNCrypt::GetCertStoreNames(u"CurrentUser", names);
    ASSERT_GT(added, 0);
    EXPECT_EQ(names.Count(), added + 1);
    EXPECT_EQ(names[1], u"MY");
    TStringList byID;
    EXPECT_EQ(TKzNCrypt::GetCertStoreNames(cslidCurrentUser, byID), added);
    EXPECT_EQ(byID[0], u"MY");
    TStringList none;
    EXPECT_EQ(TKzNCrypt::GetCertStoreNames(u"Nowhere", none), 0);
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(Locations, OpenedStoreKeepsWhatIsAddedAcrossOpens)
{
    TTestCert cert = MakeSelfSigned(Home(), "kept", "/CN=Kept In My");
    Shell("openssl x509 -in " + cert.CertPath + " -outform DER -out " + Path("kept.der"));
    const std::string der = ReadText(Path("kept.der"));
    TKzCertStoreLocations locations;
    TKzCertStoreLocation user;
    ASSERT_TRUE(locations.FindLocation(u"CurrentUser", user));
    HCERTSTORE store = user.OpenStore(u"MY");
    ASSERT_NE(store, nullptr);
    CertAddEncodedCertificateToStore(store, kCertMsgEncoding, reinterpret_cast<const Byte*>(der.data()),
                                     static_cast<DWORD>(der.size()), CERT_STORE_ADD_NEW, nullptr);
    CertCloseStore(store, 0);

    store = user.OpenStore(u"my");
    PCCERT_CONTEXT found = CertFindCertificateInStore(store, kCertMsgEncoding, 0, CERT_FIND_SUBJECT_STR_W,
                                                      u"Kept In My", nullptr);
    EXPECT_NE(found, nullptr);
    if (found) CertFreeCertificateContext(found);
    CertCloseStore(store, 0);
}

} // namespace
} // namespace kz::capi::test
