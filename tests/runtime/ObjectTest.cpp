/*
 * Exercises reference-counted interfaces, GUID text, assertion messages, ordinal sets and
 * variants. The interface case uses a dog class and a subclass that adds a second interface;
 * constructor and destructor move the shared counter gAlive, so the case can tell when the object
 * is really gone. The other cases share no state.
 */
#include <kz/rtl/Rtl.h>

#include <gtest/gtest.h>

using namespace kz;

namespace {

struct IAnimal : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{11111111-2222-3333-4444-555555555555}");
    virtual String Sound() = 0;
};
// Parent names the interface a query moves on to when the IID of IDog does not match, so TDog
// answers for IAnimal though it lists only IDog.
struct IDog : IAnimal
{
    using Parent = IAnimal;
    static constexpr TGUID IID = TGUID::Parse("{11111111-2222-3333-4444-666666666666}");
    virtual int Legs() = 0;
};
struct INamed : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{11111111-2222-3333-4444-777777777777}");
    virtual String Name() = 0;
};

struct IOther : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{99999999-2222-3333-4444-555555555555}");
};

int gAlive = 0;

class TDog : public TInterfaced<IDog>
{
public:
    TDog() { ++gAlive; }
    ~TDog() override { --gAlive; }
    String Sound() override { return u"woof"; }
    int Legs() override { return 4; }
};

class TNamedDog : public TInterfacedExtend<TDog, INamed>
{
public:
    String Name() override { return u"Rex"; }
};

} // namespace

TEST(Interfaces, QueriesWalkParentsAndExtensions)
{
    {
        Ref<TNamedDog> dog = MakeRef<TNamedDog>();
        EXPECT_EQ(gAlive, 1);
        Ref<IAnimal> animal = Supports<IAnimal>(dog);
        ASSERT_TRUE(animal);
        EXPECT_EQ(animal->Sound(), u"woof");
        Ref<INamed> named = Supports<INamed>(animal);
        ASSERT_TRUE(named);
        EXPECT_EQ(named->Name(), u"Rex");
        // No interface of TNamedDog has this IID; the query gives an empty reference instead of
        // raising.
        EXPECT_FALSE(Supports<IOther>(dog));
        // dog, animal and named hold one reference each to the same object, 1 + 1 + 1 = 3, and the
        // failed query added none.
        EXPECT_EQ(dog->RefCount(), 3u);
    }
    // The inner block released all three references, so the destructor must have run by now.
    EXPECT_EQ(gAlive, 0);
}

TEST(Interfaces, GuidTextRoundTrip)
{
    TGUID g = StringToGUID(u"{D10CACCF-3B7D-4CBB-96D3-7C22BEF8FE7E}");
    EXPECT_EQ(g.D1, 0xD10CACCFu);
    EXPECT_EQ(g.D4[7], 0x7E);
    EXPECT_EQ(GUIDToString(g), u"{D10CACCF-3B7D-4CBB-96D3-7C22BEF8FE7E}");
    EXPECT_THROW(StringToGUID(u"{D10CACCF-3B7D}"), EConvertError);
    EXPECT_FALSE(CreateGUID() == CreateGUID());
}

TEST(Exceptions, AssertionNamesTheModuleAndLine)
{
    try {
        KZ_ASSERT(1 == 2, u"No data supplied!");
        FAIL();
    } catch (const EAssertionFailed& e) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test that leaves the line number open.
        EXPECT_EQ(e.Message().rfind(u"No data supplied! (ObjectTest, line ", 0), 0u) << e.what();
    }
    EXPECT_EQ(ModuleNameOfSource("src/uKzCertStore/Messages.cpp"), u"uKzCertStore");
    EXPECT_EQ(ModuleNameOfSource("crypt/uKzBCryptH.cpp"), u"uKzBCryptH");
}

TEST(Sets, BitsFollowOrdinals)
{
    enum E
    {
        a,
        b,
        c
    };
    Set<E> s{a, c};
    // a has ordinal 0 and c ordinal 2, so the bits are 1 + 4 = 5; below, the value 2 is bit 1
    // alone, which is b.
    EXPECT_EQ(s.ToBits(), 5u);
    EXPECT_TRUE(s.Contains(c));
    EXPECT_FALSE((s - Set<E>{c}).Contains(c));
    EXPECT_TRUE(Set<E>{a}.SubsetOf(s));
    EXPECT_EQ(Set<E>::FromBits(2), Set<E>{b});
}

TEST(Variants, ConvertOrRaise)
{
    EXPECT_EQ(Variant(String(u"42")).AsInt64(), 42);
    EXPECT_EQ(Variant(true).AsString(), u"True");
    EXPECT_EQ(Variant(Integer(7)).VarType(), TVarType::varInteger);
    EXPECT_THROW(Variant(TBytes{1}).AsString(), EVariantError);
    EXPECT_TRUE(Variant().IsEmpty());
}
