#include <kz/base/Base.h>

#include <gtest/gtest.h>

using namespace kz;

namespace {

struct IEvents : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{5D3A0C10-1111-4C7A-9E5B-0123456789AB}");
    virtual void Fired(int n) = 0;
};

class TSource final : public TInterfaced<IConnectionPointContainer>
{
public:
    TSource() : FPoints(static_cast<IConnectionPointContainer*>(this))
    {
        FPoints.CreateConnectionPoint(IEvents::IID);
    }
    HRESULT FindConnectionPoint(const TGUID& iid, Ref<IConnectionPoint>& point) override
    {
        return FPoints.FindConnectionPoint(iid, point);
    }
    void Fire(int n)
    {
        for (auto& sink : FPoints.Sinks(IEvents::IID))
            Supports<IEvents>(sink)->Fired(n);
    }

private:
    TKzConnectionPoints FPoints;
};

class TSink final : public TInterfaced<IEvents>
{
public:
    void Fired(int n) override { Total += n; }
    int Total = 0;
};

} // namespace

TEST(ConnectionPoints, SinksConnectFireAndDisconnect)
{
    Ref<TSource> source = MakeRef<TSource>();
    Ref<TSink> sink = MakeRef<TSink>();
    LongWord cookie = 0;
    KzInterfaceConnect(source.Get(), IEvents::IID, static_cast<IEvents*>(sink.Get()), cookie);
    EXPECT_NE(cookie, 0u);
    source->Fire(2);
    source->Fire(3);
    EXPECT_EQ(sink->Total, 5);
    KzInterfaceDisconnect(source.Get(), IEvents::IID, cookie);
    EXPECT_EQ(cookie, 0u);
    source->Fire(10);
    EXPECT_EQ(sink->Total, 5);
    // A source without the point refuses.
    const TGUID other = TGUID::Parse("{5D3A0C10-2222-4C7A-9E5B-0123456789AB}");
    EXPECT_THROW(KzInterfaceConnect(source.Get(), other, static_cast<IEvents*>(sink.Get()), cookie),
                 EOleSysError);
}

TEST(Automation, MembersByNameAndExceptionsAsResults)
{
    Ref<TKzAutoIntfObject> obj = MakeRef<TKzAutoIntfObject>();
    obj->AddMember(u"Add",
                   [](TDispParams& p, Word) { return Variant(p.Args[0].AsInt64() + p.Args[1].AsInt64()); });
    obj->AddMember(u"Fail", [](TDispParams&, Word) -> Variant { throw EInvalidOperation(u"no way"); });
    std::vector<DISPID> ids;
    ASSERT_EQ(obj->GetIDsOfNames(IInterface::IID, {u"add", u"FAIL"}, 0, ids), S_OK);
    TDispParams params{{Variant(Int64(2)), Variant(Int64(40))}, {}};
    Variant result;
    EXPECT_EQ(obj->Invoke(ids[0], IInterface::IID, 0, DISPATCH_METHOD, params, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.AsInt64(), 42);
    TExcepInfo info;
    EXPECT_EQ(obj->Invoke(ids[1], IInterface::IID, 0, DISPATCH_METHOD, params, &result, &info, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(info.Description, u"no way");
    EXPECT_EQ(obj->GetIDsOfNames(IInterface::IID, {u"Missing"}, 0, ids), DISP_E_UNKNOWNNAME);
}
