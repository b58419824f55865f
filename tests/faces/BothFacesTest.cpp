// Both faces of every library in one process: each library's start-up has registered its classes,
// and a form of either face reads with that face's components.
#include <FMX.uKzLogViewer.h>
#include <FMX.uKzMAPISession.h>
#include <FMX.uKzWebBrowser.h>
#include <VCL.uKzLogViewer.h>
#include <VCL.uKzMAPIFolderDialog.h>
#include <VCL.uKzMAPISession.h>
#include <VCL.uKzWebBrowser.h>
#include <uKzCertStore.h>

#include <kz/desktop/Fmx.h>
#include <kz/desktop/Vcl.h>
#include <kz/rtl/FormStreams.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

using namespace kz;

namespace {

const bool kOffscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0; }();

TEST(BothFaces, EveryLibrarysStartUpRegisteredItsClasses)
{
    EXPECT_EQ(GetClass(u"TKzSystemCertStore"), &capi::TKzSystemCertStore::StaticClassInfo()); // kzcipher
    const TClassInfo& classic = vcl::TForm::StaticClassInfo();
    const TClassInfo& styled = fmx::TForm::StaticClassInfo();
    struct Case
    {
        const char16_t* name;
        const TClassInfo& vclClass;
        const TClassInfo& fmxClass;
    };
    const Case cases[] = {
        {u"TKzMAPISession", vcl::TKzMAPISession::StaticClassInfo(), fmx::TKzMAPISession::StaticClassInfo()},
        {u"TKzLogViewer", vcl::TKzLogViewer::StaticClassInfo(), fmx::TKzLogViewer::StaticClassInfo()},
        {u"TKzWebBrowser", vcl::TKzWebBrowser::StaticClassInfo(), fmx::TKzWebBrowser::StaticClassInfo()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetClass(c.name, classic), &c.vclClass) << ToUtf8(c.name);
        EXPECT_EQ(GetClass(c.name, styled), &c.fmxClass) << ToUtf8(c.name);
    }
}

TEST(BothFaces, EachFacesFormReadsItsOwnComponentsAndHandlers)
{
    vcl::Application();
    std::vector<String> calls;
    const std::function<void(TObject*)> afterLogon = [&calls](TObject*) { calls.push_back(u"logon"); };

    vcl::TForm classic(nullptr);
    classic.RegisterMethod(u"AfterLogon", afterLogon);
    classic.RegisterMethod(u"CheckFolder", std::function<void(TObject*, IKzMAPIFolder*, bool&)>(
                                               [](TObject*, IKzMAPIFolder*, bool& valid) { valid = false; }));
    ReadComponentText(u"object Main: TForm\r\n"
                      u"  object Session: TKzMAPISession\r\n    OnAfterLogon = AfterLogon\r\n  end\r\n"
                      u"  object Dialog: TKzMAPIFolderDialog\r\n    OnIsValidFolder = CheckFolder\r\n"
                      u"    MAPISession = Session\r\n  end\r\n"
                      u"  object Viewer: TKzLogViewer\r\n    MaxItems = 50\r\n  end\r\n"
                      u"end\r\n",
                      classic);
    auto* classicSession = dynamic_cast<vcl::TKzMAPISession*>(classic.FindComponent(u"Session"));
    ASSERT_NE(classicSession, nullptr);
    EXPECT_NE(dynamic_cast<vcl::TKzLogViewer*>(classic.FindComponent(u"Viewer")), nullptr);
    EXPECT_EQ(classicSession->OnAfterLogon.Name, u"AfterLogon");
    classicSession->OnAfterLogon(classicSession);
    auto* dialog = dynamic_cast<vcl::TKzMAPIFolderDialog*>(classic.FindComponent(u"Dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetMAPISession(), classicSession);
    bool valid = true;
    dialog->OnIsValidFolder(dialog, nullptr, valid);
    EXPECT_FALSE(valid);

    fmx::TForm styled(nullptr);
    styled.RegisterMethod(u"AfterLogon", afterLogon);
    ReadComponentText(u"object Main: TForm\r\n"
                      u"  object Session: TKzMAPISession\r\n    OnAfterLogon = AfterLogon\r\n  end\r\n"
                      u"  object Viewer: TKzLogViewer\r\n    MaxItems = 60\r\n  end\r\n"
                      u"end\r\n",
                      styled);
    auto* styledSession = dynamic_cast<fmx::TKzMAPISession*>(styled.FindComponent(u"Session"));
    ASSERT_NE(styledSession, nullptr);
    auto* styledViewer = dynamic_cast<fmx::TKzLogViewer*>(styled.FindComponent(u"Viewer"));
    ASSERT_NE(styledViewer, nullptr);
    EXPECT_EQ(styledViewer->GetMaxItems(), 60);
    styledSession->OnAfterLogon(styledSession);
    EXPECT_EQ(calls, (std::vector<String>{u"logon", u"logon"}));
    EXPECT_NE(WriteComponentText(styled).find(u"OnAfterLogon = AfterLogon"), String::npos);
}

} // namespace
