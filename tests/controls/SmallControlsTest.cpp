/*
 * Tests the small visual and non-visual controls: address label, font box, described image list,
 * form scaler and tray icon. The fixture puts a private user folder, desktop configuration and
 * opener script in place before the application object is first used, so the results do not depend
 * on the user's own settings. Label tests click real widgets and read back what the opener
 * received. Stream and form tests write an object, read it into a fresh one and compare, then feed
 * damaged data and check that the target is unchanged. Tray tests send the shell's messages to the
 * icon's window directly.
 */
#include "VCL.uKzDescriptionImageList.h"
#include "VCL.uKzFontComboBox.h"
#include "VCL.uKzFormScaler.h"
#include "VCL.uKzTrayIcon.h"
#include "VCL.uKzURLLabel.h"

#include <kz/desktop/QtHost.h>
#include <kz/rtl/Filers.h>
#include <kz/rtl/FormStreams.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <QApplication>

#include <QTest>
#include <algorithm>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace kz;
using namespace kz::vcl;
namespace fs = std::filesystem;

namespace {

// A user folder, a desktop and an opener of this test's own.
class Sandbox
{
public:
    // Sets the environment up for the whole process. The variables stay set after the destructor;
    // the next Sandbox has the same process id, so it points them at the same folder and creates
    // it anew.
    Sandbox() : Root(fs::temp_directory_path() / ("kz-controls-" + std::to_string(::getpid())))
    {
        fs::create_directories(Root / "home");
        fs::create_directories(Root / "data/applications");
        fs::create_directories(Root / "config");
        setenv("KZ_HOME", (Root / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (Root / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
        // A folder that does not exist: system-wide default programs must not supply a handler
        // that a test did not ask for.
        setenv("XDG_CONFIG_DIRS", (Root / "none").c_str(), 1);
        setenv("XDG_DATA_DIRS", "/usr/share", 1); // the MIME database
        // The script writes the number of its arguments and then each on its own line. One
        // argument "a b" gives "1" and "a b"; had it been split, the first line would be "2".
        std::ofstream(Root / "opener")
            << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << (Root / "opened").string() << "'\n";
        // The script is started as a program, so its file needs the execute permission.
        fs::permissions(Root / "opener", fs::perms::owner_all);
        setenv("KZ_OPENER", (Root / "opener").c_str(), 1);
    }
    ~Sandbox() { fs::remove_all(Root); }
    void Browser()
    {
        // Installs a program for web pages and mail addresses. Without this call the desktop has
        // no handler, and some tests count on that.
        std::ofstream(Root / "data/applications/kzweb.desktop")
            << "[Desktop Entry]\nType=Application\nName=Web\nExec=/bin/true %u\n";
        std::ofstream(Root / "config/mimeapps.list")
            << "[Default Applications]\ntext/html=kzweb.desktop\nx-scheme-handler/mailto=kzweb.desktop\n";
    }
    // Replaces the whole file, so a second call also removes the settings of the first.
    void Registry(const std::string& text) { std::ofstream(Root / "home/registry.reg") << text; }
    // The arguments the opener got, the count first; waits for the detached opener.
    std::vector<std::string> Opened()
    {
        std::vector<std::string> lines;
        // The opener runs on its own, so its file is polled: 200 rounds of 10 ms, about two
        // seconds at most, ending with the first lines found.
        for (int i = 0; i < 200 && lines.empty(); ++i) {
            QTest::qWait(10);
            std::ifstream in(Root / "opened");
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
        }
        // Removed so that the next click is judged by its own output.
        fs::remove(Root / "opened");
        return lines;
    }
    fs::path Root;
};

// `sandbox` is a member and so is built before SetUp runs, which means the environment is ready
// when Application() is called. TearDown destroys the form before the sandbox deletes its folders.
class SmallControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Application();
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 300);
    }
    void TearDown() override
    {
        form.reset();
        desktop::ProcessMessages();
    }
    Sandbox sandbox;
    std::unique_ptr<TForm> form;
};

TEST_F(SmallControlsTest, AddressesAreStoredWithoutTheirScheme)
{
    auto* label = new TKzURLLabel(form.get());
    struct
    {
        const char16_t* Given;
        const char16_t* Stored;
        TKzLinkType Type;
    } rows[] = {{u"http://kz.example/a", u"kz.example/a", TKzLinkType::ltHTTP},
                {u"mailto:me@kz.example", u"me@kz.example", TKzLinkType::ltMAILTO},
                {u"me@kz.example/x", u"me@kz.example/x", TKzLinkType::ltHTTP},
                {u"https://kz.example/s", u"https://kz.example/s", TKzLinkType::ltHTTP}};
    // The same label takes all rows in turn, so the type also has to change back from mail to web.
    for (const auto& row : rows) {
        label->SetURL(row.Given);
        EXPECT_EQ(label->GetURL(), row.Stored);
        EXPECT_EQ(label->GetLinkType(), row.Type);
    }
    label->SetShowPrefix(true);
    EXPECT_EQ(label->GetCaption(), u"https://kz.example/s"); // the secure scheme is not doubled
    label->SetURL(u"kz.example");
    EXPECT_EQ(label->GetCaption(), u"http://kz.example");
    // A caption set by hand is kept from now on, while the hint still follows the address.
    label->SetCaption(u"Our site");
    label->SetURL(u"kz.example/b");
    EXPECT_EQ(label->GetCaption(), u"Our site");
    EXPECT_EQ(label->GetHint(), u"http://kz.example/b");
    label->SetURLAsHint(false);
    EXPECT_EQ(label->GetHint(), u"");
}

// As long as the address is the default one, changing the link type swaps in the default of the
// other type. The prefix must change with it and not pile up.
TEST_F(SmallControlsTest, TheDefaultAddressesSwapWithoutADoubleScheme)
{
    auto* label = new TKzURLLabel(form.get());
    EXPECT_EQ(label->GetURL(), u"www.example.com");
    label->SetLinkType(TKzLinkType::ltMAILTO);
    EXPECT_EQ(label->GetURL(), u"info@example.com");
    label->SetShowPrefix(true);
    EXPECT_EQ(label->GetCaption(), u"mailto:info@example.com");
    label->SetLinkType(TKzLinkType::ltHTTP);
    EXPECT_EQ(label->GetCaption(), u"http://www.example.com");
}

TEST_F(SmallControlsTest, AClickOpensTheAddressAsOneArgument)
{
    sandbox.Browser();
    EXPECT_FALSE(GetProgramPathFromExt(u".html").empty());
    EXPECT_EQ(GetProgramPathFromExt(u".kz-nothing"), u"");
    auto* label = new TKzURLLabel(form.get());
    label->SetParent(form.get());
    // The blank and the semicolon would split the address or start a second command if it went
    // through a shell. It has to arrive as one argument.
    label->SetURL(u"http://kz.example/a b;touch x");
    // There and back again: unlike a default address, one that was set survives the change of
    // type.
    label->SetLinkType(TKzLinkType::ltMAILTO);
    label->SetLinkType(TKzLinkType::ltHTTP);
    EXPECT_TRUE(label->GetLinkable());
    form->Show();
    QWidget* w = desktop::NativeWidget(*label);
    QTest::mouseClick(w, Qt::LeftButton);
    EXPECT_EQ(sandbox.Opened(), (std::vector<std::string>{"1", "http://kz.example/a b;touch x"}));
    label->SetURL(u"https://kz.example/s");
    QTest::mouseClick(w, Qt::LeftButton);
    EXPECT_EQ(sandbox.Opened(), (std::vector<std::string>{"1", "https://kz.example/s"}));
    label->SetLabelType(TKzURLLabelType::ultPassive);
    EXPECT_EQ(label->GetFont().GetColor(), label->GetPassiveFont().GetColor());
    QTest::mouseClick(w, Qt::LeftButton);
    // The opener would start on its own and write a little later, so the test gives it time before
    // it takes the missing file as proof.
    QTest::qWait(100);
    EXPECT_FALSE(fs::exists(sandbox.Root / "opened"));
}

TEST_F(SmallControlsTest, AnOpenerThatCannotStartIsReported)
{
    setenv("KZ_OPENER", (sandbox.Root / "no-such-opener").c_str(), 1);
    auto* label = new TKzURLLabel(form.get());
    // Makes the label a link even though no desktop handler is installed, so the click gets as far
    // as the opener.
    label->SetLabelType(TKzURLLabelType::ultLink);
    label->SetURL(u"kz.example");
    std::vector<std::string> errors;
    // The click happens inside event handling, so the error arrives here and not as an exception
    // in the test.
    Application().OnException = [&](TObject*, const std::exception& e) { errors.push_back(e.what()); };
    label->SetParent(form.get());
    form->Show();
    QTest::mouseClick(desktop::NativeWidget(*label), Qt::LeftButton);
    // The handler refers to a local variable, so it is removed before the ASSERT below can leave
    // the function.
    Application().OnException = nullptr;
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 tests for a prefix. The next line then asks for more text after it:
    // the reason must be given too.
    EXPECT_EQ(errors[0].rfind("http://kz.example: \r", 0), 0u);
    EXPECT_GT(errors[0].size(), std::string("http://kz.example: \r").size());
}

// Browser() is not called, so the automatic label type finds no program for web or mail addresses
// and uses the passive look. The type ultLink does not ask and shows the link font.
TEST_F(SmallControlsTest, WithoutADesktopHandlerTheAutoLabelIsPassive)
{
    auto* label = new TKzURLLabel(form.get());
    EXPECT_FALSE(label->GetLinkable());
    EXPECT_EQ(label->GetFont().GetColor(), label->GetPassiveFont().GetColor());
    label->SetLinkType(TKzLinkType::ltMAILTO);
    EXPECT_FALSE(label->GetLinkable());
    label->SetLabelType(TKzURLLabelType::ultLink);
    EXPECT_EQ(label->GetFont().GetColor(), clBlue);
}

TEST_F(SmallControlsTest, TheLabelsFormTextReadsBack)
{
    form->SetName(u"Main");
    auto* label = new TKzURLLabel(form.get());
    label->SetName(u"Link1");
    label->SetParent(form.get());
    label->SetURL(u"mailto:me@kz.example");
    label->SetShowPrefix(true);
    label->SetLabelType(TKzURLLabelType::ultLink);
    String text = WriteComponentText(*form);
    // The address is stored without mailto:, so the type has to be in the text for the label to
    // read back correctly.
    EXPECT_NE(text.find(u"LinkType = ltMAILTO"), String::npos);
    TForm again(nullptr);
    ReadComponentText(text, again);
    EXPECT_EQ(WriteComponentText(again), text);
}

// Fonts are nested objects of their owner's form text: every property comes back.
TEST_F(SmallControlsTest, FontsReadBackFromTheFormText)
{
    form->SetName(u"Main");
    TForm plain(nullptr);
    plain.SetName(u"Plain");
    EXPECT_EQ(WriteComponentText(plain).find(u"Font."), String::npos); // a new form's font is not written

    form->GetFont().SetName(u"MS Sans Serif");
    form->GetFont().SetHeight(-13);
    auto* label = new TKzURLLabel(form.get());
    label->SetName(u"Link1");
    label->SetParent(form.get());
    TFont link;
    link.SetName(u"DejaVu Serif");
    link.SetColor(clRed);
    // 14 points at 96 pixels an inch are 14 * 96 / 72 = 18.67, rounded to 19; the text below has
    // it as Height -19.
    link.SetSize(14);
    link.SetStyle(TFontStyles{TFontStyle::fsBold, TFontStyle::fsStrikeOut});
    link.SetCharset(0);
    label->SetLinkFont(link);
    TFont passive;
    passive.SetName(u"DejaVu Sans Mono");
    passive.SetPitch(TFontPitch::fpFixed);
    passive.SetColor(clWindowText); // what a new font has, but not what a new label's link font has
    label->SetPassiveFont(passive);
    // Changes the label's own font through its getter; this has to reach the text just like a font
    // set as a whole.
    label->GetPassiveFont().SetStyle(TFontStyles{TFontStyle::fsItalic});

    String text = WriteComponentText(*form);
    // Two blanks of indentation belong to the form's properties, four to those of the label inside
    // it. The line end added in the search makes sure that the whole value matches.
    for (const char16_t* line :
         {u"  Font.Name = 'MS Sans Serif'", u"    LinkFont.Color = 255", u"    LinkFont.Height = -19",
          u"    LinkFont.Style = [fsBold, fsStrikeOut]", u"    LinkFont.Charset = 0",
          u"    PassiveFont.Pitch = fpFixed", u"    PassiveFont.Style = [fsItalic]"})
        EXPECT_NE(text.find(String(line) + u"\r\n"), String::npos) << ToUtf8(line);
    EXPECT_EQ(text.find(u".Size"), String::npos); // Height says it
    EXPECT_EQ(text.find(u"LinkFont.Pitch"), String::npos);

    TForm again(nullptr);
    ReadComponentText(text, again);
    auto* read = dynamic_cast<TKzURLLabel*>(again.FindComponent(u"Link1"));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(again.GetFont().SameAs(form->GetFont()));
    EXPECT_TRUE(read->GetLinkFont().SameAs(label->GetLinkFont()));
    EXPECT_EQ(read->GetLinkFont().GetSize(), 14);
    EXPECT_TRUE(read->GetPassiveFont().SameAs(label->GetPassiveFont()));
    EXPECT_EQ(read->GetPassiveFont().GetColor(), clWindowText);
    EXPECT_TRUE(read->GetFont().SameAs(read->GetPassiveFont())); // and it is the one shown
    EXPECT_EQ(WriteComponentText(again), text);

    // A form file may give the size in points.
    TForm sized(nullptr);
    ReadComponentText(u"object Sized: TForm\r\n  Font.Size = 12\r\nend\r\n", sized);
    // 12 * 96 / 72 = 16, negative because it is the height of the characters as a size in points
    // gives it.
    EXPECT_EQ(sized.GetFont().GetHeight(), -16);
}

TEST_F(SmallControlsTest, TheFontBoxListsAndSelectsFonts)
{
    auto* box = new TKzFontComboBox(form.get());
    box->SetParent(form.get());
    box->SetBounds(10, 10, 200, 24);
    form->Show();
    QApplication::processEvents();
    auto fonts = Screen().Fonts();
    ASSERT_FALSE(fonts.empty());
    ASSERT_EQ(box->ItemCount(), static_cast<Integer>(fonts.size()));
    EXPECT_EQ(box->GetItemIndex(), 0);
    String last = box->Item(box->ItemCount() - 1);
    // Names are matched without regard to case and outer blanks, but the list's own spelling is
    // returned.
    box->SetSelectedFontName(u"  " + UpperCase(last) + u" ");
    EXPECT_EQ(box->GetSelectedFontName(), last);
    // An unknown name leaves the selection as it was.
    box->SetSelectedFontName(u"No Such Font");
    EXPECT_EQ(box->GetSelectedFontName(), last);
    // Painting the list draws the TrueType picture of an outline font.
    Integer outline = -1;
    for (Integer i = 0; i < box->ItemCount() && outline < 0; ++i)
        if (box->IsTrueType(i)) outline = i;
    ASSERT_GE(outline, 0);
    box->SetItemIndex(outline);
    // The list has to be open and painted before the picture is looked at, hence the grab whose
    // result is not used.
    box->SetDroppedDown(true);
    QApplication::processEvents();
    desktop::NativeWidget(*box)->grab();
    box->SetDroppedDown(false);
    TCanvas& tt = box->GetTTBitmap().GetCanvas();
    EXPECT_EQ(tt.GetPixel(0, 0), clGray);
    EXPECT_EQ(tt.GetPixel(7, 8), clBlack);
    EXPECT_NE(tt.GetPixel(11, 11), clBlack);
}

// The two pictures differ in colour and shape, so a mix-up of the positions would show in the PNG
// comparison. After the round trip the same data is damaged in several ways; each failed load must
// leave the list and the stream's position as they were.
TEST_F(SmallControlsTest, DescribedImagesRoundTripAndBadStreamsChangeNothing)
{
    TKzDescriptionImageList list(nullptr), other(nullptr);
    TBitmap red(16, 16), blue(16, 16);
    red.GetCanvas().Brush().SetColor(clRed);
    red.GetCanvas().FillRect(Rect(2, 2, 14, 14));
    blue.GetCanvas().Brush().SetColor(clBlue);
    blue.GetCanvas().FillRect(Rect(0, 0, 16, 8));
    EXPECT_EQ(list.Add(u"Red", red), 0);
    EXPECT_EQ(list.Add(u"second", blue), 1);
    EXPECT_EQ(list.getImageIndex(u"  SECOND "), 1);
    EXPECT_EQ(list.getImageIndex(u"green"), -1);
    TBytesStream s;
    list.SaveToStream(s);
    TBytes saved = s.Bytes();
    s.SetPosition(0);
    other.LoadFromStream(s);
    // Loading reads exactly its own data, so more could follow in the same stream.
    EXPECT_EQ(s.GetPosition(), s.GetSize());
    EXPECT_EQ(other.Count(), 2);
    EXPECT_EQ(other.GetDescriptions().ToVector(), (std::vector<String>{u"Red", u"second"}));
    EXPECT_EQ(other.PictureAsPng(1), list.PictureAsPng(1));

    // Cut near the start, in the middle and one byte before the end, so that the end comes while
    // different parts are being read.
    for (std::size_t cut : {std::size_t(3), saved.size() / 2, saved.size() - 1}) {
        TBytesStream bad(TBytes(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_THROW(other.LoadFromStream(bad), EReadError);
        EXPECT_EQ(bad.GetPosition(), 0);
        EXPECT_EQ(other.Count(), 2);
        EXPECT_EQ(other.GetDescriptions().Count(), 2);
    }
    // A whole stream whose strip is no picture changes nothing either.
    TBytes damaged = saved;
    const Byte signature[] = {0x89, 'P', 'N', 'G'};
    // Finds the strip by the first four bytes of the PNG signature. The full signature of 8 bytes
    // is kept and all after it is overwritten, so the damage shows only when the picture is
    // decoded.
    auto strip = std::search(damaged.begin(), damaged.end(), std::begin(signature), std::end(signature));
    ASSERT_NE(strip, damaged.end());
    std::fill(strip + 8, damaged.end(), Byte{0xAB});
    TBytesStream bad(damaged);
    EXPECT_THROW(other.LoadFromStream(bad), EReadError);
    EXPECT_EQ(bad.GetPosition(), 0);
    EXPECT_EQ(other.Count(), 2);
    EXPECT_EQ(other.GetDescriptions().ToVector(), (std::vector<String>{u"Red", u"second"}));
    // A count far above the strings that follow is no capacity to trust.
    TBytesStream big;
    {
        TWriter w(big);
        // Announces two billion strings but writes one; the end mark of the list decides how many
        // are read.
        w.WriteInteger(2000000000);
        w.WriteListBegin();
        w.WriteString(u"only");
        w.WriteListEnd();
    }
    big.SetPosition(0);
    other.LoadDescriptionsFromStream(big);
    EXPECT_EQ(other.GetDescriptions().ToVector(), (std::vector<String>{u"only"}));
}

// A list of any image size reads back from its own stream; a strip that does not fit the size the
// stream records is refused.
TEST_F(SmallControlsTest, DescribedImagesOfAnySizeReadBack)
{
    // Makes a list of two pictures of the given size, described by the number of their colour.
    auto described = [](Integer width, Integer height) {
        auto list = std::make_unique<TKzDescriptionImageList>(nullptr);
        list->SetWidth(width);
        list->SetHeight(height);
        for (TColor colour : {clRed, clBlue}) {
            TBitmap image(width, height);
            image.GetCanvas().Brush().SetColor(colour);
            image.GetCanvas().FillRect(Rect(1, 1, width - 1, height / 2));
            EXPECT_NE(list->Add(u"c" + IntToStr(colour), image), -1);
        }
        return list;
    };
    // Includes a size that is not square, so swapped width and height would be noticed. The
    // reading list is new and must take the size from the stream.
    for (auto [width, height] : {std::pair{16, 16}, {32, 32}, {48, 24}}) {
        auto list = described(width, height);
        TBytesStream s;
        list->SaveToStream(s);
        s.SetPosition(0);
        TKzDescriptionImageList other(nullptr);
        other.LoadFromStream(s);
        EXPECT_EQ(other.GetWidth(), width);
        EXPECT_EQ(other.GetHeight(), height);
        ASSERT_EQ(other.Count(), 2);
        EXPECT_EQ(other.PictureAsPng(1), list->PictureAsPng(1));
        EXPECT_EQ(other.getImageIndex(u"c" + IntToStr(clBlue)), 1);
    }

    // Streams whose strip is another size than the one they record.
    TBytes strip16 = described(16, 16)->GetBitmap(); // 32 x 16
    TBytes strip24 = described(24, 24)->GetBitmap(); // 48 x 24
    // Each row breaks the fit differently: 32x32 has the wrong height; 24x16 divides the width of
    // 48 but not the height of 24; 64x16 is wider than the whole strip; a width of 0 cannot divide
    // anything; and 32 is no multiple of 20.
    struct
    {
        Integer Width, Height;
        const TBytes& Strip;
    } const misfits[] = {
        {32, 32, strip16}, {24, 16, strip24}, {64, 16, strip16}, {0, 16, strip16}, {20, 16, strip16}};
    for (const auto& m : misfits) {
        TBytesStream bad;
        {
            // Writes by hand the order that loading expects: count, descriptions, width, height,
            // strip length, strip. The block ends the writer before the stream is rewound, so
            // nothing is left in its buffer.
            TWriter w(bad, 1024);
            w.WriteInteger(1);
            w.WriteListBegin();
            w.WriteString(u"one");
            w.WriteListEnd();
            w.WriteInteger(m.Width);
            w.WriteInteger(m.Height);
            w.WriteInteger(static_cast<Int64>(m.Strip.size()));
            w.Write(m.Strip.data(), static_cast<Int64>(m.Strip.size()));
        }
        bad.SetPosition(0);
        // A filled list of another size, so a load that fails halfway would show in its width, its
        // count or its descriptions.
        auto list = described(32, 32);
        EXPECT_THROW(list->LoadFromStream(bad), EReadError) << m.Width << "x" << m.Height;
        EXPECT_EQ(list->GetWidth(), 32);
        EXPECT_EQ(list->Count(), 2);
        EXPECT_EQ(list->GetDescriptions().Count(), 2);
    }
}

// The scaler acts when it is created, so AllowScaling, the font and the design state are set
// beforehand. Only the form in the designer has its font replaced and its scrolling turned off;
// the running one keeps its font.
TEST_F(SmallControlsTest, TheScalerFollowsAllowScalingAndFixesFormsInTheDesigner)
{
    EXPECT_TRUE(desktop::ProcessDPIAware());
    EXPECT_EQ(Screen().GetPixelsPerInch(), 96);
    AllowScaling = false;
    new TKzFormScaler(form.get());
    EXPECT_FALSE(form->GetScaled());
    // Global to the program: it is switched on for the forms below and stays on when the test
    // ends.
    AllowScaling = true;
    TForm designed(nullptr);
    designed.GetFont().SetName(u"MS Sans Serif");
    designed.SetDesigning(true);
    new TKzFormScaler(&designed);
    EXPECT_EQ(designed.GetFont().GetName(), u"Tahoma");
    EXPECT_EQ(designed.GetFont().GetSize(), 8);
    EXPECT_FALSE(designed.GetAutoScroll());
    EXPECT_FALSE(designed.GetVertScrollBarVisible());
    TForm running(nullptr);
    running.GetFont().SetName(u"MS Sans Serif");
    new TKzFormScaler(&running);
    EXPECT_EQ(running.GetFont().GetName(), u"MS Sans Serif");
    EXPECT_TRUE(running.GetScaled());
}

// The tray's logic through its own window; a real tray is in the tests under a virtual display.
TEST_F(SmallControlsTest, TrayCallbacksHintsAndBalloonSwitches)
{
    auto* tray = new TKzTrayIcon(form.get());
    auto* menu = new TPopupMenu(form.get());
    auto* open = new TMenuItem(form.get());
    int opened = 0, dbl = 0;
    open->OnClick = [&](TObject*) { ++opened; };
    menu->Items().Add(open);
    tray->SetPopupMenu(menu);
    tray->OnDblClick = [&](TObject*) { ++dbl; };
    // Plays the shell's part: the tray's window gets the callback message with the mouse or
    // balloon event as its last parameter.
    auto send = [&](LongWord event) {
        desktop::SendMessage(tray->GetHandle(), desktop::WM_USER + 1, 0, event);
    };
    send(desktop::WM_LBUTTONDBLCLK);
    EXPECT_EQ(dbl, 1); // no default item yet
    // With an enabled default item a double click runs that item in place of OnDblClick. Once the
    // item is disabled the event is raised again, so `dbl` goes from 1 to 2.
    open->SetDefault(true);
    send(desktop::WM_LBUTTONDBLCLK);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(dbl, 1);
    open->SetEnabled(false);
    send(desktop::WM_LBUTTONDBLCLK);
    EXPECT_EQ(dbl, 2);
    int balloons = 0;
    tray->OnBalloonClicked = [&](TObject*) { ++balloons; };
    send(desktop::NIN_BALLOONUSERCLICK);
    EXPECT_EQ(balloons, 1);
    menu->SetAutoPopup(false);
    send(desktop::WM_RBUTTONUP); // shows nothing, so nothing waits

    tray->SetIconHint(u"Short|Long text");
    TBitmap picture(16, 16);
    TIcon icon;
    icon.SetHandle(TIcon::CreateHandle(picture.NativeImage()));
    tray->SetIcon(icon); // no tray on this platform: the add fails and is not reported
    EXPECT_EQ(String(tray->GetIconData().szTip), u"Short");
    // The tip field holds 128 characters with its closing zero, which leaves 127 of the 200. The
    // balloon's title below is cut in the same way, to 63 of 100.
    tray->SetIconHint(String(200, u'x'));
    tray->SetActive(false);
    tray->SetActive(true);
    EXPECT_EQ(String(tray->GetIconData().szTip).size(), 127u);

    tray->ShowBalloonTip(TKzTrayIconBalloonType::btWarning, String(100, u't'), u"text");
    EXPECT_EQ(String(tray->GetIconData().szInfoTitle).size(), 63u);
    EXPECT_EQ(tray->GetIconData().dwInfoFlags, desktop::NIIF_WARNING);
    // No timeout was set, so this is the default.
    EXPECT_EQ(tray->GetIconData().Union.uTimeout, 3000u);
    sandbox.Registry("[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer]\n"
                     "\"TaskbarNoNotification\"=dword:00000001\n");
    tray->ShowBalloonTip(TKzTrayIconBalloonType::btInfo, u"off", u"text");
    EXPECT_NE(String(tray->GetIconData().szInfoTitle), u"off"); // refused before the shell
    // This replaces the policy written before, so the second refusal comes from EnableBalloonTips
    // alone. In both cases the title still being the old one shows that the data was not touched.
    sandbox.Registry("[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced]\n"
                     "\"EnableBalloonTips\"=dword:00000000\n");
    EXPECT_FALSE(tray->ShowBalloonTip(TKzTrayIconBalloonType::btInfo, u"off", u"text"));
    EXPECT_NE(String(tray->GetIconData().szInfoTitle), u"off");
}

TEST_F(SmallControlsTest, TheTrayIconsFormTextReadsBack)
{
    form->SetName(u"Main");
    auto* tray = new TKzTrayIcon(form.get());
    tray->SetName(u"Tray1");
    tray->SetIconHint(u"Kz");
    // Differs from the default of 3000; a default value would not be written.
    tray->SetBalloonTipTimeout(5000);
    auto* menu = new TPopupMenu(form.get());
    menu->SetName(u"Menu1");
    // The menu is a component of its own, so the tray's text refers to it by name and reading has
    // to join the two again.
    tray->SetPopupMenu(menu);
    String text = WriteComponentText(*form);
    EXPECT_NE(text.find(u"BalloonTipTimeout = 5000"), String::npos);
    TForm again(nullptr);
    ReadComponentText(text, again);
    EXPECT_EQ(WriteComponentText(again), text);
}

} // namespace
