#pragma once
// The styled controls face: objects with parents and children, forms with style books, tab
// controls, trees whose items take their look from the form's styles, menus, the save dialog,
// platform services (the clipboard) and the message manager, as real widgets of the layer.
//
// Destroying an object destroys its children. An item's style is looked up by name, ignoring
// case, in the style book of the form that holds it; a style's picture becomes the item's
// picture. A style book's text is style text: nested "object" ... "end" blocks whose objects
// carry a StyleName and whose images carry PNG data.
#include <kz/desktop/User.h>
#include <kz/rtl/Classes.h>
#include <kz/rtl/Com.h>
#include <kz/rtl/Variants.h>

#include <functional>
#include <memory>

namespace kz::fmx {

using desktop::HWND;
/// Events take any callable; a form file names the root's method that they hold.
using TNotifyEvent = TEvent<void(TObject* sender)>;

class TCommonCustomForm;
class TPopupMenu;

/// An object of the face: a component with a parent and ordered children.
class KZ_EXPORT TFmxObject : public TComponent
{
public:
    explicit TFmxObject(TComponent* owner);
    /// Destroys the children, the last first, then leaves the parent.
    ~TFmxObject() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TFmxObject* GetParent() const { return FParent; }
    /// Makes this object the last child of `parent` (nullptr: takes it out).
    void SetParent(TFmxObject* parent);
    Integer ChildrenCount() const { return static_cast<Integer>(FChildren.size()); }
    /// The child at a 0-based index; out of range raises EListError.
    TFmxObject* Children(Integer index) const;
    void AddObject(TFmxObject* child);
    void RemoveObject(TFmxObject* child);
    /// The position among the parent's children; -1 without a parent.
    Integer GetIndex() const;
    String GetStyleName() const { return FStyleName; }
    void SetStyleName(const String& name) { FStyleName = name; }

    bool HasParent() const override { return FParent != nullptr; }
    TComponent* GetParentComponent() const override { return FParent; }
    void SetParentComponent(TComponent* parent) override;
    void GetChildren(const std::function<void(TComponent&)>& proc, TComponent& root) override;

protected:
    /// A child joined or is leaving; subclasses place its widget.
    virtual void ChildAdded(TFmxObject& child) {}
    virtual void ChildRemoved(TFmxObject& child) {}
    /// The widget that holds children's widgets; none for objects without one.
    virtual void* ClientWidget() const { return nullptr; }
    friend class TControl;

private:
    TFmxObject* FParent = nullptr;
    std::vector<TFmxObject*> FChildren;
    String FStyleName;
};

struct TPointF
{
    double X = 0;
    double Y = 0;
};

enum class TAlignLayout
{
    None,
    Top,
    Bottom,
    Left,
    Right,
    Client
};

/// A visible object with a widget of its own.
class KZ_EXPORT TControl : public TFmxObject
{
public:
    ~TControl() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TAlignLayout GetAlign() const { return FAlign; }
    void SetAlign(TAlignLayout align);
    double GetWidth() const;
    double GetHeight() const;
    void SetWidth(double v);
    void SetHeight(double v);
    /// The top left corner in the parent's client area.
    TPointF GetPosition() const;
    void SetPosition(TPointF position);
    void SetBounds(double x, double y, double width, double height);
    /// The top left corner in the client area of the window that holds the control.
    TPointF GetAbsolutePosition() const;
    bool GetVisible() const { return FVisible; }
    virtual void SetVisible(bool visible);
    bool GetEnabled() const;
    void SetEnabled(bool enabled);
    bool GetHitTest() const { return FHitTest; }
    void SetHitTest(bool v) { FHitTest = v; }
    TPopupMenu* GetPopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* menu);
    /// The native widget (a QWidget*), for hosts that embed the control.
    void* NativeWidget() const { return FWidget; }

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;

protected:
    TControl(TComponent* owner, void* widget);
    /// A control with a plain widget of its own, for controls that draw nothing themselves.
    explicit TControl(TComponent* owner);
    /// Called once for every change of size, whether set here or by the parent's alignment.
    virtual void Resize() {}
    /// Called once for every change of place in the window: a move of the control in its
    /// parent's client area, whether set here or by the alignment, or a move of a parent.
    virtual void Moved() {}
    void Notification(TComponent* component, TOperation operation) override;
    void ChildAdded(TFmxObject& child) override;
    void ChildRemoved(TFmxObject& child) override;
    void* ClientWidget() const override { return FWidget; }
    virtual void DblClick();
    void Realign();

private:
    void Resized();
    void Placed();
    static void TellMoved(TFmxObject& object);
    void* FWidget;
    double FResizedWidth = -1;
    double FResizedHeight = -1;
    int FPlacedX = 0;
    int FPlacedY = 0;
    TAlignLayout FAlign = TAlignLayout::None;
    bool FVisible = true;
    bool FHitTest = true;
    TPopupMenu* FPopupMenu = nullptr;
};

/// A control whose look comes from a style of its form's style book.
class KZ_EXPORT TStyledControl : public TControl
{
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    String GetStyleLookup() const { return FStyleLookup; }
    void SetStyleLookup(const String& name);
    /// Looks the style up again.
    void NeedStyleLookup() { ApplyStyleLookup(); }
    /// The form that holds the control, or nullptr.
    TCommonCustomForm* GetForm() const;

protected:
    TStyledControl(TComponent* owner, void* widget) : TControl(owner, widget) {}
    /// Takes the look of the style named by StyleLookup; the default does nothing.
    virtual void ApplyStyleLookup() {}

private:
    String FStyleLookup;
};

/// Holds style text; the styles of a form.
class KZ_EXPORT TStyleBook : public TFmxObject
{
public:
    explicit TStyleBook(TComponent* owner);
    ~TStyleBook() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    /// The style text, line by line.
    const TStringList& GetResource() const { return FResource; }
    void SetResource(const TStringList& lines);
    /// True when the text holds an object of that style name (ignoring case).
    bool HasStyle(const String& styleName) const;
    /// The picture of a style as PNG: the first image inside the style's object; empty for none.
    TBytes StylePicture(const String& styleName) const;
    /// The native picture of a style (a QIcon*), or nullptr.
    const void* StyleIcon(const String& styleName) const;

private:
    struct TStyles;
    TStyles& Styles() const;
    TStringList FResource;
    mutable std::unique_ptr<TStyles> FStyles;
};

enum class TFormPosition
{
    Designed,
    Default,
    DefaultPosOnly,
    DefaultSizeOnly,
    ScreenCenter,
    DesktopCenter,
    MainFormCenter,
    OwnerFormCenter
};

using TModalResult = Integer;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;

/// A top-level window.
class KZ_EXPORT TCommonCustomForm : public TFmxObject
{
public:
    explicit TCommonCustomForm(TComponent* owner);
    ~TCommonCustomForm() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    String GetCaption() const;
    void SetCaption(const String& caption);
    TStyleBook* GetStyleBook() const { return FStyleBook; }
    void SetStyleBook(TStyleBook* book);
    TFormPosition GetPosition() const { return FPosition; }
    void SetPosition(TFormPosition position) { FPosition = position; }
    Integer GetWidth() const;
    Integer GetHeight() const;
    void SetWidth(Integer v);
    void SetHeight(Integer v);
    void SetBounds(Integer left, Integer top, Integer width, Integer height);
    void Show();
    TModalResult ShowModal();
    void Close();
    TModalResult GetModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult result) { FModalResult = result; }
    bool GetActive() const;
    /// The form's window handle.
    HWND GetHandle() const { return FHandle; }
    void* NativeWidget() const { return FWidget; }

    std::function<void(TObject* sender, bool& canClose)> OnCloseQuery;
    TNotifyEvent OnClose;

    bool HasParent() const override { return false; }
    void GetChildren(const std::function<void(TComponent&)>& proc, TComponent& root) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void ChildAdded(TFmxObject& child) override;
    void ChildRemoved(TFmxObject& child) override;
    void* ClientWidget() const override { return FWidget; }

private:
    friend class TControl;
    void Realign();
    void* FWidget;
    HWND FHandle = 0;
    TStyleBook* FStyleBook = nullptr;
    TFormPosition FPosition = TFormPosition::DefaultPosOnly;
    TModalResult FModalResult = mrNone;
    bool FInModal = false;
    bool FPlaced = false;
};

class KZ_EXPORT TForm : public TCommonCustomForm
{
public:
    explicit TForm(TComponent* owner) : TCommonCustomForm(owner) {}
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

/// A plain area that holds other controls.
class KZ_EXPORT TPanel : public TStyledControl
{
public:
    explicit TPanel(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

/// A line of text.
class KZ_EXPORT TLabel : public TStyledControl
{
public:
    explicit TLabel(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    String GetText() const;
    void SetText(const String& text);
};

/// A push button. A click runs OnClick, then gives the button's ModalResult, when it has one, to
/// its form; Escape anywhere in the form clicks a Cancel button, Enter a Default one.
class KZ_EXPORT TButton : public TStyledControl
{
public:
    explicit TButton(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    String GetText() const;
    void SetText(const String& text);
    TModalResult GetModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult result) { FModalResult = result; }
    bool GetCancel() const { return FCancel; }
    void SetCancel(bool cancel);
    bool GetDefault() const;
    void SetDefault(bool isDefault);
    virtual void Click();

private:
    TModalResult FModalResult = mrNone;
    bool FCancel = false;
    void* FCancelKey = nullptr;
};

class TTabControl;

/// One tab of a tab control; its children fill the tab's page.
class KZ_EXPORT TTabItem : public TStyledControl
{
public:
    explicit TTabItem(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    String GetText() const { return FText; }
    void SetText(const String& text);
    /// The tab control that holds the tab, or nullptr.
    TTabControl* GetTabControl() const;

private:
    String FText;
};

/// Tabs with pages; its TTabItem children are the tabs.
class KZ_EXPORT TTabControl : public TStyledControl
{
public:
    explicit TTabControl(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    Integer TabCount() const;
    /// The tab at a 0-based index; out of range raises EListError.
    TTabItem* Tabs(Integer index) const;
    TTabItem* GetActiveTab() const;
    void SetActiveTab(TTabItem* tab);
    Integer GetTabIndex() const;
    void SetTabIndex(Integer index);
    TNotifyEvent OnChange;

protected:
    void ChildAdded(TFmxObject& child) override;
    void ChildRemoved(TFmxObject& child) override;

private:
    friend class TTabItem;
};

class TTreeView;

/// An item of a tree view; its TTreeViewItem children are its sub-items.
class KZ_EXPORT TTreeViewItem : public TStyledControl
{
public:
    explicit TTreeViewItem(TComponent* owner);
    ~TTreeViewItem() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    String GetText() const;
    void SetText(const String& text);
    /// The number of sub-items.
    Integer Count() const { return static_cast<Integer>(FItems.size()); }
    /// The sub-item at a 0-based index; out of range raises EListError.
    TTreeViewItem* Items(Integer index) const;
    TTreeViewItem* ParentItem() const;
    TTreeView* GetTreeView() const;
    bool GetIsExpanded() const;
    void SetIsExpanded(bool value);
    bool GetIsSelected() const;
    void SetIsSelected(bool value);
    /// The native item (a QTreeWidgetItem*).
    void* NativeItem() const { return FItem; }

protected:
    void ChildAdded(TFmxObject& child) override;
    void ChildRemoved(TFmxObject& child) override;
    void ApplyStyleLookup() override;

private:
    friend class TTreeView;
    void* FItem;
    std::vector<TTreeViewItem*> FItems;
};

/// A tree of styled items; its TTreeViewItem children are the top-level items.
class KZ_EXPORT TTreeView : public TStyledControl
{
public:
    explicit TTreeView(TComponent* owner);
    ~TTreeView() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    /// The number of top-level items.
    Integer Count() const { return static_cast<Integer>(FItems.size()); }
    /// The top-level item at a 0-based index; out of range raises EListError.
    TTreeViewItem* Items(Integer index) const;
    /// The number of items at every level.
    Integer GlobalCount() const;
    TTreeViewItem* GetSelected() const;
    void SetSelected(TTreeViewItem* item);
    /// Frees every item.
    void Clear();
    void ExpandAll();
    void CollapseAll();
    void BeginUpdate();
    void EndUpdate();
    /// Scrolls so that the item is in view.
    void ScrollToItem(TTreeViewItem* item);
    /// Until the event loop next gets its turn, scrolling an item into view and repainting a
    /// changed selection wait, and then run once: a tree changed many times in one turn lays out
    /// its rows once instead of at each change. Items, the selection and OnChange change at once
    /// as ever.
    void DeferViewWork();

    TNotifyEvent OnChange;

protected:
    void ChildAdded(TFmxObject& child) override;
    void ChildRemoved(TFmxObject& child) override;
    /// The tree's own items do not hear of each other's coming and going.
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TTreeViewItem;
    std::vector<TTreeViewItem*> FItems;
    Integer FUpdating = 0;
    bool FDestroying = false;
    Integer FSubscription = 0;
};

/// An item of a menu; its TMenuItem children are its sub-items.
class KZ_EXPORT TMenuItem : public TFmxObject
{
public:
    explicit TMenuItem(TComponent* owner) : TFmxObject(owner) {}
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    String GetText() const { return FText; }
    void SetText(const String& text) { FText = text; }
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }
    virtual void Click();
    TNotifyEvent OnClick;

private:
    String FText;
    bool FEnabled = true;
};

/// A menu shown at a point; its TMenuItem children are its items.
class KZ_EXPORT TPopupMenu : public TFmxObject
{
public:
    explicit TPopupMenu(TComponent* owner) : TFmxObject(owner) {}
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    TComponent* GetPopupComponent() const { return FPopupComponent; }
    void SetPopupComponent(TComponent* c) { FPopupComponent = c; }
    /// Shows the menu and waits until it closes; a chosen item's OnClick runs before this returns.
    void Popup(double x, double y);

private:
    TComponent* FPopupComponent = nullptr;
};

using desktop::TOpenOption;
using desktop::TOpenOptions;

/// The dialog that asks for the name of a file to write.
class KZ_EXPORT TSaveDialog : public TFmxObject
{
public:
    explicit TSaveDialog(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    String Title;
    String DefaultExt;
    String Filter;
    Integer FilterIndex = 1;
    TOpenOptions Options;
    String FileName;
    String InitialDir;
    bool Execute();
};

/// The clipboard of the platform services.
struct KZ_EXPORT IFMXClipboardService : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{CC9F70B3-E5AE-4E01-A6FB-E3FC54F5C54E}");
    virtual Variant GetClipboard() = 0;
    virtual void SetClipboard(const Variant& value) = 0;

protected:
    ~IFMXClipboardService() = default;
};

/// The services of the platform, found by interface.
class KZ_EXPORT TPlatformServices
{
public:
    static TPlatformServices& Current();
    /// The service that answers `iid`, or nullptr.
    Ref<IInterface> GetPlatformService(const TGUID& iid);
    template <class I>
    bool SupportsPlatformService(Ref<I>& service)
    {
        service = Supports<I>(GetPlatformService(I::IID));
        return service.Get() != nullptr;
    }
};

/// A message of the message manager; subclasses carry their own data.
class KZ_EXPORT TMessageBase : public TObject
{
public:
    ~TMessageBase() override;
};

/// Tells that a style book's styles changed.
class KZ_EXPORT TStyleChangedMessage : public TMessageBase
{
public:
    explicit TStyleChangedMessage(TStyleBook* book) : FBook(book) {}
    TStyleBook* Value() const { return FBook; }

private:
    TStyleBook* FBook;
};

/// Delivers messages to the listeners of their class, on the calling thread, in subscription order.
class KZ_EXPORT TMessageManager
{
public:
    using TListener = std::function<void(TObject* sender, const TMessageBase& message)>;
    static TMessageManager& DefaultManager();
    /// Answers an id for Unsubscribe.
    template <class M>
    Integer SubscribeToMessage(TListener listener)
    {
        return Subscribe(typeid(M).name(), std::move(listener));
    }
    void Unsubscribe(Integer id);
    void SendMessage(TObject* sender, const TMessageBase& message);

private:
    Integer Subscribe(const char* type, TListener listener);
    struct TEntry
    {
        Integer Id;
        const char* Type;
        TListener Listener;
    };
    std::vector<TEntry> FEntries;
    Integer FNextId = 1;
};

using TExceptionEvent = std::function<void(TObject* sender, const std::exception& e)>;

/// The application object. It joins the host's event loop or makes one when first used.
class KZ_EXPORT TApplication : public TComponent
{
public:
    explicit TApplication(TComponent* owner);
    ~TApplication() override;
    String GetTitle() const { return FTitle; }
    void SetTitle(const String& title) { FTitle = title; }
    TCommonCustomForm* GetMainForm() const { return FMainForm; }
    void SetMainForm(TCommonCustomForm* form) { FMainForm = form; }
    /// Handles the exception in flight: OnException when assigned, else ShowException.
    void HandleException(TObject* sender);
    void ShowException(const std::exception& e);
    void ProcessMessages();
    TExceptionEvent OnException;

private:
    String FTitle;
    TCommonCustomForm* FMainForm = nullptr;
};
KZ_EXPORT TApplication& Application();

/// The screen.
class KZ_EXPORT TScreen
{
public:
    double GetWidth() const;
    double GetHeight() const;
    TCommonCustomForm* GetActiveForm() const;
    /// The forms that exist, in the order they were made.
    Integer FormCount() const;
    /// The form at a 0-based index; out of range raises EListError.
    TCommonCustomForm* Forms(Integer index) const;
};
KZ_EXPORT TScreen& Screen();

/// Registers the face's classes for form files; see RegisterVclClasses.
KZ_EXPORT void RegisterFmxClasses();
/// Registers a component of this face that is no control (a log viewer, a mail session) in the
/// face's class group, so that the classic face's component of the same name can be registered
/// beside it and each face's forms find their own.
KZ_EXPORT void RegisterFaceComponent(const TClassInfo& info);

} // namespace kz::fmx
