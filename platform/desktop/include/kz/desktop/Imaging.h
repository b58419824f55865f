#pragma once
// The imaging component's encoders: a factory hands out encoders by container format; an encoder
// writes frames to a stream, each frame takes its pixels directly or from a bitmap source through a
// format converter. Results are HRESULTs, as the system's are.
//
//     Ref<IWICImagingFactory> factory;
//     CreateImagingFactory(factory);
//     Ref<IWICBitmapEncoder> encoder;
//     factory->CreateEncoder(GUID_ContainerFormatPng, &GUID_NULL, encoder);
//     Ref<IWICStream> stream;  factory->CreateStream(stream);
//     stream->InitializeFromIStream(CreateStreamAdapter(myStream).Get());
//     encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
//     ... CreateNewFrame, Initialize, SetSize, SetPixelFormat, WritePixels, Commit; encoder Commit.
//
// The container is written on the encoder's Commit. The frame's SetPixelFormat answers the format
// it takes: 32bppPBGRA for TIFF, 32bppBGRA for PNG, 8bppIndexed for GIF and 24bppBGR for the others.
#include <kz/rtl/Streams.h>
#include <kz/rtl/Variants.h>

namespace kz::desktop {

constexpr TGUID GUID_NULL{};
constexpr TGUID GUID_ContainerFormatBmp = TGUID::Parse("{0AF1D87E-FCFE-4188-BDEB-A7906471CBE3}");
constexpr TGUID GUID_ContainerFormatPng = TGUID::Parse("{1B7CFAF4-713F-473C-BBCD-6137425FAEAF}");
constexpr TGUID GUID_ContainerFormatJpeg = TGUID::Parse("{19E4A5AA-5662-4FC5-A0C0-1758028E1057}");
constexpr TGUID GUID_ContainerFormatTiff = TGUID::Parse("{163BCC30-E2E9-4F0B-961D-A3E9FDB788A3}");
constexpr TGUID GUID_ContainerFormatGif = TGUID::Parse("{1F8A5601-7D4D-4CBD-9C82-1BC8D4EEB9A5}");
constexpr TGUID GUID_ContainerFormatWmp = TGUID::Parse("{57A37CAA-367A-4540-916B-F183C5093A4B}");

constexpr TGUID GUID_WICPixelFormat8bppIndexed = TGUID::Parse("{6FDDC324-4E03-4BFE-B185-3D77768DC904}");
constexpr TGUID GUID_WICPixelFormat24bppBGR = TGUID::Parse("{6FDDC324-4E03-4BFE-B185-3D77768DC90C}");
constexpr TGUID GUID_WICPixelFormat32bppBGRA = TGUID::Parse("{6FDDC324-4E03-4BFE-B185-3D77768DC90F}");
constexpr TGUID GUID_WICPixelFormat32bppPBGRA = TGUID::Parse("{6FDDC324-4E03-4BFE-B185-3D77768DC910}");

constexpr HRESULT WINCODEC_ERR_COMPONENTNOTFOUND = static_cast<HRESULT>(0x88982F50u);
constexpr HRESULT WINCODEC_ERR_WRONGSTATE = static_cast<HRESULT>(0x88982F04u);
constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005u);

constexpr LongWord WICBitmapEncoderNoCache = 2;
constexpr LongWord WICBitmapDitherTypeNone = 0;
constexpr LongWord WICBitmapPaletteTypeCustom = 0;
constexpr LongWord PROPBAG2_TYPE_DATA = 1;
constexpr Word VT_R4 = 4;

struct WICRect
{
    Integer X = 0;
    Integer Y = 0;
    Integer Width = 0;
    Integer Height = 0;
};

/// One entry of a property bag write.
struct PROPBAG2
{
    LongWord dwType = 0;
    Word vt = 0;
    String pstrName;
};

/// A byte stream.
struct KZ_EXPORT IStream : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{0000000C-0000-0000-C000-000000000046}");
    virtual HRESULT Read(void* buffer, LongWord count, LongWord* read) = 0;
    virtual HRESULT Write(const void* buffer, LongWord count, LongWord* written) = 0;
    virtual HRESULT Seek(Int64 offset, LongWord origin, UInt64* position) = 0;

protected:
    ~IStream() = default;
};

/// A stream over a run-time stream that the caller keeps alive; it does not own it.
KZ_EXPORT Ref<IStream> CreateStreamAdapter(TStream& stream);

struct KZ_EXPORT IPropertyBag2 : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{22F55882-280B-11D0-A8A9-00A0C90C2004}");
    virtual HRESULT Write(LongWord count, const PROPBAG2* bag, const Variant* values) = 0;

protected:
    ~IPropertyBag2() = default;
};

struct KZ_EXPORT IWICBitmapSource : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{00000120-A8F2-4877-BA0A-FD2B6645FB94}");
    virtual HRESULT GetSize(LongWord& width, LongWord& height) = 0;
    virtual HRESULT GetPixelFormat(TGUID& format) = 0;
    virtual HRESULT CopyPixels(const WICRect* rect, LongWord stride, LongWord size, Byte* buffer) = 0;

protected:
    ~IWICBitmapSource() = default;
};

struct KZ_EXPORT IWICBitmap : IWICBitmapSource
{
    using Parent = IWICBitmapSource;
    static constexpr TGUID IID = TGUID::Parse("{00000121-A8F2-4877-BA0A-FD2B6645FB94}");

protected:
    ~IWICBitmap() = default;
};

struct KZ_EXPORT IWICFormatConverter : IWICBitmapSource
{
    using Parent = IWICBitmapSource;
    static constexpr TGUID IID = TGUID::Parse("{00000301-A8F2-4877-BA0A-FD2B6645FB94}");
    virtual HRESULT Initialize(IWICBitmapSource* source, const TGUID& format, LongWord dither,
                               IInterface* palette, double alphaThreshold, LongWord paletteType) = 0;

protected:
    ~IWICFormatConverter() = default;
};

struct KZ_EXPORT IWICStream : IStream
{
    using Parent = IStream;
    static constexpr TGUID IID = TGUID::Parse("{135FF860-22B7-4DDF-B0F6-218F4F299A43}");
    virtual HRESULT InitializeFromIStream(IStream* stream) = 0;
    /// Access 0xFFFFFFFF or GENERIC_WRITE creates or replaces the file when data is written.
    virtual HRESULT InitializeFromFilename(const String& fileName, LongWord access) = 0;

protected:
    ~IWICStream() = default;
};

struct KZ_EXPORT IWICBitmapFrameEncode : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{00000105-A8F2-4877-BA0A-FD2B6645FB94}");
    virtual HRESULT Initialize(IPropertyBag2* options) = 0;
    virtual HRESULT SetSize(LongWord width, LongWord height) = 0;
    /// Answers in `format` the pixel format that the frame takes.
    virtual HRESULT SetPixelFormat(TGUID& format) = 0;
    virtual HRESULT WritePixels(LongWord lineCount, LongWord stride, LongWord size, const Byte* pixels) = 0;
    virtual HRESULT WriteSource(IWICBitmapSource* source, const WICRect* rect) = 0;
    virtual HRESULT Commit() = 0;

protected:
    ~IWICBitmapFrameEncode() = default;
};

struct KZ_EXPORT IWICBitmapEncoder : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{00000103-A8F2-4877-BA0A-FD2B6645FB94}");
    virtual HRESULT Initialize(IStream* stream, LongWord cacheOption) = 0;
    virtual HRESULT CreateNewFrame(Ref<IWICBitmapFrameEncode>& frame, Ref<IPropertyBag2>& options) = 0;
    /// Encodes the committed frame and writes the container to the stream.
    virtual HRESULT Commit() = 0;

protected:
    ~IWICBitmapEncoder() = default;
};

struct KZ_EXPORT IWICImagingFactory : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{EC5EC8A9-C395-4314-9C77-54D7A935FF70}");
    /// WINCODEC_ERR_COMPONENTNOTFOUND for a container without an encoder.
    virtual HRESULT CreateEncoder(const TGUID& container, const TGUID* vendor,
                                  Ref<IWICBitmapEncoder>& encoder) = 0;
    virtual HRESULT CreateStream(Ref<IWICStream>& stream) = 0;
    /// A bitmap over a copy of the pixels.
    virtual HRESULT CreateBitmapFromMemory(LongWord width, LongWord height, const TGUID& format,
                                           LongWord stride, LongWord size, const Byte* pixels,
                                           Ref<IWICBitmap>& bitmap) = 0;
    virtual HRESULT CreateFormatConverter(Ref<IWICFormatConverter>& converter) = 0;

protected:
    ~IWICImagingFactory() = default;
};

/// A new imaging factory.
KZ_EXPORT HRESULT CreateImagingFactory(Ref<IWICImagingFactory>& factory);

} // namespace kz::desktop
