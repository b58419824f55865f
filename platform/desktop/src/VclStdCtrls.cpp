/*
 * Implements labels, buttons, progress bars, animations and combo boxes over Qt widgets, followed
 * by some window functions and the form's font and border settings. Labels and progress bars keep
 * their settings in fields and push them to the widget through one Apply method, while the combo
 * box also hands its widget and item delegate callbacks to use while painting. An animation goes
 * through SetOpen, which picks the picture source, and then through a timer that calls Advance. Qt
 * events come back as Click, DblClick or OnChange inside desktop::Guarded, with the control as
 * sender.
 */
#include "AviClip.h"
#include "ImageEngine.h"
#include "Widgets.h"

#include <kz/desktop/VclStdCtrls.h>
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTimer>

namespace kz::desktop {
QFont ToQFont(const vcl::TFont& font);
}

namespace kz::vcl {

using desktop::FromQ;
using desktop::ToQ;

namespace {
QWidget* W(void* p)
{
    return static_cast<QWidget*>(p);
}
} // namespace

// ---- labels

TCustomLabel::TCustomLabel(TComponent* owner)
    : TControl(owner, desktop::MakeWidget<QLabel>()), FFont(std::make_unique<TFont>())
{
    FFont->OnChange = [this](TObject*) { Apply(); };
    new desktop::TEventWatch(W(NativeWidget()), [this](QEvent* e) {
        // A click is the release of the left button while the label is enabled.
        if (e->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && GetEnabled())
            desktop::Guarded(this, [&] { Click(); });
        if (e->type() == QEvent::MouseButtonDblClick) desktop::Guarded(this, [&] { DblClick(); });
        return false;
    });
    Apply();
}

TCustomLabel::~TCustomLabel() = default;

void TCustomLabel::Click()
{
    TControl::Click();
}

void TCustomLabel::SetCaption(const String& caption)
{
    FCaption = caption;
    Apply();
}

void TCustomLabel::SetTransparent(bool value)
{
    FTransparent = value;
    Apply();
}
void TCustomLabel::SetAutoSize(bool value)
{
    FAutoSize = value;
    Apply();
}
void TCustomLabel::SetAlignment(TAlignment value)
{
    FAlignment = value;
    Apply();
}
void TCustomLabel::SetWordWrap(bool value)
{
    FWordWrap = value;
    Apply();
}
void TCustomLabel::SetShowAccelChar(bool value)
{
    FShowAccelChar = value;
    Apply();
}

// Pushes the whole state to the QLabel after each setter or font change, so no setter has to know
// what else depends on its value.
void TCustomLabel::Apply()
{
    auto* label = static_cast<QLabel*>(NativeWidget());
    QString text = ToQ(FCaption);
    if (FShowAccelChar) {
        // "&&" is a literal '&'; a single '&' only marks the accelerator.
        text.replace("&&", QChar(0xFFFF));
        // U+FFFF is not a character, so it can hold the place of the literals while the single
        // marks are removed: "Save && E&xit" becomes "Save & Exit".
        text.remove('&');
        text.replace(QChar(0xFFFF), "&");
    }
    // Otherwise QLabel would guess the format and could take a caption that contains tags for rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(desktop::ToQFont(*FFont));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, desktop::ToQColor(FFont->GetColor()));
    palette.setColor(QPalette::Window, desktop::ToQColor(GetColor()));
    label->setPalette(palette);
    label->setAutoFillBackground(!FTransparent);
    label->setWordWrap(FWordWrap);
    Qt::Alignment align = FAlignment == TAlignment::taCenter         ? Qt::AlignHCenter
                          : FAlignment == TAlignment::taRightJustify ? Qt::AlignRight
                                                                     : Qt::AlignLeft;
    label->setAlignment(align | Qt::AlignTop);
    // Comes last, because sizeHint depends on the text, font and wrapping set above.
    if (FAutoSize) label->resize(label->sizeHint());
}

// ---- buttons

TButton::TButton(TComponent* owner) : TWinControl(owner, desktop::MakeWidget<QPushButton>())
{
    auto* button = static_cast<QPushButton*>(NativeWidget());
    // Inside a QDialog a push button is auto-default unless told otherwise, and Enter could then
    // press it.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, button,
                     [this] { desktop::Guarded(this, [&] { Click(); }); });
}

String TButton::GetCaption() const
{
    return FromQ(static_cast<QPushButton*>(NativeWidget())->text());
}

void TButton::SetCaption(const String& caption)
{
    static_cast<QPushButton*>(NativeWidget())->setText(ToQ(caption));
}

void TButton::Click()
{
    // Walks up to the nearest enclosing form and stops there. The result is set before
    // TControl::Click, so code run from there finds it set and can still change it; mrNone leaves
    // the form alone.
    if (FModalResult != mrNone)
        for (TWinControl* p = GetParent(); p; p = p->GetParent())
            if (auto* form = dynamic_cast<TCustomForm*>(p)) {
                form->SetModalResult(FModalResult);
                break;
            }
    TControl::Click();
}

// ---- progress bars

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner, desktop::MakeWidget<QProgressBar>())
{
    static_cast<QProgressBar*>(NativeWidget())->setTextVisible(false);
    Apply();
}

void TProgressBar::SetMin(Integer v)
{
    // Moving one bound past the other drags the other along. With a range of 0 to 100, SetMin(150)
    // makes it 150 to 150, and Apply lifts the position to 150.
    FMin = v;
    FMax = std::max(FMax, v);
    Apply();
}

void TProgressBar::SetMax(Integer v)
{
    FMax = v;
    FMin = std::min(FMin, v);
    Apply();
}

void TProgressBar::SetPosition(Integer v)
{
    FPosition = v;
    Apply();
}

void TProgressBar::Apply()
{
    // std::clamp needs FMin <= FMax, which SetMin and SetMax keep. The clamped value replaces the
    // old one, so set the range before the position: 150 given under a maximum of 100 is stored as
    // 100 and stays 100 when the maximum grows later.
    FPosition = std::clamp(FPosition, FMin, FMax);
    auto* bar = static_cast<QProgressBar*>(NativeWidget());
    bar->setRange(FMin, FMax);
    bar->setValue(FPosition);
}

void TProgressBar::Update()
{
    Repaint();
}

// ---- animation

namespace {
// Thirty frames of 66 ms make one round of a drawn clip last 1980 ms.
constexpr int kCommonFrames = 30;
constexpr int kCommonFrameMs = 66;

void DrawFolder(QPainter& p, QRectF r, bool open)
{
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(QRectF(r.left(), r.top(), r.width() * 0.4, r.height() * 0.2));
    p.drawRect(QRectF(r.left(), r.top() + r.height() * 0.15, r.width(), r.height() * 0.85));
    // The open lid leans out past the right edge of r by 15 percent of its width.
    if (open) {
        p.setBrush(QColor(250, 220, 120));
        QPolygonF lid{{r.left(), r.bottom()},
                      {r.left() + r.width() * 0.2, r.top() + r.height() * 0.4},
                      {r.right() + r.width() * 0.15, r.top() + r.height() * 0.4},
                      {r.right(), r.bottom()}};
        p.drawPolygon(lid);
    }
}

void DrawSheet(QPainter& p, QRectF r)
{
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    for (int i = 1; i < 4; ++i)
        p.drawLine(QPointF(r.left() + 3, r.top() + i * r.height() / 4),
                   QPointF(r.right() - 3, r.top() + i * r.height() / 4));
}

void DrawComputer(QPainter& p, QRectF r)
{
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(190, 190, 190));
    p.drawRect(QRectF(r.left(), r.top(), r.width(), r.height() * 0.7));
    p.setBrush(QColor(40, 90, 160));
    p.drawRect(QRectF(r.left() + 4, r.top() + 4, r.width() - 8, r.height() * 0.7 - 8));
    p.setBrush(QColor(190, 190, 190));
    p.drawRect(
        QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.8, r.width() * 0.6, r.height() * 0.2));
}

void DrawBin(QPainter& p, QRectF r)
{
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(170, 180, 190));
    QPolygonF bin{{r.left(), r.top()},
                  {r.right(), r.top()},
                  {r.right() - r.width() * 0.15, r.bottom()},
                  {r.left() + r.width() * 0.15, r.bottom()}};
    p.drawPolygon(bin);
}

// One frame of a common clip: a sheet on its way from the source to the target, or a lens that
// sweeps over what is searched.
void DrawCommonFrame(QPainter& p, TCommonAVI clip, int frame, QSize size)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    // Frames count from 1: t runs from 0 at frame 1 to 1 at frame 30, then starts again.
    double t = double((frame - 1) % kCommonFrames) / (kCommonFrames - 1);
    // A widget 80 high gives h = 44, the cap; below a height of 52 the picture shrinks with it.
    double h = std::min(size.height() - 8.0, 44.0);
    QRectF left(8, size.height() - h - 4, h * 1.2, h),
        right(size.width() - h * 1.2 - 8, size.height() - h - 4, h * 1.2, h);
    bool search = clip == TCommonAVI::aviFindFolder || clip == TCommonAVI::aviFindFile ||
                  clip == TCommonAVI::aviFindComputer;
    if (search) {
        QRectF target((size.width() - h * 1.4) / 2, size.height() - h - 4, h * 1.4, h);
        if (clip == TCommonAVI::aviFindComputer)
            DrawComputer(p, target);
        else if (clip == TCommonAVI::aviFindFolder)
            DrawFolder(p, target, false);
        else
            DrawSheet(p, target.adjusted(h * 0.3, 0, -h * 0.3, 0));
        // One full sine turn per round: the lens goes from the middle to the right, back, to the
        // left and back, so frames 1 and 30 show it in the same place.
        double x = target.left() + target.width() * (0.5 + 0.45 * std::sin(t * 2 * M_PI));
        double y = target.top() + target.height() * 0.35;
        p.setPen(QPen(QColor(40, 40, 40), 3));
        p.drawLine(QPointF(x + 6, y + 6), QPointF(x + 14, y + 14));
        p.setPen(QPen(QColor(40, 40, 40), 2));
        p.setBrush(QColor(200, 230, 255, 160));
        p.drawEllipse(QPointF(x, y), 9, 9);
        return;
    }
    DrawFolder(p, left, true);
    if (clip == TCommonAVI::aviDeleteFile || clip == TCommonAVI::aviRecycleFile ||
        clip == TCommonAVI::aviEmptyRecycle)
        DrawBin(p, right.adjusted(h * 0.2, h * 0.1, -h * 0.2, 0));
    else
        DrawFolder(p, right, clip == TCommonAVI::aviCopyFiles);
    int sheets = clip == TCommonAVI::aviCopyFiles ? 2 : 1;
    for (int s = 0; s < sheets; ++s) {
        // Two sheets travel half a round apart: at t = 0.75 they have covered 0.75 and 0.25 of the
        // way.
        double u = std::fmod(t + s * 0.5, 1.0);
        double x = left.center().x() + (right.center().x() - left.center().x()) * u - h * 0.25;
        // The path is an arc. In a widget 80 high left.top() is 32, and at u = 0.5 the sheet's top
        // is at 32 - 30 * 0.9 = 5.
        double y = left.top() - std::sin(u * M_PI) * (left.top() - 2) * 0.9;
        DrawSheet(p, QRectF(x, y, h * 0.5, h * 0.6));
    }
}

// Hands its painting to a callback, so that TAnimate can draw from its own private state; with
// none set, nothing is drawn.
class TAnimateWidget final : public QWidget
{
public:
    std::function<void(QPainter&)> Painter;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (Painter) Painter(p);
    }
};
} // namespace

// Holds one clip's data and its timer. The order of the members matters: they are destroyed from
// last to first, so Movie goes before the Buffer it reads, and Buffer before Data.
struct TAnimate::TClip
{
    QTimer Timer;
    QByteArray Data;
    std::unique_ptr<QBuffer> Buffer;
    std::unique_ptr<QMovie> Movie;
    desktop::TAviClip Video;
};

TAnimate::TAnimate(TComponent* owner)
    : TWinControl(owner, desktop::MakeWidget<TAnimateWidget>()), FClip(std::make_unique<TClip>())
{
    auto* w = static_cast<TAnimateWidget*>(NativeWidget());
    w->resize(100, 80);
    // Draws from the source that SetOpen chose: decoded video frames, a movie, or else the drawn
    // clip. A closed animation paints nothing. FFrame counts from 1, hence the - 1 in the index.
    w->Painter = [this, w](QPainter& p) {
        if (!FOpen) return;
        if (!FClip->Video.Frames.empty()) {
            p.drawImage(0, 0, FClip->Video.Frames[static_cast<std::size_t>(FFrame - 1)]);
            return;
        }
        if (FClip->Movie) {
            p.drawImage(0, 0, FClip->Movie->currentImage());
            return;
        }
        DrawCommonFrame(p, FCommonAVI, FFrame, w->size());
    };
    FClip->Timer.setInterval(kCommonFrameMs);
    QObject::connect(&FClip->Timer, &QTimer::timeout, w, [this] { Advance(); });
}

TAnimate::~TAnimate()
{
    FClip->Timer.stop();
}

void TAnimate::SetCommonAVI(TCommonAVI value)
{
    bool wasOpen = FOpen;
    // Closes first, because SetOpen(true) does nothing on an open clip. FResName is cleared since
    // SetOpen looks at it before FCommonAVI. A clip that was open reopens at frame 1, stopped.
    SetOpen(false);
    FCommonAVI = value;
    FResName.clear();
    if (wasOpen && value != TCommonAVI::aviNone) SetOpen(true);
}

void TAnimate::SetResName(const String& name)
{
    std::size_t size = 0;
    // The resource is looked up before anything changes, so an unknown name throws and leaves the
    // current clip as it was. An empty name skips the lookup and ends with the animation closed.
    const void* data = name.empty() ? nullptr : FindResourceData(FResHandle, name, u"AVI", size);
    if (!name.empty() && !data) throw EInvalidOperation(u"Cannot open AVI");
    bool wasOpen = FOpen;
    SetOpen(false);
    FResName = name;
    FCommonAVI = TCommonAVI::aviNone;
    // QByteArray copies the bytes, so the clip does not depend on the resource staying loaded.
    FClip->Data =
        data ? QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(size)) : QByteArray();
    if (wasOpen && !name.empty()) SetOpen(true);
}

void TAnimate::SetOpen(bool value)
{
    if (value == FOpen) return;
    if (!value) {
        FClip->Timer.stop();
        FActive = false;
        // The movie reads from the buffer, so it has to go first.
        FClip->Movie.reset();
        FClip->Buffer.reset();
        FClip->Video = {};
        FClip->Timer.setInterval(kCommonFrameMs);
        FOpen = false;
        W(NativeWidget())->update();
        return;
    }
    if (!FResName.empty() && desktop::IsAviData(FClip->Data)) {
        // A nonempty FResName means resource data: AVI data is decoded into Frames, other data
        // goes to QMovie. Failures throw before FOpen is set, so the animation stays closed.
        FClip->Video = desktop::DecodeAvi(FClip->Data);
        if (FClip->Video.Frames.empty())
            throw EInvalidOperation(u"Cannot open AVI: " + FromUtf8(FClip->Video.Error));
        FClip->Timer.setInterval(FClip->Video.FrameMs);
    } else if (!FResName.empty()) {
        FClip->Buffer = std::make_unique<QBuffer>(&FClip->Data);
        FClip->Movie = std::make_unique<QMovie>(FClip->Buffer.get());
        // jumpToFrame(0) loads the first picture, which the painter needs before the timer first
        // ticks.
        if (!FClip->Movie->isValid() || !FClip->Movie->jumpToFrame(0)) {
            FClip->Movie.reset();
            FClip->Buffer.reset();
            throw EInvalidOperation(u"Cannot open AVI");
        }
    } else if (FCommonAVI == TCommonAVI::aviNone) {
        throw EInvalidOperation(u"Cannot open AVI");
    }
    FOpen = true;
    FFrame = 1;
    W(NativeWidget())->update();
}

void TAnimate::SetActive(bool value)
{
    if (value) return Play(1, 0, 0);
    Stop();
}

void TAnimate::Play(Integer, Integer, Integer)
{
    // Opens a closed clip and may throw, in which case FActive and the timer are left alone. On an
    // open clip it does nothing, and play goes on from the current frame.
    SetOpen(true);
    FActive = true;
    FClip->Timer.start();
}

void TAnimate::Stop()
{
    FActive = false;
    FClip->Timer.stop();
    if (FOpen && FStopFrame > 0) {
        // A StopFrame past the end is cut to the last frame: 40 in a clip of 30 gives 30. With 0
        // the current frame stays.
        FFrame = std::min(FStopFrame, GetFrameCount());
        if (FClip->Movie) FClip->Movie->jumpToFrame(FFrame - 1);
    }
    W(NativeWidget())->update();
}

Integer TAnimate::GetFrameCount() const
{
    if (!FOpen) return 0;
    if (!FClip->Video.Frames.empty()) return static_cast<Integer>(FClip->Video.Frames.size());
    // QMovie returns 0 when it cannot tell the count; the max keeps the result nonzero for the
    // division in Advance.
    return FClip->Movie ? std::max(1, FClip->Movie->frameCount()) : kCommonFrames;
}

void TAnimate::Advance()
{
    // Wraps within 1 to the count: of 30 frames, 29 leads to 30 and 30 to 1. The timer is started
    // on an open clip and stopped on closing, so the count is not 0 here.
    FFrame = FFrame % GetFrameCount() + 1;
    if (FClip->Movie) FClip->Movie->jumpToFrame(FFrame - 1);
    W(NativeWidget())->update();
}

void TAnimate::SetTransparent(bool value)
{
    FTransparent = value;
    W(NativeWidget())->setAutoFillBackground(!value);
}

void TAnimate::Update()
{
    Repaint();
}

// ---- combo boxes

namespace {
// The style of a combo box whose dropped list holds DropDownCount items and scrolls, as the
// system's does, where the toolkit's style would list every item.
class TComboStyle final : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == QStyle::SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

class TComboWidget final : public QComboBox
{
public:
    TComboWidget()
    {
        auto* style = new TComboStyle();
        // setStyle does not take ownership, so the widget is made the style's parent and deletes
        // it.
        style->setParent(this);
        setStyle(style);
    }

    // Paints the edit part and returns true, or returns false to have the current text drawn in
    // the usual way.
    std::function<bool(QPainter&, const QRect&)> PaintEdit;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if (!PaintEdit) return QComboBox::paintEvent(e);
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // Text and icon are blanked for drawing the frame and arrow; the edit part is left to
        // PaintEdit.
        option.currentText.clear();
        option.currentIcon = QIcon();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        QRect edit =
            style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        if (!PaintEdit(painter, edit)) {
            initStyleOption(&option); // a box that is not owner-drawn shows its current text
            painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        }
    }
};

class TItemDelegate final : public QStyledItemDelegate
{
public:
    // Paint returns false to get the usual drawing of a row. Height, when set, replaces the row
    // height and keeps the width.
    std::function<bool(QPainter&, int, const QRect&, bool)> Paint;
    std::function<int()> Height;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!Paint || !Paint(*p, index.row(), option.rect, option.state & QStyle::State_Selected))
            QStyledItemDelegate::paint(p, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        return Height ? QSize(s.width(), Height()) : s;
    }
};

QComboBox* Box(void* p)
{
    return static_cast<QComboBox*>(p);
}
} // namespace

struct TComboAccess
{
    // Both owner-draw styles count; in the others the paint callbacks return false and Qt draws
    // the text.
    static bool OwnerDrawn(const TCustomComboBox& c)
    {
        return c.FStyle == TComboBoxStyle::csOwnerDrawFixed ||
               c.FStyle == TComboBoxStyle::csOwnerDrawVariable;
    }
};

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TWinControl(owner, desktop::MakeWidget<TComboWidget>()), FFont(std::make_unique<TFont>())
{
    auto* box = static_cast<TComboWidget*>(NativeWidget());
    box->setEditable(true);
    box->setMaxVisibleItems(8); // the framework's count, not the toolkit's
    SetColor(clWindow);
    auto* delegate = new TItemDelegate();
    delegate->setParent(box);
    delegate->Paint = [this](QPainter& p, int row, const QRect& r, bool selected) {
        if (!TComboAccess::OwnerDrawn(*this)) return false;
        TOwnerDrawState state;
        if (selected) state.Include(TOwnerDrawStateItem::odSelected);
        // QRect::right() is the last pixel inside, while Right here is the one after it: a row 100
        // wide from 0 has right() 99 and becomes Right = 100.
        PaintItem(&p, row, TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1}, state);
        return true;
    };
    delegate->Height = [this] { return FItemHeight; };
    box->setItemDelegate(delegate);
    box->PaintEdit = [this](QPainter& p, const QRect& edit) {
        if (!TComboAccess::OwnerDrawn(*this) || GetItemIndex() < 0) return false;
        // The edit part's rectangle starts at x = 3, as the system's does.
        p.save();
        // Shifts the origin so that point 3, 3 falls on the real corner: for an edit part at 4, 4
        // the shift is 1, 1.
        p.translate(edit.left() - 3, edit.top() - 3);
        TOwnerDrawState state;
        state.Include(TOwnerDrawStateItem::odComboBoxEdit);
        PaintItem(&p, GetItemIndex(), TRect{3, 3, 3 + edit.width(), 3 + edit.height()}, state);
        p.restore();
        return true;
    };
    FFont->OnChange = [box, this](TObject*) { box->setFont(desktop::ToQFont(*FFont)); };
    box->setFont(desktop::ToQFont(*FFont));
    // Reports index changes made by the user or by code, except while a QSignalBlocker is in
    // place, as in AddItem, ClearItems and SetItemIndex.
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [this](int) {
        if (OnChange) desktop::Guarded(this, [&] { OnChange(this); });
    });
    // The user's choice of an item is the box's click, as the system's combo box reports it.
    QObject::connect(box, &QComboBox::activated, box,
                     [this](int) { desktop::Guarded(this, [&] { Click(); }); });
    new desktop::TEventWatch(box, [this](QEvent* e) {
        if (e->type() == QEvent::Show) desktop::Guarded(this, [&] { HandleNeeded(); });
        if (e->type() == QEvent::MouseButtonDblClick) desktop::Guarded(this, [&] { DblClick(); });
        return false;
    });
}

TCustomComboBox::~TCustomComboBox() = default;

void TCustomComboBox::HandleNeeded()
{
    if (FWndCreated) return;
    // Set before the calls below, so that a nested call cannot run CreateWnd twice.
    FWndCreated = true;
    GetHandle();
    CreateWnd();
}

void TCustomComboBox::PaintItem(void* painter, Integer index, const TRect& rect, TOwnerDrawState state)
{
    // painter has to be a QPainter that stays active for the whole call. FCanvas is attached to it
    // only while DrawItem runs, and is detached on an exception too, so that it does not keep a
    // painter that is gone.
    auto& p = *static_cast<QPainter*>(painter);
    FCanvas.Font().Assign(FFont.get());
    bool selected = state.Contains(TOwnerDrawStateItem::odSelected);
    FCanvas.Brush().SetColor(selected ? clHighlight : GetColor());
    FCanvas.Font().SetColor(selected ? clHighlightText : clWindowText);
    FCanvas.SetNativeTarget(nullptr, &p);
    try {
        DrawItem(index, rect, state);
    } catch (...) {
        FCanvas.SetNativeTarget(nullptr, nullptr);
        throw;
    }
    FCanvas.SetNativeTarget(nullptr, nullptr);
}

void TCustomComboBox::DrawItem(Integer index, const TRect& rect, TOwnerDrawState)
{
    FCanvas.FillRect(rect);
    FCanvas.TextOut(rect.Left + 2, rect.Top, Item(index));
}

Integer TCustomComboBox::ItemCount() const
{
    return Box(NativeWidget())->count();
}

String TCustomComboBox::Item(Integer index) const
{
    if (index < 0 || index >= ItemCount()) RaiseListIndexError(index);
    return FromQ(Box(NativeWidget())->itemText(index));
}

Integer TCustomComboBox::AddItem(const String& text)
{
    QComboBox* box = Box(NativeWidget());
    int at = box->count();
    if (FSorted) {
        QString t = ToQ(text);
        at = 0;
        // Case is ignored and a text goes after its equals: adding "APPLE" to "apple", "Pear"
        // returns 1.
        while (at < box->count() && box->itemText(at).compare(t, Qt::CaseInsensitive) <= 0)
            ++at;
    }
    QSignalBlocker block(box);
    box->insertItem(at, ToQ(text));
    // Qt selects the first item put into an empty box; this undoes it, so that adding items does
    // not choose one.
    if (box->currentIndex() != -1 && box->count() == 1) box->setCurrentIndex(-1);
    return at;
}

void TCustomComboBox::ClearItems()
{
    QSignalBlocker block(Box(NativeWidget()));
    Box(NativeWidget())->clear();
}

void TCustomComboBox::SetItems(const std::vector<String>& items)
{
    ClearItems();
    for (const String& s : items)
        AddItem(s);
}

void TCustomComboBox::SetSorted(bool value)
{
    if (value == FSorted) return;
    FSorted = value;
    // Turning sorting off keeps the present order. Turning it on adds the items again through
    // AddItem, which loses the selection.
    if (!value) return;
    std::vector<String> items;
    for (Integer i = 0; i < ItemCount(); ++i)
        items.push_back(Item(i));
    SetItems(items);
}

Integer TCustomComboBox::GetItemIndex() const
{
    return Box(NativeWidget())->currentIndex();
}

void TCustomComboBox::SetItemIndex(Integer index)
{
    QSignalBlocker block(Box(NativeWidget()));
    // An index out of range clears the selection instead of raising an error. The blocker keeps
    // OnChange from being called.
    Box(NativeWidget())->setCurrentIndex(index >= 0 && index < ItemCount() ? index : -1);
    W(NativeWidget())->update();
}

void TCustomComboBox::SetStyle(TComboBoxStyle style)
{
    // Two styles have a text field; in the others the box is not editable, which leaves the edit
    // part free for PaintEdit.
    FStyle = style;
    Box(NativeWidget())
        ->setEditable(style == TComboBoxStyle::csDropDown || style == TComboBoxStyle::csSimple);
}

void TCustomComboBox::SetItemHeight(Integer height)
{
    FItemHeight = height;
    W(NativeWidget())->update();
}

Integer TCustomComboBox::GetDropDownCount() const
{
    return Box(NativeWidget())->maxVisibleItems();
}

void TCustomComboBox::SetDropDownCount(Integer count)
{
    Box(NativeWidget())->setMaxVisibleItems(std::max(1, count));
}

void TCustomComboBox::ColorChanged()
{
    W(NativeWidget())->update();
}

void TCustomComboBox::Ctl3DChanged()
{
    Box(NativeWidget())->setFrame(GetCtl3D());
}

bool TCustomComboBox::GetDroppedDown() const
{
    QComboBox* box = Box(NativeWidget());
    return box->view() && box->view()->isVisible();
}

void TCustomComboBox::SetDroppedDown(bool value)
{
    if (value) {
        // The handler runs before the list is shown, so it can still fill it.
        if (OnDropDown) OnDropDown(this);
        Box(NativeWidget())->showPopup();
    } else {
        Box(NativeWidget())->hidePopup();
    }
}

} // namespace kz::vcl

// ---- window functions

namespace kz::desktop {

namespace {
// Set by SetProcessDPIAware and not reset afterwards.
bool gDPIAware = false;
}

bool EnableWindow(HWND window, bool enable)
{
    QWidget* w = WindowWidget(window);
    if (!w) return false;
    bool wasDisabled = !w->isEnabled();
    w->setEnabled(enable);
    // Tells the state before the call, not success: disabling an enabled window returns false.
    return wasDisabled;
}

bool IsWindowEnabled(HWND window)
{
    QWidget* w = WindowWidget(window);
    // A handle without a widget counts as enabled as long as it names a window.
    return w ? w->isEnabled() : IsWindow(window);
}

bool IsWindowVisible(HWND window)
{
    QWidget* w = WindowWidget(window);
    return w && w->isVisible();
}

bool SetForegroundWindow(HWND window)
{
    QWidget* w = WindowWidget(window);
    if (!w) return IsWindow(window);
    if (!w->isVisible()) return false;
    w->raise();
    w->activateWindow();
    return true;
}

bool GetCursorPos(POINT& point)
{
    EnsureApplication();
    QPoint at = QCursor::pos();
    point = POINT{at.x(), at.y()};
    return true;
}

HDC GetDC(HWND)
{
    // No device context is created: GetDeviceCaps ignores the value and ReleaseDC has nothing to
    // free.
    return 1;
}

Integer GetDeviceCaps(HDC, Integer index)
{
    if (index != LOGPIXELSX && index != LOGPIXELSY) return 0;
    // A process that has not declared itself DPI-aware sees the system's standard 96; before the
    // application exists the screen is not known yet.
    QScreen* screen = QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    if (!gDPIAware || !screen) return 96;
    return qRound(index == LOGPIXELSY ? screen->logicalDotsPerInchY() : screen->logicalDotsPerInchX());
}

Integer ReleaseDC(HWND, HDC)
{
    return 1;
}

HMODULE User32Module()
{
    // This library, opened by its file so that functions are found in it by name.
    static HMODULE self = kz::LoadLibraryW(ModuleFileName(reinterpret_cast<const void*>(&SetProcessDPIAware)),
                                           reinterpret_cast<const void*>(&SetProcessDPIAware));
    return self;
}

bool ProcessDPIAware()
{
    return gDPIAware;
}

} // namespace kz::desktop

// C linkage keeps the name unmangled, so that it can be found by name through User32Module.
extern "C" int SetProcessDPIAware()
{
    kz::desktop::gDPIAware = true;
    return 1;
}

// ---- form settings

namespace kz::vcl {

TFont& TCustomForm::GetFont()
{
    // Created on first use; until this font is changed the widget keeps the one it has.
    if (!FFont) {
        FFont = std::make_unique<TFont>();
        FFont->OnChange = [this](TObject*) { W(NativeWidget())->setFont(desktop::ToQFont(*FFont)); };
    }
    return *FFont;
}

void TCustomForm::SetFormStyle(TFormStyle style)
{
    FFormStyle = style;
    // Qt hides a visible window when its flags change, so set the style before showing the form or
    // show it again.
    W(NativeWidget())->setWindowFlag(Qt::WindowStaysOnTopHint, style == TFormStyle::fsStayOnTop);
}

void TCustomForm::SetBorderIcons(TBorderIcons icons)
{
    FBorderIcons = icons;
    QWidget* w = W(NativeWidget());
    bool system = icons.Contains(TBorderIcon::biSystemMenu);
    // Without biSystemMenu the title stays but the three buttons go, so biMinimize alone gives no
    // button. CustomizeWindowHint turns off Qt's default title bar hints.
    w->setWindowFlag(Qt::CustomizeWindowHint, !system);
    w->setWindowFlag(Qt::WindowTitleHint, true);
    w->setWindowFlag(Qt::WindowCloseButtonHint, system);
    w->setWindowFlag(Qt::WindowMinimizeButtonHint, system && icons.Contains(TBorderIcon::biMinimize));
    w->setWindowFlag(Qt::WindowMaximizeButtonHint, system && icons.Contains(TBorderIcon::biMaximize));
}

} // namespace kz::vcl
