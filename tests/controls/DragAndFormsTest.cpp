// Drag and drop between the small controls by real mouse input, the controls' inherited
// properties, and their event handlers and inherited properties in form files.
#include "VCL.fKzWaitDlg.h"
#include "VCL.uKzFontComboBox.h"
#include "VCL.uKzTrayIcon.h"
#include "VCL.uKzURLLabel.h"

#include <kz/desktop/QtHost.h>
#include <kz/desktop/Shell.h>
#include <kz/rtl/FormStreams.h>
#include <kz/rtl/Strings.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace kz;
using namespace kz::vcl;

namespace {

// Gives the Qt widget behind a control, so a test can read what Qt really holds (tool tip, frame,
// focus policy, cursor position) next to what the control's own getters say.
QWidget* Widget(const TControl& control)
{
    return desktop::NativeWidget(control);
}

// The stage for the drag tests: a shown form with a source (`box`), a label that accepts that
// source (`taker`) and a label without OnDragOver (`refuser`). The handlers only record; the tests
// send mouse input to the form's window and compare the records afterwards.
class DragTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt allows no widget before its application object exists, so this comes before the form.
        Application();
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 300);
        // The form owns the controls made with it, so the fixture keeps plain pointers and deletes
        // none of them in TearDown.
        box = new TKzFontComboBox(form.get());
        box->SetParent(form.get());
        box->SetBounds(10, 10, 180, 24);
        taker = new TKzURLLabel(form.get());
        taker->SetParent(form.get());
        taker->SetBounds(10, 100, 150, 30);
        // Keeps the area of 150 by 30 whatever the caption measures, so that the points the tests
        // aim at stay inside the label.
        taker->SetAutoSize(false);
        refuser = new TKzURLLabel(form.get());
        refuser->SetParent(form.get());
        refuser->SetBounds(200, 100, 150, 30);
        refuser->SetAutoSize(false);
        taker->OnDragOver = [this](TObject*, TObject* source, Integer x, Integer y, TDragState state,
                                   bool& accept) {
            overStates.push_back(state);
            // Accepts `box` and no other source. A test that drags something else has to replace
            // this handler.
            accept = source == box;
            overSource = source;
        };
        taker->OnDragDrop = [this](TObject* sender, TObject* source, Integer x, Integer y) {
            drops.push_back({sender, source, x, y});
        };
        box->OnEndDrag = [this](TObject*, TObject* target, Integer x, Integer y) {
            ends.push_back({target, x, y});
        };
        box->OnStartDrag = [this](TObject*, TObject*&) { ++starts; };
        form->Show();
        // A widget has its native window only after it was created for showing, so the handle is
        // fetched after Show.
        window = Widget(*form)->windowHandle();
        // Input goes to the native window, which must be on the screen first. A fatal failure in
        // SetUp also keeps the test body from running with no usable window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override
    {
        form.reset();
        // Events still queued are handled here, after the form is gone, and do not run into the
        // next test.
        QApplication::processEvents();
    }
    // A point of a control in the window's coordinates.
    QPoint At(const TControl& control, int x, int y) const
    {
        // Input is sent in the window's coordinates while the tests think in a control's own:
        // point (40, 12) of `taker`, which lies at (10, 100), becomes (50, 112).
        return Widget(control)->mapTo(Widget(*form), QPoint(x, y));
    }
    Qt::CursorShape Cursor() const
    {
        // Qt returns null when no override cursor is set; the arrow stands for that case.
        return QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
    }

    // One OnDragDrop call as it arrived; X and Y are in the target's coordinates.
    struct Drop
    {
        TObject* Sender;
        TObject* Source;
        Integer X, Y;
    };
    // One OnEndDrag call. Target is null when the drag was refused or cancelled.
    struct End
    {
        TObject* Target;
        Integer X, Y;
    };
    std::unique_ptr<TForm> form;
    TKzFontComboBox* box = nullptr;
    TKzURLLabel* taker = nullptr;
    TKzURLLabel* refuser = nullptr;
    QWindow* window = nullptr;
    std::vector<TDragState> overStates;
    TObject* overSource = nullptr;
    std::vector<Drop> drops;
    std::vector<End> ends;
    int starts = 0;
};

// Follows one whole drag: the press starts it, a refusing label and an accepting one are crossed,
// and the release drops. `refuser` has no handler, so it leaves no trace in `overStates`.
TEST_F(DragTest, AnAutomaticDragDropsOnAControlThatAccepts)
{
    box->SetDragMode(TDragMode::dmAutomatic);
    // Set to something other than the default so that the cursor seen over `taker` can only come
    // from this property.
    box->SetDragCursor(crHandPoint);
    QTest::mousePress(window, Qt::LeftButton, {}, At(*box, 20, 12));
    EXPECT_TRUE(box->Dragging());
    EXPECT_FALSE(box->GetDroppedDown()) << "the press starts the drag and opens nothing";
    EXPECT_EQ(starts, 1);

    QTest::mouseMove(window, At(*refuser, 30, 10));
    EXPECT_EQ(Cursor(), Qt::ForbiddenCursor) << "a control without OnDragOver refuses";
    QTest::mouseMove(window, At(*taker, 30, 10));
    EXPECT_EQ(Cursor(), Qt::PointingHandCursor) << "an accepting target shows the drag cursor";
    QTest::mouseMove(window, At(*taker, 40, 12));
    QTest::mouseRelease(window, Qt::LeftButton, {}, At(*taker, 40, 12));

    // `taker` is entered once, so one dsDragEnter heads the list; the drop ends the drag without a
    // dsDragLeave.
    EXPECT_EQ(overStates, (std::vector<TDragState>{TDragState::dsDragEnter, TDragState::dsDragMove,
                                                   TDragState::dsDragMove}));
    EXPECT_EQ(overSource, box);
    // Fatal, because the next lines index the first element.
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].Sender, taker);
    EXPECT_EQ(drops[0].Source, box);
    // The drop reports the release point in the target's coordinates, (40, 12), and not the
    // window's (50, 112).
    EXPECT_EQ(drops[0].X, 40);
    EXPECT_EQ(drops[0].Y, 12);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].Target, taker);
    EXPECT_FALSE(box->Dragging());
    // An override cursor covers the whole application until it is restored, so a drag must take
    // back each one it set. Null means that none is left.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A drag without a drop still raises OnEndDrag once, with a null target. Both ways to get there
// are tried in turn on the same source, which also shows that a new drag can follow a refused one.
TEST_F(DragTest, RefusedAndCancelledDragsEndWithoutATarget)
{
    box->SetDragMode(TDragMode::dmAutomatic);
    // Released over a control that refuses.
    QTest::mousePress(window, Qt::LeftButton, {}, At(*box, 20, 12));
    QTest::mouseMove(window, At(*refuser, 30, 10));
    QTest::mouseRelease(window, Qt::LeftButton, {}, At(*refuser, 30, 10));
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].Target, nullptr);
    // Escape over a control that accepts.
    QTest::mousePress(window, Qt::LeftButton, {}, At(*box, 20, 12));
    QTest::mouseMove(window, At(*taker, 30, 10));
    // The button is still down here: Escape alone has to end the drag.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(box->Dragging());
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[1].Target, nullptr);
    // The late release belongs to a drag that is already over, so it may add neither a drop nor a
    // third end.
    QTest::mouseRelease(window, Qt::LeftButton, {}, At(*taker, 30, 10));
    EXPECT_TRUE(drops.empty());
    EXPECT_EQ(ends.size(), 2u);
}

// With manual dragging the control's code decides: BeginDrag(false, 8) arms a drag that really
// starts once the mouse has moved 8 pixels. OnStartDrag marks that moment, while Dragging() is
// already true from the press on.
TEST_F(DragTest, AManualDragWaitsForItsThreshold)
{
    // A manual control's press is its own: the box opens its list, no drag starts.
    QTest::mouseClick(window, Qt::LeftButton, {}, At(*box, 170, 12));
    EXPECT_TRUE(box->GetDroppedDown());
    EXPECT_FALSE(box->Dragging());
    // The open list is a popup that takes mouse input, so it is closed before the drag begins.
    box->SetDroppedDown(false);
    EXPECT_EQ(starts, 0);

    int labelStarts = 0;
    refuser->OnStartDrag = [&](TObject*, TObject*&) { ++labelStarts; };
    refuser->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, Integer, Integer) {
        if (button == TMouseButton::mbLeft) refuser->BeginDrag(false, 8);
    };
    // Replaces the fixture's handler, which would refuse `refuser` as a source.
    taker->OnDragOver = [](TObject*, TObject*, Integer, Integer, TDragState, bool& accept) { accept = true; };
    QTest::mousePress(window, Qt::LeftButton, {}, At(*refuser, 20, 12));
    EXPECT_TRUE(refuser->Dragging());
    // From (20, 12) to (24, 14) is 4 across and 2 down, together 6, less than the 8 given to
    // BeginDrag.
    QTest::mouseMove(window, At(*refuser, 24, 14));
    EXPECT_EQ(labelStarts, 0) << "6 pixels are below the threshold";
    // From (220, 112) to (20, 110) in the window: far past the threshold, so the armed drag starts
    // and finds its target in the same move.
    QTest::mouseMove(window, At(*taker, 10, 10));
    EXPECT_EQ(labelStarts, 1);
    QTest::mouseRelease(window, Qt::LeftButton, {}, At(*taker, 10, 10));
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].Source, refuser);
}

// The drag must let go of a source that is destroyed while the button is down: no drop follows,
// and the cursor is restored. TearDown also relies on the deleted control having left its owner,
// since the form is destroyed after it.
TEST_F(DragTest, ASourceFreedDuringItsDragEndsIt)
{
    box->SetDragMode(TDragMode::dmAutomatic);
    QTest::mousePress(window, Qt::LeftButton, {}, At(*box, 20, 12));
    delete box;
    // `taker`'s OnDragOver compares its source with this member, so it must not keep the old
    // address.
    box = nullptr;
    QTest::mouseMove(window, At(*taker, 30, 10));
    QTest::mouseRelease(window, Qt::LeftButton, {}, At(*taker, 30, 10));
    EXPECT_TRUE(drops.empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A form that is not shown yet; tests that need focus or a layout show it themselves.
class InheritedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Application();
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 300);
    }
    std::unique_ptr<TForm> form;
};

TEST_F(InheritedTest, HintsShowOnlyWhereTheyAreShown)
{
    auto* label = new TKzURLLabel(form.get());
    label->SetParent(form.get());
    label->SetURL(u"kz.example/help");
    // No hint was set: the label takes it from its address. The hint text and its display are
    // separate, so the Qt tool tip stays empty until ShowHint is on.
    EXPECT_EQ(label->GetHint(), u"kz.example/help");
    EXPECT_TRUE(Widget(*label)->toolTip().isEmpty()) << "the form shows no hints";
    form->SetShowHint(true);
    EXPECT_TRUE(label->GetShowHint()) << "ParentShowHint follows the form";
    EXPECT_EQ(Widget(*label)->toolTip(), "kz.example/help");
    // Setting the property on the label itself ends its tie to the form, which is why
    // ParentShowHint turns false.
    label->SetShowHint(false);
    EXPECT_FALSE(label->GetParentShowHint());
    EXPECT_TRUE(Widget(*label)->toolTip().isEmpty());
}

// Properties that a control takes from its parent, checked on the control and, where Qt shows
// them, on the widget too. The steps build on one another: the tab order changed in the middle
// decides where the focus goes later.
TEST_F(InheritedTest, ColourFrameTabOrderAndAnchorsFollowTheParent)
{
    auto* first = new TKzFontComboBox(form.get());
    auto* second = new TKzFontComboBox(form.get());
    auto* third = new TKzFontComboBox(form.get());
    for (TKzFontComboBox* box : {first, second, third})
        box->SetParent(form.get());
    form->Show();
    EXPECT_EQ(first->GetColor(), clWindow);
    // `first` stays untouched as the counterpart: a font box has its own colour until ParentColor
    // is set.
    second->SetParentColor(true);
    form->SetColor(TColor(0x00FFFF));
    EXPECT_EQ(second->GetColor(), TColor(0x00FFFF));
    EXPECT_EQ(first->GetColor(), clWindow);

    EXPECT_TRUE(static_cast<QComboBox*>(Widget(*first))->hasFrame());
    form->SetCtl3D(false);
    EXPECT_FALSE(first->GetCtl3D()) << "ParentCtl3D follows the form";
    EXPECT_FALSE(static_cast<QComboBox*>(Widget(*first))->hasFrame());

    EXPECT_EQ(first->GetTabOrder(), 0);
    // The boxes start as 0, 1, 2 in the order they got their parent. Moving `second` to 0 pushes
    // `first` to 1, and `third` stays at 2.
    second->SetTabOrder(0);
    EXPECT_EQ(first->GetTabOrder(), 1);
    // The Tab key goes from the second box to the first, not to the third.
    Widget(*form)->activateWindow();
    // Qt gives the keyboard focus to widgets of the active window, so without this the Tab key
    // would have no receiver.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Widget(*form)));
    second->SetFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    // A combo box may hand its focus to a child widget, so a descendant counts as well.
    EXPECT_TRUE(focused == Widget(*first) || Widget(*first)->isAncestorOf(focused));
    first->SetTabStop(false);
    // Without a tab stop the box leaves the Tab chain but can still be focused with the mouse.
    EXPECT_EQ(Widget(*first)->focusPolicy(), Qt::ClickFocus);

    first->SetBounds(10, 10, 100, 24);
    first->SetAnchors(TAnchors{TAnchorKind::akLeft, TAnchorKind::akTop, TAnchorKind::akRight});
    second->SetBounds(300, 250, 80, 24);
    second->SetAnchors(TAnchors{TAnchorKind::akRight, TAnchorKind::akBottom});
    // The form grows by 100 both ways. `first` keeps both side distances and widens from 100 to
    // 200; `second` keeps its distance to the right and bottom edges and moves from (300, 250) to
    // (400, 350).
    form->SetBounds(0, 0, 500, 400);
    QApplication::processEvents();
    EXPECT_EQ(first->GetLeft(), 10);
    EXPECT_EQ(first->GetWidth(), 200) << "anchored left and right, it stretches";
    EXPECT_EQ(second->GetLeft(), 400);
    EXPECT_EQ(second->GetTop(), 350);
    EXPECT_EQ(second->GetWidth(), 80);
}

// All handlers write to one list, so the test checks the order of the events and not just that
// they came.
TEST_F(InheritedTest, TheFontBoxReportsChoicesKeysAndFocus)
{
    auto* box = new TKzFontComboBox(form.get());
    box->SetParent(form.get());
    box->SetBounds(10, 10, 200, 24);
    std::vector<std::string> seen;
    box->OnEnter = [&](TObject*) { seen.push_back("enter"); };
    box->OnExit = [&](TObject*) { seen.push_back("exit"); };
    box->OnClick = [&](TObject*) { seen.push_back("click"); };
    box->OnKeyDown = [&](TObject*, Word& key, TShiftState shift) {
        if (key == desktop::VK_DOWN)
            seen.push_back(shift.Contains(TShiftStateItem::ssShift) ? "shift down" : "down");
    };
    auto* other = new TKzFontComboBox(form.get());
    other->SetParent(form.get());
    other->SetBounds(10, 50, 200, 24);
    form->Show();
    Widget(*form)->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Widget(*form)));
    other->SetFocus();
    QApplication::processEvents();
    // Showing the form and moving the focus to `other` may already have raised events on `box`;
    // these are not part of the sequence under test.
    seen.clear();
    box->SetFocus();
    QTest::keyClick(Widget(*box), Qt::Key_Down, Qt::ShiftModifier);
    other->SetFocus();
    // The key is reported before it takes effect; the changed choice then counts as a click. The
    // index goes from 0 to 1, which needs at least two fonts.
    EXPECT_EQ(seen, (std::vector<std::string>{"enter", "shift down", "click", "exit"}));
    EXPECT_EQ(box->GetItemIndex(), 1);
}

// Writes a form with set handlers and properties to text, reads it into an empty form and calls
// the handlers that were read. Text carries a handler as a method name, so the names must be
// registered at the root that reads them.
TEST(ControlForms, EveryComponentsHandlersAndInheritedPropertiesReadBack)
{
    Application();
    std::vector<std::string> log;
    // Registers the methods under the names used in the text. Both roots need it, the written form
    // and the one read; each registration spells out the event's signature.
    auto publish = [&log](TComponent& root) {
        root.RegisterMethod<void(TObject*)>(u"MainClick", [&log](TObject* s) {
            log.push_back("click " + ToUtf8(static_cast<TComponent*>(s)->GetName()));
        });
        root.RegisterMethod<void(TObject*, Char&)>(u"MainKeyPress", [&log](TObject*, Char& key) {
            log.push_back("key");
            // Changes the caller's variable, so the test can see that the reference goes through
            // the handler read back.
            key = 0;
        });
        root.RegisterMethod<void(TObject*, TObject*, Integer, Integer, TDragState, bool&)>(
            u"MainDragOver",
            [](TObject*, TObject*, Integer, Integer, TDragState, bool& accept) { accept = true; });
        root.RegisterMethod<void(TObject*, TMouseButton, TShiftState, Integer, Integer)>(
            u"MainMouseDown", [&log](TObject*, TMouseButton, TShiftState, Integer x, Integer) {
                log.push_back("down " + std::to_string(x));
            });
        root.RegisterMethod<void(bool&)>(u"MainCancel", [&log](bool& cancel) {
            log.push_back("cancel");
            cancel = false;
        });
    };
    // Builds the form and returns its text. The form dies on return, so the text is all that
    // reaches the second half.
    auto write = [&] {
        TForm form(nullptr);
        form.SetName(u"Main");
        publish(form);
        auto* box = new TKzFontComboBox(&form);
        box->SetName(u"Fonts");
        box->SetParent(&form);
        box->SetDragMode(TDragMode::dmAutomatic);
        box->SetDragCursor(crHandPoint);
        box->SetCtl3D(false);
        box->SetTabStop(false);
        box->SetShowHint(true);
        box->SetParentColor(true);
        // A handler here is a function together with its method name. The function does nothing on
        // purpose: log entries after reading can then come only from the registered methods.
        box->OnClick = {[](TObject*) {}, u"MainClick"};
        box->OnKeyPress = {[](TObject*, Char&) {}, u"MainKeyPress"};
        box->OnDragOver = {[](TObject*, TObject*, Integer, Integer, TDragState, bool&) {}, u"MainDragOver"};
        auto* label = new TKzURLLabel(&form);
        label->SetName(u"Link");
        label->SetParent(&form);
        label->SetEnabled(false);
        // 0xFFFF00 appears in the text as the decimal number 16776960.
        label->SetColor(TColor(0xFFFF00));
        label->OnMouseDown = {[](TObject*, TMouseButton, TShiftState, Integer, Integer) {}, u"MainMouseDown"};
        label->OnDblClick = {[](TObject*) {}, u"MainClick"};
        auto* tray = new TKzTrayIcon(&form);
        tray->SetName(u"Tray");
        tray->SetActive(false);
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(QColor(200, 30, 40));
        tray->GetIcon().SetHandle(TIcon::CreateHandle(&picture));
        tray->OnBalloonClicked = {[](TObject*) {}, u"MainClick"};
        auto* wait = new TKzWaitDlg(&form);
        wait->SetName(u"Wait");
        wait->OnCancelClick = {[](bool&) {}, u"MainCancel"};
        return WriteComponentText(form);
    };
    String text = write();
    // ParentCtl3D and ParentShowHint were not set above; they turn False because Ctl3D and
    // ShowHint were given values of their own. The cursor is written as its number, -21.
    for (const char* line : {"DragMode = dmAutomatic", "DragCursor = -21", "Ctl3D = False",
                             "ParentCtl3D = False", "TabStop = False", "TabOrder = 0", "ShowHint = True",
                             "ParentShowHint = False", "ParentColor = True", "OnClick = MainClick",
                             "OnKeyPress = MainKeyPress", "OnDragOver = MainDragOver", "Enabled = False",
                             "Color = 16776960", "OnMouseDown = MainMouseDown", "OnDblClick = MainClick",
                             "Icon.Data = {", "OnBalloonClicked = MainClick", "OnCancelClick = MainCancel"})
        EXPECT_NE(text.find(FromUtf8(line)), String::npos) << line << "\n" << ToUtf8(text);
    // The blank before the name keeps properties such as Font.Color out of the search.
    EXPECT_EQ(text.find(u" Color = -"), String::npos) << "a parent's colour is not written";

    TForm again(nullptr);
    // Has to come before the reading, which looks the method names up at this root.
    publish(again);
    ReadComponentText(text, again);
    // Equal texts cover all that is written, including properties not checked one by one below.
    EXPECT_EQ(WriteComponentText(again), text);
    auto* box = static_cast<TKzFontComboBox*>(again.FindComponent(u"Fonts"));
    auto* label = static_cast<TKzURLLabel*>(again.FindComponent(u"Link"));
    auto* tray = static_cast<TKzTrayIcon*>(again.FindComponent(u"Tray"));
    auto* wait = static_cast<TKzWaitDlg*>(again.FindComponent(u"Wait"));
    EXPECT_EQ(box->GetDragMode(), TDragMode::dmAutomatic);
    EXPECT_FALSE(box->GetCtl3D());
    EXPECT_FALSE(label->GetEnabled());
    EXPECT_EQ(tray->GetIcon().GetWidth(), 16);
    // The handlers read are the root's methods.
    box->OnClick(box);
    Char key = u'a';
    box->OnKeyPress(box, key);
    label->OnMouseDown(label, TMouseButton::mbLeft, TShiftState(), 7, 1);
    tray->OnBalloonClicked(tray);
    bool cancel = true;
    wait->OnCancelClick(cancel);
    // OnDragOver and OnDblClick are not called here, so five entries are complete. "click Fonts"
    // and "click Tray" come from one method, told apart by the sender.
    EXPECT_EQ(log, (std::vector<std::string>{"click Fonts", "key", "down 7", "click Tray", "cancel"}));
    EXPECT_EQ(key, 0);
    EXPECT_FALSE(cancel);
}

// A new control has every property that declares a default at that default, so a form file holds
// only what its author changed. (Texts have none: they are written when not empty.)
TEST(ControlForms, NewControlsStartAtTheirDefaults)
{
    Application();
    TForm form(nullptr);
    // The outer form owns them all, the inner TForm included, so nothing is deleted by hand.
    std::vector<TComponent*> made = {
        new TKzFontComboBox(&form), new TKzURLLabel(&form), new TKzTrayIcon(&form),  new TKzWaitDlg(&form),
        new TLabel(&form),          new TButton(&form),     new TProgressBar(&form), new TAnimate(&form),
        new TPanel(&form),          new TTreeView(&form),   new TPageControl(&form), new TForm(&form)};
    for (TComponent* c : made) {
        for (const TPropertyInfo& row : c->ClassInfo().Properties()) {
            // Looks at rows that declare a default and would be stored; strings are left out
            // because they follow another rule.
            if (row.DefaultValue() && row.IsStored(*c) && row.Kind() != TPropertyKind::pkString) {
                EXPECT_TRUE(row.IsDefault(*c)) << ToUtf8(c->ClassName()) << "." << ToUtf8(row.Name());
            }
        }
    }
}

} // namespace

namespace {

// The clip's frames: a square of red, green, blue, then yellow moving right on white.
TEST(AnimationClip, AnAviClipPlaysEachFrameForItsTime)
{
    Application();
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    auto* animate = new TAnimate(&form);
    animate->SetParent(&form);
    animate->SetBounds(0, 0, 40, 30);
    // The clips are resources of the test program itself.
    animate->SetResHandle(desktop::MainInstance());
    EXPECT_THROW(animate->SetResName(u"NoSuchClip"), EInvalidOperation);
    // An unknown name is refused at once, but a damaged clip is noticed only when it is opened.
    animate->SetResName(u"BrokenClip");
    EXPECT_THROW(animate->SetOpen(true), EInvalidOperation) << "a clip cut short does not open";
    animate->SetResName(u"CopyFiles");
    animate->SetOpen(true);
    ASSERT_EQ(animate->GetFrameCount(), 4);
    form.Show();
    auto pixel = [&](int x, int y) { return QColor(Widget(*animate)->grab().toImage().pixel(x, y)); };
    EXPECT_EQ(pixel(8, 15), QColor(Qt::red));
    EXPECT_EQ(pixel(30, 15), QColor(Qt::white));

    QElapsedTimer clock;
    clock.start();
    animate->SetActive(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return animate->GetCurrentFrame() == 3; }, 3000));
    // Frame 3 is due after two steps of 100 ms, so at about 200 ms; 150 leaves room for timer
    // jitter yet rules out frames shown without waiting.
    EXPECT_GE(clock.elapsed(), 150) << "10 frames a second";
    EXPECT_EQ(pixel(25, 15), QColor(Qt::blue));
    // Stop goes to the stop frame and does not stay where the clip was: from 3 back to 2.
    animate->SetStopFrame(2);
    animate->Stop();
    EXPECT_EQ(animate->GetCurrentFrame(), 2);
    EXPECT_EQ(pixel(16, 15), QColor(Qt::green));
}

} // namespace
