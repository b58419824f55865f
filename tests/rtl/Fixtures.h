#pragma once
// A small hierarchy of streamable test components: an item with one property of every kind, a
// nested option object, a panel that holds items as its children in form files, and a button
// with events.
#include <kz/rtl/Classes.h>

#include <string>
#include <vector>

namespace kz::test {

enum class TFixtureMode
{
    fmOff,
    fmSlow,
    fmFast
};
enum class TFixtureFlag
{
    ffRed,
    ffGreen,
    ffBlue
};
using TFixtureFlags = Set<TFixtureFlag, 8>;

class TFixtureOptions : public TPersistent
{
public:
    explicit TFixtureOptions(TPersistent* owner) : FOwner(owner) {}
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    void Assign(const TPersistent* source) override;
    TPersistent* GetOwner() const override { return FOwner; }

    bool GetPersist() const { return FPersist; }
    void SetPersist(bool v) { FPersist = v; }
    Integer GetLevel() const { return FLevel; }
    void SetLevel(Integer v) { FLevel = v; }
    bool Silent = false; // streamed straight from the field

private:
    TPersistent* FOwner;
    bool FPersist = false; // always written
    Integer FLevel = 3;    // default 3
};

class TFixturePanel;

/// Every event that tests look at, in order: "Loaded <name> <flags>", "Destroy <name>",
/// "Removed <name> from <name>".
std::vector<std::string>& FixtureLog();

class TFixtureItem : public TComponent
{
public:
    explicit TFixtureItem(TComponent* owner) : TComponent(owner), FOptions(this) {}
    ~TFixtureItem() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    Integer GetCount() const { return FCount; }
    /// Raises EArgumentOutOfRangeException for a negative count. Remembers the state it ran in.
    void SetCount(Integer v);
    Int64 GetBig() const { return FBig; }
    void SetBig(Int64 v) { FBig = v; }
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }
    TFixtureMode GetMode() const { return FMode; }
    void SetMode(TFixtureMode v) { FMode = v; }
    TFixtureFlags GetFlags() const { return FFlags; }
    void SetFlags(TFixtureFlags v) { FFlags = v; }
    const String& GetCaption() const { return FCaption; }
    void SetCaption(const String& v) { FCaption = v; }
    const String& GetPassword() const { return FPassword; }
    void SetPassword(const String& v) { FPassword = v; }
    const String& GetNote() const { return FNote; }
    void SetNote(const String& v) { FNote = v; }
    bool IsNoteStored() const { return FMode != TFixtureMode::fmOff; }
    double GetRatio() const { return FRatio; }
    void SetRatio(double v) { FRatio = v; }
    TFixtureOptions& GetOptions() { return FOptions; }
    const TFixtureOptions& GetOptions() const { return FOptions; }
    TFixtureItem* GetBuddy() const { return FBuddy; }
    /// Asks the buddy for a free notification.
    void SetBuddy(TFixtureItem* v);
    const TStringList& GetLines() const { return FLines; }
    void SetLines(const TStringList& v) { FLines.Assign(v); }
    const TBytes& GetData() const { return FData; }
    void SetData(const TBytes& v) { FData = v; }

    TComponentState StateAtSetCount;

    bool HasParent() const override;
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void Loaded() override;

private:
    Integer FCount = 0;
    Int64 FBig = 0;
    bool FEnabled = true;
    TFixtureMode FMode = TFixtureMode::fmSlow;
    TFixtureFlags FFlags{TFixtureFlag::ffRed};
    String FCaption, FPassword, FNote;
    double FRatio = 0;
    TFixtureOptions FOptions;
    TFixtureItem* FBuddy = nullptr;
    TStringList FLines;
    TBytes FData;
    TFixturePanel* FParent = nullptr;
};

/// Items whose parent is a panel are written inside it.
class TFixturePanel : public TFixtureItem
{
public:
    using TFixtureItem::TFixtureItem;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    Integer GetColumns() const { return FColumns; }
    void SetColumns(Integer v) { FColumns = v; }
    void GetChildren(const std::function<void(TComponent&)>& proc, TComponent& root) override;

private:
    Integer FColumns = 1;
};

/// An item with two events of different signatures.
class TFixtureButton : public TFixtureItem
{
public:
    using TFixtureItem::TFixtureItem;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    using TClickEvent = TEvent<void(TObject* sender)>;
    using TCheckEvent = TEvent<bool(const String& text)>;
    const TClickEvent& GetOnClick() const { return FOnClick; }
    void SetOnClick(const TClickEvent& v) { FOnClick = v; }
    TCheckEvent OnCheck; // streamed straight from the field

private:
    TClickEvent FOnClick;
};

/// Registers the fixture classes (once) and empties the log.
void ResetFixtures();
/// A new item owned by `owner`.
TFixtureItem& MakeItem(TComponent& owner, const char* name);
/// The state flags as text, e.g. "csLoading|csReading".
std::string StateText(const TComponentState& state);

} // namespace kz::test
