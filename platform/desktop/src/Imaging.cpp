/*
 * Serves a WIC-style imaging factory from Qt images: pixels travel as QImage from a bitmap or
 * converter through a frame into its encoder. Nothing reaches the target stream until the
 * encoder's Commit, which encodes the whole picture in memory and passes it on in a single Write.
 * The calls build on each other: give the encoder its stream, create a frame, fill the property
 * bag, initialise the frame from it, supply pixels, commit the frame, then commit the encoder.
 * Sources and property bags are recognised by dynamic_cast, so objects implemented elsewhere are
 * refused or ignored.
 */
#include "ImageEngine.h"

#include <kz/desktop/Graphics.h>
#include <kz/desktop/Imaging.h>

#include <QFile>
#include <QSaveFile>

#include <cstring>

namespace kz::desktop {

namespace {

struct TFormatInfo
{
    TGUID Container;
    const char* Codec;
    // The pixel layout that SetPixelFormat reports to the caller and that WritePixels assumes for
    // raw rows.
    TGUID Taken;
};

// TEncoder keeps a reference to its entry, so the table must have static lifetime. A container
// that is not listed makes CreateEncoder answer WINCODEC_ERR_COMPONENTNOTFOUND.
const TFormatInfo kFormats[] = {
    {GUID_ContainerFormatBmp, "bmp", GUID_WICPixelFormat24bppBGR},
    {GUID_ContainerFormatPng, "png", GUID_WICPixelFormat32bppBGRA},
    {GUID_ContainerFormatJpeg, "jpg", GUID_WICPixelFormat24bppBGR},
    {GUID_ContainerFormatTiff, "tiff", GUID_WICPixelFormat32bppPBGRA},
    {GUID_ContainerFormatGif, "gif", GUID_WICPixelFormat8bppIndexed},
    {GUID_ContainerFormatWmp, "wmp", GUID_WICPixelFormat24bppBGR},
};

// Format_Invalid is the answer for an unsupported layout, and callers test for it before building
// an image. BGR888 holds blue, green, red in memory order, whereas the ARGB32 formats are 32-bit
// words that lie as B, G, R, A on a little-endian machine.
QImage::Format QtFormat(const TGUID& format)
{
    if (format == GUID_WICPixelFormat32bppPBGRA) return QImage::Format_ARGB32_Premultiplied;
    if (format == GUID_WICPixelFormat32bppBGRA) return QImage::Format_ARGB32;
    if (format == GUID_WICPixelFormat24bppBGR) return QImage::Format_BGR888;
    if (format == GUID_WICPixelFormat8bppIndexed) return QImage::Format_Indexed8;
    return QImage::Format_Invalid;
}

/// Sources of this layer hand their picture to frames without a copy through raw pixels.
struct TSourceBase
{
    virtual ~TSourceBase() = default;
    virtual QImage Picture() const = 0;
};

template <class I>
class TBitmapSourceImpl : public TInterfaced<I>, public TSourceBase
{
public:
    HRESULT GetSize(LongWord& width, LongWord& height) override
    {
        // A source without a picture, such as a converter before Initialize, reports 0 by 0 and
        // still succeeds.
        QImage p = Picture();
        width = static_cast<LongWord>(p.width());
        height = static_cast<LongWord>(p.height());
        return S_OK;
    }
    HRESULT GetPixelFormat(TGUID& format) override
    {
        format = FFormat;
        return S_OK;
    }
    // Copies the rectangle, or the whole picture when rect is null, into the caller's rows. The
    // stride must cover Qt's row, which is padded to 4 bytes: 3 pixels at 24 bits take 9 bytes but
    // need a stride of at least 12. The size must hold a full stride for the last row as well.
    HRESULT CopyPixels(const WICRect* rect, LongWord stride, LongWord size, Byte* buffer) override
    {
        QImage p = Picture();
        if (p.isNull() || !buffer) return E_INVALIDARG;
        QRect r = rect ? QRect(rect->X, rect->Y, rect->Width, rect->Height) : p.rect();
        QImage part = p.copy(r);
        auto line = static_cast<LongWord>(part.bytesPerLine());
        if (stride < line || size < stride * static_cast<LongWord>(part.height())) return E_INVALIDARG;
        for (int y = 0; y < part.height(); ++y)
            std::memcpy(buffer + y * stride, part.constScanLine(y), line);
        return S_OK;
    }

protected:
    TGUID FFormat{};
};

class TWicBitmap final : public TBitmapSourceImpl<IWICBitmap>
{
public:
    // FFormat belongs to the base class, so it cannot stand in the initialiser list and is set in
    // the body.
    TWicBitmap(QImage image, const TGUID& format) : FImage(std::move(image)) { FFormat = format; }
    QImage Picture() const override { return FImage; }

private:
    QImage FImage;
};

class TFormatConverter final : public TBitmapSourceImpl<IWICFormatConverter>
{
public:
    // Converts at once and keeps the result, so a later change to the source does not show here.
    // On E_INVALIDARG the earlier picture and format stay as they were. The dither, palette and
    // alpha threshold arguments are ignored.
    HRESULT Initialize(IWICBitmapSource* source, const TGUID& format, LongWord, IInterface*, double,
                       LongWord) override
    {
        auto* own = dynamic_cast<TSourceBase*>(source);
        if (!own || QtFormat(format) == QImage::Format_Invalid) return E_INVALIDARG;
        QImage from = own->Picture();
        // Going to 8 bits makes Qt build a colour table of at most 256 entries. ThresholdDither
        // picks the nearest entry for each pixel instead of spreading the error over its
        // neighbours.
        FImage = QtFormat(format) == QImage::Format_Indexed8
                     ? from.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)
                     : from.convertToFormat(QtFormat(format));
        FFormat = format;
        return S_OK;
    }
    QImage Picture() const override { return FImage; }

private:
    QImage FImage;
};

class TPropertyBag final : public TInterfaced<IPropertyBag2>
{
public:
    // Picks out ImageQuality given as VT_R4 and skips other entries without an error. The fraction
    // becomes a percentage, rounded because a product such as 0.29 * 100 can land just below 29
    // and would truncate to 28.
    HRESULT Write(LongWord count, const PROPBAG2* bag, const Variant* values) override
    {
        if (!bag || !values) return E_INVALIDARG;
        for (LongWord i = 0; i < count; ++i)
            if (bag[i].pstrName == u"ImageQuality" && bag[i].vt == VT_R4)
                Quality = static_cast<int>(std::lround(values[i].AsDouble() * 100));
        return S_OK;
    }
    // Stays -1 when no quality is written, which EncodeImage takes as the encoder's default.
    int Quality = -1;
};

class TStreamAdapter final : public TInterfaced<IStream>
{
public:
    // The stream is borrowed by reference, so it must outlive the adapter and whatever still holds
    // the adapter.
    explicit TStreamAdapter(TStream& stream) : FStream(stream) {}
    HRESULT Read(void* buffer, LongWord count, LongWord* read) override
    {
        auto n = static_cast<LongWord>(FStream.Read(buffer, count));
        if (read) *read = n;
        // A short read is no failure: S_FALSE tells the caller to look at the count. A short
        // write, by contrast, is reported as an error.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Write(const void* buffer, LongWord count, LongWord* written) override
    {
        auto n = static_cast<LongWord>(FStream.Write(buffer, count));
        if (written) *written = n;
        return n == count ? S_OK : STG_E_ACCESSDENIED;
    }
    HRESULT Seek(Int64 offset, LongWord origin, UInt64* position) override
    {
        // The origin is passed on by number, so the interface's values and those of TSeekOrigin
        // have to agree.
        Int64 at = FStream.Seek(offset, static_cast<TSeekOrigin>(origin));
        if (position) *position = static_cast<UInt64>(at);
        return S_OK;
    }

private:
    TStream& FStream;
};

// Writes to another stream or to a file by name. If both have been set, the stream wins.
class TWicStream final : public TInterfaced<IWICStream>
{
public:
    HRESULT InitializeFromIStream(IStream* stream) override
    {
        if (!stream) return E_INVALIDARG;
        FTarget = stream;
        return S_OK;
    }
    HRESULT InitializeFromFilename(const String& fileName, LongWord) override
    {
        // The name is merely noted; a path that cannot be written shows up at Write, not here.
        FFileName = fileName;
        return S_OK;
    }
    HRESULT Read(void* buffer, LongWord count, LongWord* read) override
    {
        return FTarget ? FTarget->Read(buffer, count, read) : WINCODEC_ERR_WRONGSTATE;
    }
    HRESULT Write(const void* buffer, LongWord count, LongWord* written) override
    {
        // With a file name, each call replaces the whole file, so all bytes must come in one call,
        // as TEncoder::Commit delivers them. QSaveFile writes to a temporary file and renames it
        // on commit, so a failure leaves an existing file untouched.
        if (FTarget) return FTarget->Write(buffer, count, written);
        if (FFileName.empty()) return WINCODEC_ERR_WRONGSTATE;
        // A file is replaced as a whole once the encoder has its bytes.
        QSaveFile file(ToQ(FFileName));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(static_cast<const char*>(buffer), count) != count || !file.commit())
            return STG_E_ACCESSDENIED;
        if (written) *written = count;
        return S_OK;
    }
    HRESULT Seek(Int64 offset, LongWord origin, UInt64* position) override
    {
        return FTarget ? FTarget->Seek(offset, origin, position) : E_NOTIMPL;
    }

private:
    Ref<IStream> FTarget;
    String FFileName;
};

class TFrameEncode;

class TEncoder final : public TInterfaced<IWICBitmapEncoder>
{
public:
    explicit TEncoder(const TFormatInfo& format) : FFormat(format) {}
    HRESULT Initialize(IStream* stream, LongWord) override
    {
        if (!stream) return E_INVALIDARG;
        FStream = stream;
        return S_OK;
    }
    HRESULT CreateNewFrame(Ref<IWICBitmapFrameEncode>& frame, Ref<IPropertyBag2>& options) override;
    HRESULT Commit() override;

    const TFormatInfo& FFormat;
    Ref<IStream> FStream;
    // Picture and quality are filled in by TFrameEncode::Commit, which also sets FFrameCommitted;
    // Commit refuses to run before that.
    QImage FPicture;
    int FQuality = -1;
    bool FFrameCommitted = false;
};

class TFrameEncode final : public TInterfaced<IWICBitmapFrameEncode>
{
public:
    explicit TFrameEncode(TEncoder& encoder) : FEncoder(encoder) {}
    HRESULT Initialize(IPropertyBag2* options) override
    {
        // The bag is read here once, so options written to it afterwards have no effect. A null or
        // foreign bag fails the cast and leaves the quality at -1.
        if (auto* bag = dynamic_cast<TPropertyBag*>(options)) FQuality = bag->Quality;
        return S_OK;
    }
    HRESULT SetSize(LongWord width, LongWord height) override
    {
        FWidth = static_cast<int>(width);
        FHeight = static_cast<int>(height);
        return S_OK;
    }
    // Overwrites the caller's wish with what the container takes: asking for 32bppBGRA on a JPEG
    // frame comes back as 24bppBGR. Callers must read the value back and convert their pixels to
    // it.
    HRESULT SetPixelFormat(TGUID& format) override
    {
        format = FEncoder.FFormat.Taken;
        return S_OK;
    }
    HRESULT WritePixels(LongWord lineCount, LongWord stride, LongWord size, const Byte* pixels) override
    {
        // Raw rows carry no colour table, so indexed containers such as GIF must go through
        // WriteSource. SetSize has to come first, because the width is taken from there.
        QImage::Format qt = QtFormat(FEncoder.FFormat.Taken);
        if (!pixels || qt == QImage::Format_Indexed8 || size < stride * lineCount || FWidth <= 0)
            return E_INVALIDARG;
        QImage lines(pixels, FWidth, static_cast<int>(lineCount), static_cast<qsizetype>(stride), qt);
        // The wrapping image merely points into the caller's buffer; the copy lets that buffer go
        // once the call returns.
        FPicture = lines.copy();
        return S_OK;
    }
    HRESULT WriteSource(IWICBitmapSource* source, const WICRect* rect) override
    {
        auto* own = dynamic_cast<TSourceBase*>(source);
        if (!own) return E_INVALIDARG;
        QImage p = own->Picture();
        // Without a rectangle the pixels are shared, as QImage copies on write. The picture keeps
        // its own format, and the conversion is left to EncodeImage.
        FPicture = rect ? p.copy(rect->X, rect->Y, rect->Width, rect->Height) : p;
        return S_OK;
    }
    HRESULT Commit() override
    {
        if (FPicture.isNull()) return WINCODEC_ERR_WRONGSTATE;
        FEncoder.FPicture = FPicture;
        FEncoder.FQuality = FQuality;
        FEncoder.FFrameCommitted = true;
        return S_OK;
    }

private:
    TEncoder& FEncoder;
    // Keeps the encoder alive as long as the frame, so that FEncoder cannot dangle. It is
    // initialised from FEncoder and must therefore be declared after it.
    Ref<IWICBitmapEncoder> FKeep{&FEncoder};
    QImage FPicture;
    int FWidth = 0;
    int FHeight = 0;
    int FQuality = -1;
};

HRESULT TEncoder::CreateNewFrame(Ref<IWICBitmapFrameEncode>& frame, Ref<IPropertyBag2>& options)
{
    if (!FStream) return WINCODEC_ERR_WRONGSTATE;
    frame = MakeRef<TFrameEncode>(*this);
    options = MakeRef<TPropertyBag>();
    return S_OK;
}

HRESULT TEncoder::Commit()
{
    if (!FFrameCommitted || !FStream) return WINCODEC_ERR_WRONGSTATE;
    // Encoding ends before the first byte is written, so a failed encoder leaves the stream as it
    // was. The exception is turned into a result code, which is how this interface reports errors.
    try {
        QByteArray data = EncodeImage(FPicture, FFormat.Codec, FQuality);
        LongWord written = 0;
        return FStream->Write(data.constData(), static_cast<LongWord>(data.size()), &written);
    } catch (const vcl::EInvalidGraphic&) {
        return E_FAIL;
    }
}

class TImagingFactory final : public TInterfaced<IWICImagingFactory>
{
public:
    HRESULT CreateEncoder(const TGUID& container, const TGUID*, Ref<IWICBitmapEncoder>& encoder) override
    {
        for (const TFormatInfo& f : kFormats)
            if (f.Container == container) {
                encoder = MakeRef<TEncoder>(f);
                return S_OK;
            }
        encoder = nullptr;
        return WINCODEC_ERR_COMPONENTNOTFOUND;
    }
    HRESULT CreateStream(Ref<IWICStream>& stream) override
    {
        stream = MakeRef<TWicStream>();
        return S_OK;
    }
    // The buffer must hold a full stride for each row: 2 rows with a stride of 8 need 16 bytes.
    // The pixels are copied, so the caller may free them afterwards.
    HRESULT CreateBitmapFromMemory(LongWord width, LongWord height, const TGUID& format, LongWord stride,
                                   LongWord size, const Byte* pixels, Ref<IWICBitmap>& bitmap) override
    {
        QImage::Format qt = QtFormat(format);
        if (!pixels || qt == QImage::Format_Invalid || size < stride * height) return E_INVALIDARG;
        QImage image(pixels, static_cast<int>(width), static_cast<int>(height),
                     static_cast<qsizetype>(stride), qt);
        bitmap = MakeRef<TWicBitmap>(image.copy(), format);
        return S_OK;
    }
    HRESULT CreateFormatConverter(Ref<IWICFormatConverter>& converter) override
    {
        converter = MakeRef<TFormatConverter>();
        return S_OK;
    }
};

} // namespace

Ref<IStream> CreateStreamAdapter(TStream& stream)
{
    return MakeRef<TStreamAdapter>(stream);
}

HRESULT CreateImagingFactory(Ref<IWICImagingFactory>& factory)
{
    factory = MakeRef<TImagingFactory>();
    return S_OK;
}

} // namespace kz::desktop
