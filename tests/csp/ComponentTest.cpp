// The component: options and their coupling, form text, opening and closing, lists and random bytes.
#include "Support.h"

#include <kz/rtl/FormStreams.h>

namespace kz::capi::test {
namespace {

using ComponentTest = CspTest;

// A copy of the six flags taken at one moment, so a test can compare them as a set after the
// component has changed them together.
struct OptionsState
{
    bool persist, useExisting, canCreate, machine, silent, deleteAfter;
};

OptionsState StateOf(const TKzCspOptions& o)
{
    // The values fill the struct by position. All six are bool, so a swapped pair would compile
    // without a warning and put one flag's value under another's name.
    return {o.GetPersistContainer(), o.GetUseExisting(), o.GetCanCreateNewContainer(),
            o.GetMachineContainer(), o.GetSilent(),      o.GetDeleteContainerAfterClose()};
}

// Goes both ways: the text of an untouched component is searched for its default lines, then the
// text of a configured one is read into a second component and compared property by property.
TEST_F(ComponentTest, NewComponentStreamsItsDefaultsAndReadsBack)
{
    TKzCSP csp(nullptr);
    const String text = WriteComponentText(csp);
    const std::string utf8 = ToUtf8(text);
    EXPECT_NE(utf8.find("ProviderName = '(Default)'"), std::string::npos) << utf8;
    EXPECT_NE(utf8.find("Active = False"), std::string::npos);
    for (const char* name : {"PersistContainer", "UseExistingContainer", "CanCreateNewContainer",
                             "MachineContainer", "Silent", "DeleteContainerAfterClose"})
        EXPECT_NE(utf8.find(std::string("Options.") + name + " = False"), std::string::npos) << name;
    // A component without a container name writes no line for it, unlike the provider name, which
    // is written even at its default.
    EXPECT_EQ(utf8.find("ContainerName"), std::string::npos);

    TKzCSP configured(nullptr);
    configured.SetProviderName(u"Microsoft Enhanced RSA and AES Cryptographic Provider");
    // PersistContainer is not set anywhere below. Naming the container switches it on, and the
    // check on `read` expects to find it on after the round trip.
    configured.SetContainerName(u"Form Box");
    configured.GetOptions().SetSilent(true);
    configured.GetOptions().SetMachineContainer(true);
    TKzCSP read(nullptr);
    ReadComponentText(WriteComponentText(configured), read);
    EXPECT_EQ(read.GetProviderName(), u"Microsoft Enhanced RSA and AES Cryptographic Provider");
    // The type was not set on `configured` either; it follows from the provider's name.
    EXPECT_EQ(read.GetProviderType(), ptRSA_AES);
    EXPECT_EQ(read.GetContainerName(), u"Form Box");
    EXPECT_TRUE(read.GetOptions().GetPersistContainer());
    EXPECT_TRUE(read.GetOptions().GetSilent());
    EXPECT_TRUE(read.GetOptions().GetMachineContainer());
    EXPECT_FALSE(read.GetActive());
}

TEST_F(ComponentTest, FormTextThatSwitchesActiveOpensTheComponentWhileReading)
{
    TKzCSP csp(nullptr);
    String text = WriteComponentText(csp);
    std::string utf8 = ToUtf8(text);
    // 14 is the length of "Active = False". If the text lacked that line, find would return npos
    // and replace would throw, so the test cannot go on with unchanged text.
    utf8.replace(utf8.find("Active = False"), 14, "Active = True");
    TKzCSP read(nullptr);
    ReadComponentText(FromUtf8(utf8), read);
    EXPECT_TRUE(read.GetActive());
}

// Follows one options object through naming, setting and clearing, then tries single setters on
// new components. The order matters, because the last part relies on the state that the clearing
// left in `o`.
TEST_F(ComponentTest, NamingOrClearingAContainerCouplesTheOptions)
{
    TKzCSP csp(nullptr);
    TKzCspOptions& o = csp.GetOptions();
    // With no container named, the component starts as a verify context; the name set next ends
    // that without any option being touched.
    EXPECT_TRUE(o.GetVerifyContext());
    csp.SetContainerName(u"box");
    EXPECT_TRUE(o.GetPersistContainer());
    EXPECT_FALSE(o.GetVerifyContext());
    o.SetUseExisting(true);
    o.SetCanCreateNewContainer(true);
    o.SetMachineContainer(true);
    o.SetDeleteContainerAfterClose(true);
    o.SetSilent(true);
    // Clearing the name takes back all five container flags, including those set by hand above.
    // Silent is not tied to a container, so it must survive.
    csp.SetContainerName(u"");
    OptionsState s = StateOf(o);
    EXPECT_FALSE(s.persist || s.useExisting || s.canCreate || s.machine || s.deleteAfter);
    EXPECT_TRUE(s.silent);
    EXPECT_TRUE(o.GetVerifyContext());

    // Each container option turns the component to a persisted container; clearing it touches nothing else.
    using Setter = void (TKzCspOptions::*)(bool);
    for (Setter setter : {&TKzCspOptions::SetUseExisting, &TKzCspOptions::SetCanCreateNewContainer,
                          &TKzCspOptions::SetDeleteContainerAfterClose}) {
        // A new component for each setter: PersistContainer stays on once it is set, so a shared
        // one would hide a setter that fails to switch it on.
        TKzCSP fresh(nullptr);
        (fresh.GetOptions().*setter)(true);
        EXPECT_TRUE(fresh.GetOptions().GetPersistContainer());
        (fresh.GetOptions().*setter)(false);
        // The coupling works in one direction only. Switching the single option off again leaves
        // the container persisted.
        EXPECT_TRUE(fresh.GetOptions().GetPersistContainer());
    }
    TKzCSP copy(nullptr);
    // By now `o` holds Silent and none of the container flags, so one flag must arrive as true and
    // one must stay false.
    copy.SetFlags(&o);
    EXPECT_TRUE(copy.GetOptions().GetSilent());
    EXPECT_FALSE(copy.GetOptions().GetPersistContainer());
}

// Asking for deletion on closing also asks for a persisted container, and here that container has
// no name. Opening must fail with this code and leave the component inactive.
TEST_F(ComponentTest, ContainerOptionsWithoutANameFailToOpen)
{
    TKzCSP csp(nullptr);
    csp.GetOptions().SetDeleteContainerAfterClose(true);
    EXPECT_EQ(CryptError([&] { csp.SetActive(true); }), static_cast<Integer>(0x80090009));
    EXPECT_FALSE(csp.GetActive());
}

TEST_F(ComponentTest, DefaultComponentOpensTheTypesDefaultProvider)
{
    TKzCSP csp(nullptr);
    EXPECT_EQ(csp.GetProviderName(), u"(Default)");
    csp.SetActive(true);
    EXPECT_TRUE(csp.GetActive());
    // While the component is open, its name is that of the provider really in use; after closing,
    // it falls back to the placeholder "(Default)".
    EXPECT_EQ(csp.GetProviderName(), u"Microsoft Strong Cryptographic Provider");
    // Asks about the AES type while another type's provider is open, so the answer has to come
    // from the argument and not from the open provider.
    EXPECT_EQ(csp.DefaultProvider(ptRSA_AES), u"Microsoft Enhanced RSA and AES Cryptographic Provider");
    csp.SetActive(false);
    EXPECT_EQ(csp.GetProviderName(), u"(Default)");
}

TEST_F(ComponentTest, ProvidersAreFoundByTheirExactName)
{
    TKzCSP csp(nullptr);
    TKzCSPProviderList& providers = csp.AvailableProviders();
    ASSERT_EQ(providers.Count(), 4);
    for (Integer i = 0; i < providers.Count(); ++i)
        EXPECT_FALSE(providers[i]->ProviderTypeName().empty());
    EXPECT_EQ(csp.AvailableProviderTypes().Count(), 2);
    // With four providers the valid indexes are 0 to 3, so 4 is the first one past the end.
    EXPECT_THROW(providers.GetItem(4), EListError);
    try {
        csp.SetProviderName(u"microsoft strong cryptographic provider");
        FAIL() << "a name in another case was accepted";
    } catch (const EKzCryptException&) {
        // Handlers are tried in order. The crypto class stands first so that it cannot pass as the
        // plain Exception that is expected below.
        FAIL() << "wrong class";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  u"There is no provider with the name \"microsoft strong cryptographic provider\"!");
    }
    // The refused name must leave the earlier setting in place.
    EXPECT_EQ(csp.GetProviderName(), u"(Default)");
    csp.SetProviderName(u"Microsoft Base Cryptographic Provider v1.0");
    // Nobody sets the type here: choosing a provider by name brings its type along.
    EXPECT_EQ(csp.GetProviderType(), ptRSA_FULL);
}

TEST_F(ComponentTest, OnlyTheAesTypeOffersAesAndSha2)
{
    TKzCSP closed(nullptr);
    try {
        // The algorithm list belongs to an open provider, so a closed component must raise and not
        // simply answer false.
        closed.Supports(haSHA1);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"The AlgorithmList can only be determined when the CSP is active!");
    }
    auto full = OpenVerify(ptRSA_FULL);
    EXPECT_TRUE(full->Supports(haSHA1));
    EXPECT_TRUE(full->Supports(de3DES));
    EXPECT_FALSE(full->Supports(haSHA_256));
    EXPECT_FALSE(full->Supports(deAES_128));
    auto aes = OpenVerify(ptRSA_AES);
    EXPECT_TRUE(aes->Supports(haSHA_256));
    EXPECT_TRUE(aes->Supports(deAES_256));
    EXPECT_TRUE(aes->Supports(kxRSA_KEYX));
    const TKzCSPAlgorithm* rc2 = aes->SupportedAlgorithms().Find(deRC2);
    // Stops the test here, because the pointer is dereferenced in the next checks.
    ASSERT_NE(rc2, nullptr);
    EXPECT_EQ(rc2->ShortName(), "RC2");
    EXPECT_EQ(rc2->MaxKeyLen(), 128u);
    TKzCSP base(nullptr);
    base.SetProviderName(u"Microsoft Base Cryptographic Provider v1.0");
    base.SetActive(true);
    EXPECT_EQ(base.SupportedAlgorithms().Find(deRC4)->DefaultKeyLen(), 40u);
    EXPECT_FALSE(base.Supports(de3DES));
}

TEST_F(ComponentTest, RandomBytesNeedAnOpenComponent)
{
    TKzCSP csp(nullptr);
    EXPECT_THROW(csp.Random(4), Exception);
    csp.SetActive(true);
    // Asking for zero bytes is valid and gives an empty result.
    EXPECT_TRUE(csp.Random(0).empty());
    TBytes a = csp.Random(32), b = csp.Random(32);
    EXPECT_EQ(a.size(), 32u);
    // Two draws of 32 bytes are equal by chance once in 2^256 runs, so equality means that the
    // generator repeats itself.
    EXPECT_NE(a, b);
}

// Closes the component under two live keys, opens it again, and at the end destroys it under a
// third. The keys are held through all of this, so each must cope with a component that is closed
// or gone.
TEST_F(ComponentTest, ClosingFinalizesLiveKeysOnceAndDestroyingDetachesThem)
{
    auto csp = OpenVerify();
    Ref<IKzCspKey> a = csp->GenerateKey(algAES_128, {}, 0);
    Ref<IKzCspKey> b = csp->GenerateKey(algRC4, {}, 0);
    csp->SetActive(false);
    // The handles are gone: the system call refuses them, and no other key answers in their place.
    Ref<IKzCspKey> other;
    csp->SetActive(true);
    // Made while `a` and `b` still hold their old handles. If a handle value were given out again,
    // `a` would quietly act on this new key, which the comparison of handles below rules out.
    other = csp->GenerateKey(algAES_128, {kcExportable}, 0);
    // Any error code will do; what matters is that the call does not succeed.
    EXPECT_NE(CryptError([&] { a->GetKeyLen(); }), 0);
    EXPECT_NE(CryptError([&] { csp->EncryptString(u"x", b, TKzBinEncoding::beHex); }), 0);
    EXPECT_NE(a->GetHandle(), other->GetHandle());
    a.Reset(); // finalized already: the handle is not destroyed again
    csp.reset();
    // The key outlives its component, so it must hold null and zero here and no pointer to the
    // destroyed object.
    EXPECT_EQ(other->GetCSP(), nullptr);
    EXPECT_EQ(other->GetProvider(), 0u);
}

} // namespace
} // namespace kz::capi::test
