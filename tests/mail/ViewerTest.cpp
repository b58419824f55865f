// The classic face's property and field viewers, shown by the core and used by clicks.
#include "MailFixture.h"
#include "UiHelpers.h"

#include <VCL.fKzMAPIFields.h>
#include <VCL.fKzMAPIProperties.h>
#include <VCL.uKzMAPISession.h>

#include <kz/desktop/QtHost.h>
#include <kz/rtl/Format.h>

#include <QHeaderView>
#include <QPushButton>
#include <QTest>

using namespace kz;
using namespace mailtest;

namespace {

class ViewerTest : public MailHome
{
protected:
    void SetUp() override
    {
        MailHome::SetUp();
        vcl::Application();
        session = std::make_unique<vcl::TKzMAPISession>(nullptr);
        session->Logon();
        store = session->OpenDefaultMsgStore(malBestAccess, false);
    }
    void TearDown() override
    {
        store = nullptr;
        session.reset();
        MailHome::TearDown();
    }
    Ref<IKzMAPIFolder> Inbox() { return store->GetDefaultFolder(2, 0, 0); }
    static QPushButton* Button(QWidget* w, const QString& text)
    {
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    static QStringList ColumnTexts(QTreeWidget* list, int column)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(column);
        return out;
    }
    static void ClickRow(QTreeWidget* list, int row, Qt::KeyboardModifiers mods = {})
    {
        QRect r = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, r.center());
    }
    std::unique_ptr<vcl::TKzMAPISession> session;
    Ref<IKzMAPIMsgStore> store;
};

TEST_F(ViewerTest, PropertiesAreListedSortedCopiedAndClosedByEscape)
{
    Ref<IKzMAPIFolder> inbox = Inbox();
    WhenModal([&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "MAPI Properties");
        auto* list = w->findChild<QTreeWidget*>();
        QStringList headers;
        for (int c = 0; c < list->columnCount(); ++c)
            headers << list->headerItem()->text(c);
        EXPECT_EQ(headers, (QStringList{"Tag", "PropName", "Type", "Value", "PropID", "PropGUID"}));
        QStringList tags = ColumnTexts(list, 0), sorted = tags;
        std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.toLower() < b.toLower(); });
        EXPECT_EQ(tags, sorted) << "sorted by tag at first";
        QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {},
                          QPoint(list->header()->sectionViewportPosition(1) + 10, 5));
        QStringList names = ColumnTexts(list, 1), byName = names;
        std::sort(byName.begin(), byName.end(), [](auto& a, auto& b) { return a.toLower() < b.toLower(); });
        EXPECT_EQ(names, byName);
        int row = names.indexOf("PR_DISPLAY_NAME");
        ASSERT_GE(row, 0);
        EXPECT_EQ(list->topLevelItem(row)->text(3), "Inbox");
        EXPECT_EQ(list->topLevelItem(row)->text(2), "UNICODE");
        EXPECT_EQ(list->topLevelItem(row)->text(0), "$3001001F");
        ClickRow(list, row);
        ClickRow(list, names.indexOf("PR_CONTENT_COUNT"), Qt::ControlModifier);
        Shot(w, "property-viewer");
        QTest::mouseClick(Button(w, "&To Clipboard"), Qt::LeftButton);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    KzShowProperties(*inbox);
    String text = vcl::Clipboard().GetAsText();
    EXPECT_EQ(text, Format(u"%-40s - %-15s - %-15s - %-20s - %s \r\n%-40s - %-15s - %-15s - %-20s - %s \r\n",
                           {u"$36020003", u"PR_CONTENT_COUNT", u"1", u"", u"LONG", u"$3001001F",
                            u"PR_DISPLAY_NAME", u"Inbox", u"", u"UNICODE"}));
}

TEST_F(ViewerTest, ValuesAreShownAsTheViewerFormatsThem)
{
    auto value = [](LongWord tag, Variant v) {
        TKzMAPIPropValue p;
        p.Def.Tag = tag;
        p.Name = u"X";
        p.Value = std::move(v);
        return p;
    };
    EXPECT_EQ(vcl::PropertyRowTexts(value(0x0037001E, String(50, u'x')))[3], String(40, u'x'));
    EXPECT_EQ(vcl::PropertyRowTexts(value(0x10000102, TBytes{65, 0, 66}))[3], u"410042 (A 0B)");
    EXPECT_EQ(vcl::PropertyRowTexts(value(0x1000000A, Variant(1)))[3], u"<error>");
    EXPECT_EQ(vcl::PropertyRowTexts(value(0x1000000D, Variant(1)))[2], u"type 13 is not implemented.");
    EXPECT_EQ(vcl::PropertyRowTexts(value(0x00010003, Variant(1)))[0], u"$10003");
    TKzMAPIPropValue named = value(0x80000003, Variant(5));
    named.Def.Named = true;
    named.Def.Guid = PS_INTERNET_HEADERS;
    std::vector<String> row = vcl::PropertyRowTexts(named);
    EXPECT_EQ(row[4], u"") << "a numeric id of 0 shows nothing";
    EXPECT_EQ(row[5], u"{00020386-0000-0000-C000-000000000046}");
    named.Def.ID = 0x8501;
    EXPECT_EQ(vcl::PropertyRowTexts(named)[4], u"00008501");
}

TEST_F(ViewerTest, FieldsShowEveryRowAndCopyTheSelectedOnes)
{
    AddMessage(Personal, "1700000005.5.host", "Second");
    Ref<IKzMAPITable> contents = Inbox()->GetContentsTable(0);
    vcl::Clipboard().SetAsText(u"old");
    WhenModal([&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "MAPI Fields");
        auto* list = w->findChild<QTreeWidget*>();
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->headerItem()->text(1), "PR_SUBJECT");
        EXPECT_EQ(ColumnTexts(list, 1), (QStringList{"Welcome", "Second"}));
        QTest::mouseClick(Button(w, "&To Clipboard"), Qt::LeftButton);
        EXPECT_EQ(vcl::Clipboard().GetAsText(), u"") << "nothing selected empties the clipboard";
        ClickRow(list, 1);
        Shot(w, "field-viewer");
        QTest::mouseClick(Button(w, "&To Clipboard"), Qt::LeftButton);
        QTest::mouseClick(Button(w, "&Close"), Qt::LeftButton);
    });
    KzShowFields(contents.Get());
    String text = vcl::Clipboard().GetAsText();
    EXPECT_EQ(text.substr(0, 13), u"PR_ENTRYID = ");
    EXPECT_NE(text.find(u"\r\nPR_SUBJECT = Second\r\nPR_SENDER_NAME = Ann Smith\r\n"), String::npos)
        << ToUtf8(text);
}

TEST_F(ViewerTest, NoTableIsRefusedBeforeAnyForm)
{
    try {
        KzShowFields(nullptr);
        FAIL();
    } catch (const EKzMAPIException& e) {
        EXPECT_EQ(e.ErrorCode(), E_INVALIDARG);
        EXPECT_EQ(e.Message(), u"No table supplied");
    }
}

TEST_F(ViewerTest, TheValueColumnTakesTheWidthTheOthersLeave)
{
    vcl::TFrmKzMAPIProperties form(nullptr);
    form.SetPropObj(*Inbox());
    form.Show();
    auto* list = static_cast<QTreeWidget*>(form.lvProps->NativeWidget());
    for (Integer width : {800, 1200, 950}) {
        form.SetWidth(width);
        QApplication::processEvents();
        int others = 0;
        for (int c = 0; c < list->columnCount(); ++c)
            others += c == 3 ? 0 : list->columnWidth(c);
        EXPECT_EQ(list->columnWidth(3), list->viewport()->width() - others) << width;
        EXPECT_GT(list->columnWidth(3), 250) << width;
    }
    Shot(desktop::NativeWidget(form), "vcl-property-viewer-wide");
    form.Hide();
}

} // namespace
