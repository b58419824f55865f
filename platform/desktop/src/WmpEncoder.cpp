// Windows Media Photo (JPEG XR) through jxrlib, whose headers want their own compile settings.
#include "ImageEngine.h"

#include <kz/desktop/Graphics.h>

#include <QFile>
#include <QTemporaryFile>

// Last: it defines min and max as macros.
#include <JXRGlue.h>
#undef min
#undef max

namespace kz::desktop {

namespace {
struct TJxr
{
    PKFactory* Factory = nullptr;
    PKImageEncode* Encoder = nullptr;
    WMPStream* Stream = nullptr;
    ~TJxr()
    {
        if (Encoder) Encoder->Release(&Encoder);
        if (Stream) Stream->Close(&Stream);
        if (Factory) Factory->Release(&Factory);
    }
};
} // namespace

/// Lossless at quality -1 or 100; otherwise the quantiser falls as the quality rises.
QByteArray EncodeWmp(const QImage& image, int quality)
{
    QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    // The encoder closes its stream when it is released, so it writes to a temporary file.
    QTemporaryFile file;
    if (!file.open()) throw vcl::EInvalidGraphic(u"The wmp encoder failed");
    file.close();
    QByteArray name = QFile::encodeName(file.fileName());
    TJxr jxr;
    CWMIStrCodecParam params{};
    params.cfColorFormat = YUV_444;
    params.bdBitDepth = BD_LONG;
    params.bfBitstreamFormat = FREQUENCY;
    params.bProgressiveMode = TRUE;
    params.olOverlap = OL_ONE;
    params.sbSubband = SB_ALL;
    params.uiDefaultQPIndex = quality <= 0 || quality >= 100 ? 1 : static_cast<U8>(1 + (100 - quality) * 2);
    bool ok = PKCreateFactory(&jxr.Factory, PK_SDK_VERSION) >= 0 &&
              PKImageEncode_Create_WMP(&jxr.Encoder) >= 0 &&
              CreateWS_File(&jxr.Stream, name.constData(), "wb") >= 0;
    ok = ok && jxr.Encoder->Initialize(jxr.Encoder, jxr.Stream, &params, sizeof(params)) >= 0;
    if (ok) jxr.Stream = nullptr; // the encoder's now
    ok =
        ok && jxr.Encoder->SetPixelFormat(jxr.Encoder, GUID_PKPixelFormat24bppBGR) >= 0 &&
        jxr.Encoder->SetSize(jxr.Encoder, bgr.width(), bgr.height()) >= 0 &&
        jxr.Encoder->SetResolution(jxr.Encoder, 96.f, 96.f) >= 0 &&
        jxr.Encoder->WritePixels(jxr.Encoder, static_cast<U32>(bgr.height()),
                                 const_cast<U8*>(bgr.constBits()), static_cast<U32>(bgr.bytesPerLine())) >= 0;
    if (!ok) throw vcl::EInvalidGraphic(u"The wmp encoder failed");
    jxr.Encoder->Release(&jxr.Encoder); // finishes the file
    jxr.Encoder = nullptr;
    QFile result(file.fileName());
    if (!result.open(QIODevice::ReadOnly)) throw vcl::EInvalidGraphic(u"The wmp encoder failed");
    QByteArray data = result.readAll();
    if (data.isEmpty()) throw vcl::EInvalidGraphic(u"The wmp encoder failed");
    return data;
}

} // namespace kz::desktop
