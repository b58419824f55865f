// The image helpers on a 12-megapixel picture against QImage doing the same work.
#include "Bench.h"

#include "VCL.uKzGraphics.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

using namespace kz;

namespace {

// JPEG encoding and downscaling are timed on one generated picture, held as a QImage for the
// reference and as a bitmap for the library's helpers. Bitmap derives its copy from Picture, so
// both sides work on the same pixels. Both are built on first use, which the bodies trigger before
// their timed loops. All four bodies report the size of the source picture, so the rates compare
// directly.
constexpr int kWidth = 4000, kHeight = 3000; // 12 megapixels
// Both sides shrink by the same factor, 1600 / 4000 = 1200 / 3000 = 0.4, so ignoring the aspect
// ratio in the reference distorts nothing.
constexpr int kSmallWidth = 1600, kSmallHeight = 1200;

// A photo-like picture: smooth gradients with some detail, the same for both sides.
const QImage& Picture()
{
    static const QImage image = [] {
        QImage p(kWidth, kHeight, QImage::Format_ARGB32);
        for (int y = 0; y < kHeight; ++y) {
            // The cast relies on Format_ARGB32, which stores each pixel as one 32-bit QRgb.
            // Another format would need another way of writing the row.
            auto* line = reinterpret_cast<QRgb*>(p.scanLine(y));
            for (int x = 0; x < kWidth; ++x)
                line[x] = qRgb((x * 255) / kWidth, (y * 255) / kHeight, ((x ^ y) & 0x3F) + 96);
        }
        return p;
    }();
    return image;
}

const vcl::TBitmap& Bitmap()
{
    static vcl::TBitmap* bitmap = [] {
        // The bitmap's picture is taken from the same image through its saved form.
        QByteArray bmp;
        // An in-memory device: Qt writes the BMP into the byte array, and the bitmap loads it from
        // there without a file on disk.
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        Picture().save(&buffer, "BMP");
        TBytesStream stream(TBytes(bmp.begin(), bmp.end()));
        auto* b = new vcl::TBitmap();
        b->LoadFromStream(stream);
        return b;
    }();
    return *bitmap;
}

constexpr int64_t kBytes = int64_t(kWidth) * kHeight * 4;

void OursJpeg(benchmark::State& state)
{
    const vcl::TBitmap& bitmap = Bitmap();
    for (auto _ : state) {
        TMemoryStream out;
        vcl::KzCreateJpeg(bitmap, 90)->SaveToStream(out);
        benchmark::DoNotOptimize(out.GetSize());
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void ReferenceJpeg(benchmark::State& state)
{
    const QImage& picture = Picture();
    for (auto _ : state) {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpg");
        // Has to match the 90 given to KzCreateJpeg, since quality changes both the work and the
        // output size.
        writer.setQuality(90);
        writer.write(picture);
        benchmark::DoNotOptimize(out.size());
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void OursResize(benchmark::State& state)
{
    const vcl::TBitmap& bitmap = Bitmap();
    for (auto _ : state)
        benchmark::DoNotOptimize(vcl::KzResizeImage(bitmap, kSmallWidth, kSmallHeight));
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void ReferenceResize(benchmark::State& state)
{
    const QImage& picture = Picture();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            picture.scaled(kSmallWidth, kSmallHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    state.SetBytesProcessed(state.iterations() * kBytes);
}

const bench::Registrar kJpeg("image-jpeg-encode", "MiB/s", OursJpeg, ReferenceJpeg);
const bench::Registrar kResize("image-resize", "MiB/s", OursResize, ReferenceResize);

} // namespace
