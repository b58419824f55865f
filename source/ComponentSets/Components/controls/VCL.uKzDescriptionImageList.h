#pragma once
// A 16 x 16 image list that keeps a description for every image, finds images by description, and
// saves and loads images and descriptions together in one stream: the descriptions in the
// framework's value encoding (count, list of strings), then the images in the image list's own
// form (width, height, one PNG strip).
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
    /// Replaces images and descriptions by the stream's, once the whole stream has been read; a
    /// stream that is cut short or not in this form raises EReadError and leaves the list as it was.
    void LoadFromStream(TStream& stream);
    void SaveDescriptionsToStream(TStream& stream);
    void LoadDescriptionsFromStream(TStream& stream);
    void SaveImageListToStream1(TStream& stream);
    void LoadImageListFromStream1(TStream& stream);

private:
    static TStringList ReadDescriptions(TStream& stream);
    static std::pair<TBytes, Integer> ReadImages(TStream& stream);
    TStringList FDescriptions;
};

} // namespace kz::vcl
