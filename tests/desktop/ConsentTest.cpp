// The consent dialog that the desktop layer gives a host: shown on a real display when protected data
// asks for the user, and answered by real clicks of the X server on each of its buttons.
#include <uKzCNG.h>

#include <kz/desktop/User.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <string>
#include <unistd.h>

namespace kz::test {
namespace {

/// Clicks through the X server's test extension, as a person's mouse would.
class TRealMouse
{
public:
    // The X libraries are loaded at run time. If one is missing the constructor gives up quietly,
    // the pointers stay null and Ready() answers false, so ask it before the first Click.
    TRealMouse()
    {
        FX11 = ::dlopen("libX11.so.6", RTLD_NOW);
        FXtst = ::dlopen("libXtst.so.6", RTLD_NOW);
        if (!FX11 || !FXtst) return;
        FOpen = reinterpret_cast<void* (*)(const char*)>(::dlsym(FX11, "XOpenDisplay"));
        FFlush = reinterpret_cast<int (*)(void*)>(::dlsym(FX11, "XFlush"));
        FClose = reinterpret_cast<int (*)(void*)>(::dlsym(FX11, "XCloseDisplay"));
        FMotion = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(
            ::dlsym(FXtst, "XTestFakeMotionEvent"));
        FButton = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(
            ::dlsym(FXtst, "XTestFakeButtonEvent"));
        // A null name means the display in DISPLAY. This is a connection apart from the one Qt
        // uses.
        if (FOpen) FDisplay = FOpen(nullptr);
    }
    ~TRealMouse()
    {
        if (FDisplay) FClose(FDisplay);
    }
    bool Ready() const { return FDisplay && FMotion && FButton && FFlush; }
    // Calls the loaded functions without a check of its own, so Ready() must have answered true.
    void Click(QPoint at)
    {
        // Screen -1 is the one the pointer is on, and the 0 at the end means without delay. Button
        // 1 is then pressed and let go.
        FMotion(FDisplay, -1, at.x(), at.y(), 0);
        FButton(FDisplay, 1, 1, 0);
        FButton(FDisplay, 1, 0, 0);
        // Xlib collects requests on the client's side; without the flush the click could wait
        // there while the dialog waits for it.
        FFlush(FDisplay);
    }

private:
    void* FX11 = nullptr;
    void* FXtst = nullptr;
    void* FDisplay = nullptr;
    void* (*FOpen)(const char*) = nullptr;
    int (*FFlush)(void*) = nullptr;
    int (*FClose)(void*) = nullptr;
    int (*FMotion)(void*, int, int, int, unsigned long) = nullptr;
    int (*FButton)(void*, unsigned, int, unsigned long) = nullptr;
};

/// Once the consent dialog is on the screen, clicks its button `label` with the real mouse.
void ClickWhenShown(TRealMouse& mouse, const QString& label, std::string& seen, int tries = 100)
{
    // Must be called before the dialog opens: the dialog call blocks, and the timer fires from the
    // event loop that runs meanwhile. The mouse and seen are held by reference and have to outlive
    // the timers; the label is copied.
    QTimer::singleShot(100, [&mouse, label, &seen, tries] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() != label) continue;
                // Kept before the click, as title, a bar and text, because the box may be gone
                // once it is answered.
                seen = box->windowTitle().toStdString() + "|" + box->text().toStdString();
                // A further 300 ms pass before the click. The button's place is worked out at that
                // moment, so a window that was still being moved is hit where it then stands.
                QTimer::singleShot(300, [&mouse, b] { mouse.Click(b->mapToGlobal(b->rect().center())); });
                return;
            }
        }
        // With the default of 100 this makes 101 looks, about ten seconds, before it gives up.
        if (tries > 0) ClickWhenShown(mouse, label, seen, tries - 1);
    });
}

TEST(ConsentDialog, EachButtonAnswersForTheUser)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs on a display of its own";
    // mkdtemp writes the final name into this array, so it cannot be a constant. Both homes are
    // set below the new directory before data protection is first used.
    char home[] = "/tmp/kz-consent-XXXXXX";
    ASSERT_NE(::mkdtemp(home), nullptr);
    ::setenv("KZ_HOME", (std::string(home) + "/user").c_str(), 1);
    ::setenv("KZ_MACHINE_HOME", (std::string(home) + "/machine").c_str(), 1);
    // Timers and widgets need the application object, so it comes before the first ClickWhenShown.
    desktop::EnsureApplication();
    TRealMouse mouse;
    ASSERT_TRUE(mouse.Ready()) << "no test extension on the display";
    const TKzBytes secret = TKzBytes::Create(u"for your eyes", true);

    std::string seen;
    TKzBytes sealed;
    ClickWhenShown(mouse, QStringLiteral("Allow"), seen);
    ASSERT_TRUE(TKzDataProtection::EncryptDlg(secret, sealed, u"Seal the notes", u"notes", nullptr, false));
    EXPECT_FALSE(sealed.IsEmpty());
    // Title and text are split at the bar: the title has to match exactly, the text just has to
    // mention the description.
    EXPECT_EQ(seen.substr(0, seen.find('|')), "Seal the notes");
    EXPECT_NE(seen.find("notes"), std::string::npos) << seen;

    TKzBytes opened;
    // A refusal by the user comes back as false with the output still empty.
    ClickWhenShown(mouse, QStringLiteral("Deny"), seen);
    EXPECT_FALSE(TKzDataProtection::DecryptDlg(sealed, opened, u"Open the notes", nullptr, false));
    EXPECT_TRUE(opened.IsEmpty());

    // The same sealed data again: the refusal before must not have spoiled it, and allowing now
    // gives back the secret.
    ClickWhenShown(mouse, QStringLiteral("Allow"), seen);
    ASSERT_TRUE(TKzDataProtection::DecryptDlg(sealed, opened, u"Open the notes", nullptr, false));
    EXPECT_EQ(opened, secret);
    std::system(("rm -rf '" + std::string(home) + "'").c_str());
}

} // namespace
} // namespace kz::test
