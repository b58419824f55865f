// Draws the log viewer's 16x16 pictures and writes them as the two resources of the widget
// libraries: the classic face's streamed image list and the styled face's style text.
//   kz-draw-log-pictures <image-list.txt> <styles.txt> [strip.png]
#include <kz/desktop/Vcl.h>
#include <kz/rtl/FormStreams.h>
#include <kz/rtl/Strings.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <fstream>

namespace {

// The drawing code uses literal coordinates for a 16-pixel square, and StyleText writes 16 as
// text, so changing this value alone enlarges the canvas without scaling the pictures.
constexpr int kSize = 16;
const QColor kBlue(0x1E, 0x5A, 0xC8);
const QColor kDarkBlue(0x10, 0x3A, 0x8A);
const QColor kRed(0xD0, 0x20, 0x20);
const QColor kYellow(0xF5, 0xC8, 0x10);

// The head reaches 1.5 beyond `to`, so callers leave room for it. The two points must differ,
// because the direction is divided by their distance.
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& c)
{
    p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    QPointF d = to - from;
    double len = std::hypot(d.x(), d.y());
    // u is the unit vector along the arrow and n the one across it. From (1.5, 8) to (9.5, 8), u
    // is (1, 0), and the head has its tip at (11, 8) and its base corners at (5.5, 11.5) and (5.5,
    // 4.5), just short of the bar that picture 0 draws at x = 12.
    QPointF u = d / len, n(-u.y(), u.x());
    QPolygonF head{to + u * 1.5, to - u * 4 + n * 3.5, to - u * 4 - n * 3.5};
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(head);
}

void Disc(QPainter& p, const QColor& c)
{
    // The outline is centred on the edge of the ellipse, so the disc covers 0.5 to 15.5 and stays
    // inside the picture.
    p.setPen(QPen(c.darker(140), 1));
    p.setBrush(c);
    p.drawEllipse(QRectF(1, 1, 14, 14));
}

// A page with its top right corner cut off by 4 units, so the rectangle has to be wider and higher
// than that.
void Sheet(QPainter& p, QRectF r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 4, r.top());
    path.lineTo(r.right(), r.top() + 4);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
    p.setBrush(Qt::white);
    p.drawPath(path);
    // These two lines complete the folded corner and come after the filled path, which would
    // otherwise cover them.
    p.drawLine(QPointF(r.right() - 4, r.top()), QPointF(r.right() - 4, r.top() + 4));
    p.drawLine(QPointF(r.right() - 4, r.top() + 4), QPointF(r.right(), r.top() + 4));
}

// `at` is the top left corner of a 12 by 12 body; the outline adds half a unit on each side.
void Floppy(QPainter& p, QPointF at, const QColor& body)
{
    p.setPen(QPen(body.darker(160), 1));
    p.setBrush(body);
    p.drawRect(QRectF(at.x(), at.y(), 12, 12));
    p.setBrush(QColor(0xE8, 0xE8, 0xE8));
    p.drawRect(QRectF(at.x() + 2.5, at.y(), 7, 4.5)); // shutter
    p.setBrush(Qt::white);
    p.drawRect(QRectF(at.x() + 2, at.y() + 7, 8, 5)); // label
}

// An exclamation mark hanging down from `at`. The dot's radius follows the stroke width: at width
// 2 the round cap ends 6.5 below `at` and the dot, of radius 1.2, starts at 7.3, which leaves a
// narrow gap. A much wider stroke would close it.
void Mark(QPainter& p, QPointF at, const QColor& c, double width)
{
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(at, at + QPointF(0, 5.5));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(at + QPointF(0, 8.5), width * 0.6, width * 0.6);
}

void Question(QPainter& p, QPointF at, const QColor& c)
{
    p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, with negative spans running clockwise. The
    // arc starts at the left, passes over the top and ends at the bottom, at (at.x, at.y + 6),
    // exactly where the stem begins.
    p.drawArc(QRectF(at.x() - 3, at.y(), 6, 6), 180 * 16, -270 * 16);
    p.drawLine(at + QPointF(0, 6), at + QPointF(0, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(at + QPointF(0, 10.5), 1.1, 1.1);
}

// Three faces that meet at (3, 3) within a box 6 wide and 7 high. The lighter top and darker right
// side give the depth, so only one base colour is passed.
void Cube(QPainter& p, QPointF at, const QColor& c)
{
    QPolygonF top{at + QPointF(3, 0), at + QPointF(6, 1.5), at + QPointF(3, 3), at + QPointF(0, 1.5)};
    QPolygonF left{at + QPointF(0, 1.5), at + QPointF(3, 3), at + QPointF(3, 7), at + QPointF(0, 5.5)};
    QPolygonF right{at + QPointF(3, 3), at + QPointF(6, 1.5), at + QPointF(6, 5.5), at + QPointF(3, 7)};
    p.setPen(QPen(c.darker(170), 0.6));
    p.setBrush(c.lighter(140));
    p.drawPolygon(top);
    p.setBrush(c);
    p.drawPolygon(left);
    p.setBrush(c.darker(130));
    p.drawPolygon(right);
}

// `at` is the left end of the tick, not its top: the stroke goes down 1.5 and then rises to 2
// above `at`.
void Check(QPainter& p, QPointF at)
{
    p.setPen(QPen(QColor(0x20, 0x90, 0x30), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawPolyline(QPolygonF{at, at + QPointF(1.5, 1.5), at + QPointF(4, -2)});
}

// The index is the picture's position in the strip and also the number StyleText refers to, so new
// pictures belong at the end, with the count of 17 in main raised to match. An index without a
// case leaves the picture transparent. The painter keeps its pen and brush between calls, so each
// case sets what it needs after calling a helper.
void Draw(int index, QPainter& p)
{
    switch (index) {
    case 0: // a block opens: an arrow into a bar
        p.fillRect(QRectF(12, 2, 2.5, 12), kDarkBlue);
        Arrow(p, QPointF(1.5, 8), QPointF(9.5, 8), kBlue);
        break;
    case 1: // a block closes: an arrow out of a bar
        p.fillRect(QRectF(12, 2, 2.5, 12), kDarkBlue);
        Arrow(p, QPointF(10.5, 8), QPointF(2.5, 8), kBlue);
        break;
    case 2:
        Sheet(p, QRectF(3, 1, 10, 14));
        break;
    case 3:
        Disc(p, kBlue);
        p.fillRect(QRectF(7, 7, 2, 5.5), Qt::white);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 4.6), 1.2, 1.2);
        break;
    case 4:
        Disc(p, kBlue);
        Mark(p, QPointF(8, 3.2), Qt::white, 2);
        break;
    case 5: {
        p.setPen(QPen(QColor(0x80, 0x60, 0x00), 1));
        p.setBrush(kYellow);
        p.drawPolygon(QPolygonF{QPointF(8, 1), QPointF(15, 14.5), QPointF(1, 14.5)});
        Mark(p, QPointF(8, 5), Qt::black, 1.8);
        break;
    }
    case 6:
        p.setPen(QPen(kRed, 3.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3, 3), QPointF(13, 13));
        p.drawLine(QPointF(13, 3), QPointF(3, 13));
        break;
    case 7: {
        p.setPen(QPen(QColor(0x9A, 0x70, 0x10), 1));
        p.setBrush(QColor(0xE8, 0xB8, 0x40));
        p.drawPolygon(QPolygonF{QPointF(1, 4), QPointF(5, 4), QPointF(6, 5.5), QPointF(12, 5.5),
                                QPointF(12, 14), QPointF(1, 14)});
        // The front of the folder is painted after its back so that it overlaps it.
        p.setBrush(QColor(0xF8, 0xD8, 0x70));
        p.drawPolygon(QPolygonF{QPointF(3, 8), QPointF(15, 8), QPointF(12, 14), QPointF(1, 14)});
        Arrow(p, QPointF(8, 6.5), QPointF(13, 1.5), QColor(0x20, 0x90, 0x30));
        break;
    }
    case 8:
        Floppy(p, QPointF(2, 2), kBlue);
        break;
    case 9:
        // The disks go from back to front, each covering part of the one before.
        Floppy(p, QPointF(4, 0.5), QColor(0x60, 0x60, 0x60));
        Floppy(p, QPointF(2.5, 2), kRed);
        Floppy(p, QPointF(1, 3.5), kBlue);
        break;
    case 10:
        Floppy(p, QPointF(1, 3), kBlue);
        Question(p, QPointF(12.5, 1), kRed);
        break;
    case 11:
        p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
        p.setBrush(QColor(0xFA, 0xF4, 0xE0));
        p.drawRect(QRectF(1.5, 3.5, 13, 9));
        // A polyline is never filled, so the flap shows only as a line across the envelope.
        p.drawPolyline(QPolygonF{QPointF(1.5, 3.5), QPointF(8, 9), QPointF(14.5, 3.5)});
        break;
    case 12:
        Cube(p, QPointF(5, 0.5), kRed);
        Cube(p, QPointF(1, 7.5), QColor(0x20, 0xA0, 0x30));
        Cube(p, QPointF(9, 7.5), kBlue);
        break;
    case 13:
        p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.fillRect(QRectF(2, 2, 12, 3), kBlue);
        Check(p, QPointF(3.5, 8.5));
        Check(p, QPointF(3.5, 12.5));
        p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
        p.drawLine(QPointF(9, 8), QPointF(13, 8));
        p.drawLine(QPointF(9, 12), QPointF(13, 12));
        break;
    case 14: {
        p.setPen(QPen(QColor(0x60, 0x30, 0x30), 1));
        p.setBrush(QColor(0xF0, 0x80, 0x90));
        p.drawPolygon(QPolygonF{QPointF(6, 4), QPointF(12, 4), QPointF(8, 12), QPointF(2, 12)});
        p.setBrush(QColor(0x50, 0x70, 0xD0));
        // Shares the edge from (12, 4) to (8, 12) with the first cover, so the two must be moved
        // together.
        p.drawPolygon(QPolygonF{QPointF(12, 4), QPointF(15, 4), QPointF(11, 12), QPointF(8, 12)});
        p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
        p.drawLine(QPointF(1, 14.5), QPointF(14, 14.5));
        break;
    }
    case 15: // an arrow pointing at indented lines
        p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.5));
        // Even rows start at x = 7 and odd ones at 10, which gives the indentation; the rows lie
        // at y = 3.5, 6.5, 9.5 and 12.5.
        for (int row = 0; row < 4; ++row)
            p.drawLine(QPointF(row % 2 ? 10 : 7, 3.5 + row * 3), QPointF(15, 3.5 + row * 3));
        Arrow(p, QPointF(0.5, 8), QPointF(5, 8), kBlue);
        break;
    case 16:
        Disc(p, kRed);
        p.fillRect(QRectF(3.5, 6.8, 9, 2.4), Qt::white);
        break;
    }
}

QByteArray Png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file name to take it from.
    image.save(&buffer, "PNG");
    return bytes;
}

QImage Picture(int index)
{
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it has to be cleared before anything is drawn
    // with blending.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    Draw(index, p);
    return image;
}

// The styled face's styles: one layout per picture, with its text element and image.
std::string StyleText(const std::vector<QImage>& pictures)
{
    struct TStyle
    {
        const char* Name;
        int Picture;
    };
    // The numbers are Draw's indices, so `pictures` must reach at least index 16. The order
    // matters too: the first entry gets a simpler layout than the rest.
    const TStyle styles[] = {{"logTreeViewItemIndent", 0}, {"logTreeViewItemIndentReverse", 1},
                             {"logtreeviewitemall", 2},    {"logtreeviewitemtrace", 15},
                             {"logtreeviewiteminfo", 4},   {"logtreeviewitemwarn", 5},
                             {"logtreeviewitemerror", 6},  {"logtreeviewitemfatal", 16}};
    std::string out = "object TLayout\r\n";
    bool first = true;
    for (const TStyle& s : styles) {
        // The first style holds its text directly, while the others wrap it in an inner layout
        // with 20 units of left padding. The text block is the same in both cases and only sits
        // two spaces deeper in the second.
        std::string pad = first ? "    " : "      ";
        out += "  object TLayout\r\n";
        out += std::string("    StyleName = '") + s.Name + "'\r\n";
        out += "    Align = Center\r\n    DesignVisible = False\r\n";
        out += "    Size.Width = 50.000000000000000000\r\n    Size.Height = 50.000000000000000000\r\n";
        if (!first)
            out += "    object TLayout\r\n      Align = Client\r\n      Padding.Left = "
                   "20.000000000000000000\r\n";
        out += pad + "object TText\r\n";
        out +=
            pad + "  StyleName = 'text'\r\n" + pad + "  Align = Client\r\n" + pad + "  Color = claBlack\r\n";
        out += pad + "  HitTest = False\r\n" + pad + "  HorzTextAlign = Leading\r\n" + pad +
               "  WordWrap = False\r\n";
        out += pad + "  object TColorAnimation\r\n";
        out += pad + "    Duration = 0.000010000000000000\r\n" + pad + "    PropertyName = 'Color'\r\n";
        out += pad + "    StartValue = claBlack\r\n" + pad + "    StopValue = claBlack\r\n";
        out +=
            pad + "    Trigger = 'IsSelected=true'\r\n" + pad + "    TriggerInverse = 'IsSelected=false'\r\n";
        out += pad + "  end\r\n" + pad + "end\r\n";
        // Closes the inner layout opened above, so the two conditions have to stay the same.
        if (!first) out += "    end\r\n";
        out += "    object TImage\r\n      MultiResBitmap = <\r\n        item\r\n";
        out += "          Width = 16\r\n          Height = 16\r\n          PNG = {";
        QByteArray hex = Png(pictures[static_cast<std::size_t>(s.Picture)]).toHex().toUpper();
        // Each line takes 64 hex digits, or 32 bytes, and the last one what is left: 100 bytes
        // make 200 digits, written as three full lines and one of 8.
        for (qsizetype i = 0; i < hex.size(); i += 64)
            out += "\r\n            " + hex.mid(i, 64).toStdString();
        out += "}\r\n        end>\r\n      Align = Left\r\n      Size.Width = 16.000000000000000000\r\n";
        out += "      Size.Height = 50.000000000000000000\r\n    end\r\n  end\r\n";
        first = false;
    }
    return out + "end\r\n";
}

bool Save(const char* name, const std::string& text)
{
    // Binary mode keeps the text's own CR LF line ends from being translated again.
    std::ofstream file(name, std::ios::binary);
    file << text;
    // A file that could not be opened also ends here as false, since writing to a failed stream
    // does nothing.
    return bool(file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s image-list.txt styles.txt [strip.png]\n", argv[0]);
        return 2;
    }
    // Must be set before the application object is built, which is when Qt picks its platform
    // plugin; offscreen lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::vector<QImage> pictures;
    QImage strip(kSize * 17, kSize, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    {
        // The braces end this painter before the strip is encoded, so that painting is finished by
        // then.
        QPainter p(&strip);
        for (int i = 0; i < 17; ++i) {
            pictures.push_back(Picture(i));
            // Picture i starts at x = 16 * i, so the last one, 16, fills columns 256 to 271 of the
            // 272.
            p.drawImage(i * kSize, 0, pictures.back());
        }
    }
    QByteArray png = Png(strip);
    kz::vcl::TImageList list(nullptr);
    list.SetName(u"imgList16x16");
    list.AddPng(kz::TBytes(png.begin(), png.end()));
    std::string listText = kz::ToUtf8(kz::WriteComponentText(list));
    // Stops at the first failure: if the image list cannot be written, the styles are not
    // attempted.
    if (!Save(argv[1], listText) || !Save(argv[2], StyleText(pictures))) return 1;
    // The preview is four times the size, 1088 by 64, and its format follows from the file name's
    // extension. If saving it fails the exit code is 1, although both text files have already been
    // written.
    if (argc > 3 && !strip.scaled(kSize * 17 * 4, kSize * 4).save(argv[3])) return 1;
    return 0;
}
