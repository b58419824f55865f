// An example host of the control libraries: a form with a link label, a font box and described
// pictures, the wait dialog over it, and pictures written in every container the encoder knows.
// With KZ_DEMO_OUT set (and no display) the windows are saved there as pictures.
#include "FMX.uKzGraphics.h"
#include "VCL.fKzWaitDlg.h"
#include "VCL.uKzDescriptionImageList.h"
#include "VCL.uKzFontComboBox.h"
#include "VCL.uKzGraphics.h"
#include "VCL.uKzURLLabel.h"

#include <kz/desktop/QtHost.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

using namespace kz;
using namespace kz::vcl;

namespace {

String OutFolder()
{
    return GetEnvironmentVariable(u"KZ_DEMO_OUT");
}

void Save(QWidget* window, const char* name)
{
    if (OutFolder().empty()) return;
    QApplication::processEvents();
    window->grab().save(QString::fromStdString(ToUtf8(IncludeTrailingPathDelimiter(OutFolder()))) + name);
    std::printf("saved %s\n", name);
}

TColor clFuchsia()
{
    return RGB(255, 0, 255);
}

std::unique_ptr<TBitmap> Swatch(TColor colour, bool round)
{
    auto b = std::make_unique<TBitmap>(16, 16);
    b->GetCanvas().Brush().SetColor(clFuchsia());
    b->GetCanvas().FillRect(Rect(0, 0, 16, 16));
    b->GetCanvas().Brush().SetColor(colour);
    b->GetCanvas().FillRect(round ? Rect(3, 3, 13, 13) : Rect(1, 5, 15, 11));
    return b;
}

// Mouse input as the user's hand would give it, for the pictures taken without a display.
void SendMouse(QEvent::Type type, TControl& control, QPoint at)
{
    QWidget* w = desktop::NativeWidget(control);
    Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The font box drags its font onto the link label, which shows it accepts and takes the font on
// the drop. The picture is taken while the drag is over the label.
void DragFontOntoLink(TKzFontComboBox& fonts, TKzURLLabel& link)
{
    fonts.SetDragMode(TDragMode::dmAutomatic);
    link.SetTransparent(false);
    TColor normal = link.GetColor();
    link.OnDragOver = [&fonts, &link](TObject*, TObject* source, Integer, Integer, TDragState state,
                                      bool& accept) {
        accept = source == &fonts;
        link.SetColor(accept && state != TDragState::dsDragLeave ? RGB(200, 225, 255) : clBtnFace);
    };
    link.OnDragDrop = [&fonts, &link, normal](TObject*, TObject*, Integer, Integer) {
        link.GetFont().SetName(fonts.GetSelectedFontName());
        link.SetColor(normal);
    };
    SendMouse(QEvent::MouseButtonPress, fonts, QPoint(40, 12));
    SendMouse(QEvent::MouseMove, link, QPoint(100, 8));
    SendMouse(QEvent::MouseMove, link, QPoint(120, 9));
}

TLabel* Caption(TForm& form, Integer top, const String& text)
{
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetCaption(text);
    label->SetLeft(16);
    label->SetTop(top);
    label->SetTransparent(true);
    return label;
}

// Every container of the encoder, written from one picture.
void WritePictures()
{
    if (OutFolder().empty()) return;
    fmx::TBitmap picture(96, 64);
    for (Integer y = 0; y < 64; ++y)
        for (Integer x = 0; x < 96; ++x)
            picture.SetPixel(x, y, 0xFF000000u | LongWord(x * 2) << 16 | LongWord(y * 4) << 8 | 0x80);
    fmx::TKzBitmapCodecWIC codec;
    for (const char16_t* name :
         {u"picture.kzjpg", u"picture.png", u"picture.bmp", u"picture.tiff", u"picture.gif", u"picture.wmp"})
        if (!codec.SaveToFile(IncludeTrailingPathDelimiter(OutFolder()) + name, picture, 85))
            std::printf("could not write %s\n", ToUtf8(name).c_str());
}

} // namespace

int main()
{
    Application().SetTitle(u"Kz controls");
    TForm form(nullptr);
    form.SetCaption(u"Kz controls");
    form.SetBounds(80, 80, 420, 260);

    Caption(form, 16, u"Link to the project's pages:");
    auto* link = new TKzURLLabel(&form);
    link->SetParent(&form);
    link->SetLabelType(TKzURLLabelType::ultLink);
    link->SetURL(u"https://www.example.com/kz/controls");
    link->SetBounds(16, 36, 300, 18);

    Caption(form, 66, u"Font:");
    auto* fonts = new TKzFontComboBox(&form);
    fonts->SetParent(&form);
    fonts->SetBounds(16, 86, 240, 24);

    auto* pictures = new TKzDescriptionImageList(&form);
    pictures->Add(u"Inbox", *Swatch(RGB(40, 120, 220), false));
    pictures->Add(u"Sent", *Swatch(RGB(60, 170, 80), true));
    pictures->Add(u"Trash", *Swatch(RGB(200, 60, 50), false));
    Caption(form, 124, u"Described pictures:");
    auto* tree = new TTreeView(&form);
    tree->SetParent(&form);
    tree->SetBounds(16, 144, 240, 96);
    tree->SetImages(pictures);
    for (const char16_t* name : {u"Inbox", u"Sent", u"Trash"}) {
        TTreeNode* node = tree->Items().Add(nullptr, name);
        node->SetImageIndex(pictures->getImageIndex(name));
    }

    form.Show();
    fonts->SetSelectedFontName(u"DejaVu Sans");
    Save(desktop::NativeWidget(form), "controls-form.png");
    fonts->SetDroppedDown(true);
    QApplication::processEvents();
    if (QWidget* popup = QApplication::activePopupWidget()) Save(popup, "font-combo-open.png");
    fonts->SetDroppedDown(false);
    DragFontOntoLink(*fonts, *link);
    Save(desktop::NativeWidget(form), "drag-drop.png");
    SendMouse(QEvent::MouseButtonRelease, *link, QPoint(120, 9));

    // The wait dialog over the form, part way through its work.
    auto* wait = new TKzWaitDlg(&form);
    wait->SetProcessType(TKzProcessType::ptCopy);
    wait->SetMainTxt(u"Copying the mail folders");
    wait->SetSubTxt(u"Inbox: 312 of 520 messages");
    wait->SetBtnCancelEnabled(true);
    wait->SetProgress(60);
    wait->SetProcessState(TKzProcessState::psRun);
    for (int i = 0; i < 8; ++i) {
        QTimer wake;
        wake.start(60);
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    Save(desktop::NativeWidget(*wait->GetWaitDlg()), "wait-dialog.png");
    wait->SetProcessState(TKzProcessState::psIdle);

    WritePictures();
    if (OutFolder().empty()) Application().Run();
    return 0;
}
