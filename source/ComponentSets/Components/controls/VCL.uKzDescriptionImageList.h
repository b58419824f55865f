#pragma once
// An image list (16 x 16 when made) that keeps a description for every image, finds images by description,
// and saves and loads images and descriptions together in one stream: the descriptions in the framework's
// value encoding (count, list of strings), then the images in the image list's own form (width, height, one
// PNG strip).
#include <kz/desktop/Vcl.h>

namespace kz::vcl {

class KZ_EXPORT TKzDescriptionImageList : public TImageList
{
public:
    explicit TKzDescriptionImageList(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    /// Adds the image, transparent in its lower-left pixel's colour, with its description; -1 when
    /// the image was not added (the descriptions are then unchanged).
    Integer Add(const String& description, TBitmap& image);
    /// The index of a description, ignoring blanks around it and letter case; -1 when absent.
    Integer getImageIndex(const String& anImageCode) const;
    const TStringList& GetDescriptions() const { return FDescriptions; }

    void SaveToStream(TStream& stream);
    /// Replaces images and descriptions by the stream's, and the image size by the one it records,
    /// once the whole stream has been read; a stream that is cut short or not in this form raises
    /// EReadError and leaves the list as it was.
    void LoadFromStream(TStream& stream);
    void SaveDescriptionsToStream(TStream& stream);
    void LoadDescriptionsFromStream(TStream& stream);
    void SaveImageListToStream1(TStream& stream);
    void LoadImageListFromStream1(TStream& stream);

private:
    /// The images of a stream: their size and one PNG strip of them, side by side.
    struct TImageStrip
    {
        Integer Width = 0;
        Integer Height = 0;
        TBytes Strip;
    };
    static TStringList ReadDescriptions(TStream& stream);
    /// Raises EReadError for a strip that is no PNG picture or not a row of images of the
    /// recorded size.
    static TImageStrip ReadImages(TStream& stream);
    /// Takes the size and the images of a strip that ReadImages accepted.
    void TakeImages(const TImageStrip& images);
    TStringList FDescriptions;
};

} // namespace kz::vcl
