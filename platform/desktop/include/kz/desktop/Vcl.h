#pragma once
// The classic controls face: application and screen objects, forms, page controls, trees, menus,
// image lists, the save dialog and the clipboard, as real widgets of the layer.
//
// Every control owns its native widget. Destroying a windowed control destroys the controls whose
// parent it is, as the framework does; a control leaves its parent when it is destroyed.
// NativeWidget() hands the widget to hosts that embed it (kz/desktop/QtHost.h gives it its type).
#include <kz/desktop/Drag.h>
#include <kz/desktop/Graphics.h>
#include <kz/desktop/User.h>
#include <kz/rtl/Classes.h>
#include <kz/rtl/Streams.h>

#include <functional>
#include <memory>

namespace kz::vcl {

using desktop::HWND;

class TWinControl;
class TPopupMenu;
class TImageList;
class TCustomForm;

enum class TMouseButton
{
    mbLeft,
    mbRight,
    mbMiddle
};
enum class TShiftStateItem
{
    ssShift,
    ssAlt,
    ssCtrl,
    ssLeft,
    ssRight,
    ssMiddle,
    ssDouble
};
using TShiftState = Set<TShiftStateItem, 16>;
using desktop::TDragState;

/// Mouse positions are in the control's client coordinates.
using TMouseEvent =
    TEvent<void(TObject* sender, TMouseButton button, TShiftState shift, Integer x, Integer y)>;
using TMouseMoveEvent = TEvent<void(TObject* sender, TShiftState shift, Integer x, Integer y)>;
/// A key went down or up: its virtual-key code (desktop::VK_...; 0 for a key without one), which
/// the handler may set to 0 to eat it.
using TKeyEvent = TEvent<void(TObject* sender, Word& key, TShiftState shift)>;
/// A character was typed; a handler that sets it to 0 eats it.
using TKeyPressEvent = TEvent<void(TObject* sender, Char& key)>;
/// `source` is the drag object that the source's OnStartDrag gave, or else the source control.
using TDragOverEvent =
    TEvent<void(TObject* sender, TObject* source, Integer x, Integer y, TDragState state, bool& accept)>;
using TDragDropEvent = TEvent<void(TObject* sender, TObject* source, Integer x, Integer y)>;
/// `target` is the control that took the drop, or nullptr when the drag was cancelled or refused.
using TEndDragEvent = TEvent<void(TObject* sender, TObject* target, Integer x, Integer y)>;
using TStartDragEvent = TEvent<void(TObject* sender, TObject*& dragObject)>;

enum class TDragMode
{
    dmManual,
    dmAutomatic
};
enum class TAnchorKind
{
    akLeft,
    akTop,
    akRight,
    akBottom
};
using TAnchors = Set<TAnchorKind, 8>;

/// Screen cursors.
using TCursor = Integer;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeAll = -22;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;

enum class TAlign
{
    alNone,
    alTop,
    alBottom,
    alLeft,
    alRight,
    alClient
};

/// Modal results of forms and buttons.
using TModalResult = Integer;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;

/// A visible control. Its position is relative to its parent's client area.
///
/// Dragging: with DragMode dmAutomatic a left button press starts a drag at once (and the press
/// does nothing else); BeginDrag starts one from code. While the mouse moves, the control under it
/// hears OnDragOver (a control without that handler refuses); releasing over a control that
/// accepted raises its OnDragDrop, then the source's OnEndDrag. Escape cancels.
class KZ_EXPORT TControl : public TComponent, public desktop::IDragParty
{
public:
    ~TControl() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TWinControl* GetParent() const { return FParent; }
    /// Moves the control into `parent`'s client area (nullptr: takes it out).
    virtual void SetParent(TWinControl* parent);
    TAlign GetAlign() const { return FAlign; }
    void SetAlign(TAlign align);
    Integer GetLeft() const;
    Integer GetTop() const;
    Integer GetWidth() const;
    Integer GetHeight() const;
    void SetLeft(Integer v);
    void SetTop(Integer v);
    void SetWidth(Integer v);
    void SetHeight(Integer v);
    void SetBounds(Integer left, Integer top, Integer width, Integer height);
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool GetEnabled() const;
    void SetEnabled(bool enabled);
    String GetHint() const;
    void SetHint(const String& hint);
    TCursor GetCursor() const { return FCursor; }
    void SetCursor(TCursor cursor);
    TPopupMenu* GetPopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* menu);
    /// Makes the control's widget paint now.
    void Repaint();

    /// The hint shows as a tooltip only while the control shows hints: ShowHint, or with
    /// ParentShowHint the parent's. Setting ShowHint clears ParentShowHint.
    bool GetShowHint() const { return FShowHint; }
    void SetShowHint(bool value);
    bool GetParentShowHint() const { return FParentShowHint; }
    void SetParentShowHint(bool value);
    /// The edges of the parent that the control's edges keep their distance to when the parent
    /// is resized; with both left and right (top and bottom) the control stretches.
    TAnchors GetAnchors() const { return FAnchors; }
    void SetAnchors(TAnchors anchors);
    /// The background colour. With ParentColor the control takes its parent's and follows it;
    /// setting Color clears ParentColor.
    TColor GetColor() const { return FColor; }
    void SetColor(TColor color);
    bool GetParentColor() const { return FParentColor; }
    void SetParentColor(bool value);
    /// A sunken three-dimensional frame (True) or a flat one; with ParentCtl3D the parent's.
    bool GetCtl3D() const { return FCtl3D; }
    void SetCtl3D(bool value);
    bool GetParentCtl3D() const { return FParentCtl3D; }
    void SetParentCtl3D(bool value);

    TDragMode GetDragMode() const { return FDragMode; }
    void SetDragMode(TDragMode mode) { FDragMode = mode; }
    /// The cursor shown while a drag from this control is over a control that accepts it.
    TCursor GetDragCursor() const { return FDragCursor; }
    void SetDragCursor(TCursor cursor) { FDragCursor = cursor; }
    /// Starts a drag from this control: at once, or when the mouse has moved `threshold` pixels
    /// with the left button down (-1: the system's distance).
    void BeginDrag(bool immediate, Integer threshold = -1);
    /// Ends this control's drag: drops where the mouse is, or cancels.
    void EndDrag(bool drop);
    bool Dragging() const;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    TEndDragEvent OnEndDrag;
    TStartDragEvent OnStartDrag;

    /// The native widget (a QWidget*), for hosts that embed the control.
    void* NativeWidget() const { return FWidget; }

    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;

protected:
    /// `widget` is the control's native widget; the control owns it.
    TControl(TComponent* owner, void* widget);
    void Notification(TComponent* component, TOperation operation) override;
    /// Shows the popup menu at a point of the screen.
    void ShowPopupMenu(Integer screenX, Integer screenY);
    virtual void DblClick();
    virtual void Click();
    /// Takes the widget away without deleting it: for controls whose widget another one owns.
    void ReleaseWidget() { FWidget = nullptr; }
    virtual void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y);
    virtual void MouseMove(TShiftState shift, Integer x, Integer y);
    /// Shows the colour; the default paints the widget's background.
    virtual void ColorChanged();
    /// Shows the frame style; the default sets the frame of framed widgets.
    virtual void Ctl3DChanged();
    /// The parent's shown hint, colour or frame changed, or the control got a parent.
    void ParentChanged();

    // The drag engine's side of the control.
    void* DragWidget() const override { return FWidget; }
    TObject* DoStartDrag() override;
    bool DoDragOver(TObject* source, Integer x, Integer y, TDragState state) override;
    void DoDragDrop(TObject* source, Integer x, Integer y) override;
    void DoEndDrag(TObject* target, Integer x, Integer y) override;
    Integer DragCursorValue() const override { return FDragCursor; }

private:
    friend class TWinControl;
    friend struct TControlAccess;
    void ApplyAlign();
    void ApplyHint();
    void TellChildren();
    void KeepAnchors();
    void* FWidget;
    TWinControl* FParent = nullptr;
    TAlign FAlign = TAlign::alNone;
    bool FVisible = true;
    TCursor FCursor = crDefault;
    TPopupMenu* FPopupMenu = nullptr;
    String FHint;
    bool FShowHint = false;
    bool FParentShowHint = true;
    TAnchors FAnchors = TAnchors::FromBits(0x3);
    // Distances of the right and bottom edges to the parent's, kept while anchored there.
    Integer FAnchorRight = 0;
    Integer FAnchorBottom = 0;
    TColor FColor = clBtnFace;
    bool FParentColor = false;
    bool FCtl3D = true;
    bool FParentCtl3D = true;
    TDragMode FDragMode = TDragMode::dmManual;
    TCursor FDragCursor = crDrag;
    // Where the mouse last was over the control, on the screen.
    bool FMouseSeen = false;
    Integer FMouseX = 0;
    Integer FMouseY = 0;
};

/// A control that can hold other controls.
class KZ_EXPORT TWinControl : public TControl
{
public:
    ~TWinControl() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    Integer ControlCount() const { return static_cast<Integer>(FControls.size()); }
    /// The child control at a 0-based index; out of range raises EListError.
    TControl* Controls(Integer index) const;
    /// The window handle, made on first use.
    HWND GetHandle();
    bool HandleAllocated() const { return FHandle != 0; }
    /// The procedure that the messages of the control's window reach; empty: DefWindowProc.
    /// A component that hooks another's window saves this and installs its own.
    desktop::TWndMethod GetWindowProc() const { return FWindowProc; }
    void SetWindowProc(desktop::TWndMethod method) { FWindowProc = std::move(method); }
    void SetFocus();
    bool Focused() const;
    void GetChildren(const std::function<void(TComponent&)>& proc, TComponent& root) override;

    /// The place in the parent's tab sequence, from 0; -1 without a parent. Setting it moves the
    /// control there (a value past the end makes it the last).
    Integer GetTabOrder() const;
    void SetTabOrder(Integer order);
    /// Whether the Tab key stops at the control; a click still focuses it. A control whose widget
    /// takes no focus itself (a panel) only records the value.
    bool GetTabStop() const { return FTabStop; }
    void SetTabStop(bool value);

    /// The focus came or went.
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

protected:
    TWinControl(TComponent* owner, void* widget);
    /// The widget that holds the children; the control's own widget unless a subclass says other.
    virtual void* ClientWidget() const { return NativeWidget(); }
    /// A child joined or left; subclasses lay it out.
    virtual void ChildAdded(TControl& child);
    virtual void ChildRemoved(TControl& child);

private:
    friend class TControl;
    void ApplyTabOrder();
    bool KeyEvent(void* event);
    std::vector<TControl*> FControls;
    std::vector<TWinControl*> FTabList;
    HWND FHandle = 0;
    desktop::TWndMethod FWindowProc;
    bool FTabStop = true;
    bool FFocusInside = false;
    // The watches of the widget's resizes, focus and keys (QObject*), removed with this part.
    void* FResizeWatch = nullptr;
    void* FFocusWatch = nullptr;
};

/// How a panel's outer edge is cut.
enum class TBevelCut
{
    bvNone,
    bvLowered,
    bvRaised,
    bvSpace
};

/// A panel that holds controls, its outer edge raised unless told otherwise.
class KZ_EXPORT TPanel : public TWinControl
{
public:
    explicit TPanel(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TBevelCut GetBevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut value);

private:
    TBevelCut FBevelOuter = TBevelCut::bvRaised;
};

enum class TPosition
{
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum class TFormBorderStyle
{
    bsNone,
    bsSingle,
    bsSizeable,
    bsDialog,
    bsToolWindow,
    bsSizeToolWin
};
enum class TFormStyle
{
    fsNormal,
    fsMDIChild,
    fsMDIForm,
    fsStayOnTop
};
enum class TBorderIcon
{
    biSystemMenu,
    biMinimize,
    biMaximize,
    biHelp
};
using TBorderIcons = Set<TBorderIcon, 8>;
enum class TCloseAction
{
    caNone,
    caHide,
    caFree,
    caMinimize
};

/// A top-level window.
class KZ_EXPORT TCustomForm : public TWinControl
{
public:
    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    String GetCaption() const;
    void SetCaption(const String& caption);
    TPosition GetPosition() const { return FPosition; }
    /// Takes effect when the form is shown.
    void SetPosition(TPosition position) { FPosition = position; }
    TFormBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle style);
    Integer GetClientWidth() const;
    Integer GetClientHeight() const;
    void SetClientWidth(Integer v);
    void SetClientHeight(Integer v);
    /// Shows the form without waiting.
    void Show();
    /// Shows the form modally and answers its modal result once it closes.
    TModalResult ShowModal();
    /// Asks the form to close: OnCloseQuery, then OnClose, then it hides (or is freed).
    void Close();
    TModalResult GetModalResult() const { return FModalResult; }
    /// A result other than mrNone ends a modal run.
    void SetModalResult(TModalResult result);
    bool GetActive() const;
    /// Centres the form on the screen now.
    void CenterOnScreen();

    TNotifyEvent OnActivate;
    TNotifyEvent OnShow;
    std::function<void(TObject* sender, bool& canClose)> OnCloseQuery;
    std::function<void(TObject* sender, TCloseAction& action)> OnClose;

    void GetChildren(const std::function<void(TComponent&)>& proc, TComponent& root) override;

    /// The form's font; its controls that have none of their own follow it. Written to the form
    /// file once it differs from a new font.
    TFont& GetFont();
    /// Whether the form scales itself to the screen's DPI when it is made.
    bool GetScaled() const { return FScaled; }
    void SetScaled(bool value) { FScaled = value; }
    bool GetAutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool value) { FAutoScroll = value; }
    bool GetHorzScrollBarVisible() const { return FHorzScrollBarVisible; }
    void SetHorzScrollBarVisible(bool value) { FHorzScrollBarVisible = value; }
    bool GetVertScrollBarVisible() const { return FVertScrollBarVisible; }
    void SetVertScrollBarVisible(bool value) { FVertScrollBarVisible = value; }
    TFormStyle GetFormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle style);
    TBorderIcons GetBorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons icons);

private:
    friend struct TFormAccess;
    std::unique_ptr<TFont> FFont;
    bool FScaled = true;
    bool FAutoScroll = true;
    bool FHorzScrollBarVisible = true;
    bool FVertScrollBarVisible = true;
    TFormStyle FFormStyle = TFormStyle::fsNormal;
    TBorderIcons FBorderIcons = TBorderIcons::FromBits(0x7);
    void PlaceOnShow();
    TPosition FPosition = TPosition::poDefaultPosOnly;
    TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
    TModalResult FModalResult = mrNone;
    bool FInModal = false;
    bool FPlaced = false;
};

class KZ_EXPORT TForm : public TCustomForm
{
public:
    explicit TForm(TComponent* owner) : TCustomForm(owner) {}
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

class TPageControl;

/// One page of a page control; its caption is the tab's text.
class KZ_EXPORT TTabSheet : public TWinControl
{
public:
    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TPageControl* GetPageControl() const { return FPageControl; }
    /// Adds the page to a page control as its last page (nullptr: takes it out).
    void SetPageControl(TPageControl* control);
    String GetCaption() const { return FCaption; }
    void SetCaption(const String& caption);
    /// The page's position among its page control's pages; -1 without one.
    Integer GetPageIndex() const;
    void SetParent(TWinControl* parent) override;

private:
    friend class TPageControl;
    TPageControl* FPageControl = nullptr;
    String FCaption;
};

/// Pages with tabs.
class KZ_EXPORT TPageControl : public TWinControl
{
public:
    explicit TPageControl(TComponent* owner);
    ~TPageControl() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    Integer PageCount() const { return static_cast<Integer>(FPages.size()); }
    /// The page at a 0-based index; out of range raises EListError.
    TTabSheet* Pages(Integer index) const;
    TTabSheet* GetActivePage() const;
    void SetActivePage(TTabSheet* page);
    Integer GetActivePageIndex() const;
    void SetActivePageIndex(Integer index);
    TNotifyEvent OnChange;

protected:
    void ChildAdded(TControl& child) override;
    void ChildRemoved(TControl& child) override;

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet& page);
    void RemovePage(TTabSheet& page);
    std::vector<TTabSheet*> FPages;
};

/// A list of equally sized pictures. Streamed as its width, height and one PNG strip that holds
/// the pictures side by side.
class KZ_EXPORT TImageList : public TComponent
{
public:
    explicit TImageList(TComponent* owner);
    ~TImageList() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    Integer GetWidth() const { return FWidth; }
    Integer GetHeight() const { return FHeight; }
    /// Changing the size empties the list.
    void SetWidth(Integer width);
    void SetHeight(Integer height);
    Integer Count() const;
    /// Adds the pictures of a PNG image cut into pieces of the list's size; answers the index of
    /// the first one. Raises EInvalidOperation "Invalid image" for data that is no PNG.
    Integer AddPng(const TBytes& png);
    void Clear();
    /// The pictures as one PNG strip.
    TBytes GetBitmap() const;
    void SetBitmap(const TBytes& png);
    /// The picture at `index` as PNG; empty for an index out of range.
    TBytes PictureAsPng(Integer index) const;
    /// The native picture (a QIcon*), or nullptr for an index out of range.
    const void* NativeIcon(Integer index) const;
    TNotifyEvent OnChange;

private:
    struct TData;
    std::unique_ptr<TData> FData;
    Integer FWidth = 16;
    Integer FHeight = 16;
};

class TTreeNodes;
class TTreeView;

/// One node of a tree view. Nodes belong to their tree's node list; Delete or the list frees them.
class KZ_EXPORT TTreeNode : public TObject
{
public:
    explicit TTreeNode(TTreeNodes* owner);
    /// Frees the children first, then leaves the tree.
    ~TTreeNode() override;

    TTreeNodes* GetOwner() const { return FOwner; }
    TTreeView* GetTreeView() const;
    String GetText() const;
    void SetText(const String& text);
    Integer GetImageIndex() const { return FImageIndex; }
    void SetImageIndex(Integer index);
    Integer GetSelectedIndex() const { return FSelectedIndex; }
    void SetSelectedIndex(Integer index) { FSelectedIndex = index; }
    Integer GetStateIndex() const { return FStateIndex; }
    void SetStateIndex(Integer index) { FStateIndex = index; }
    void* GetData() const { return FData; }
    void SetData(void* data) { FData = data; }

    TTreeNode* GetParent() const;
    Integer Count() const;
    /// The child at a 0-based index; out of range raises EListError.
    TTreeNode* Item(Integer index) const;
    TTreeNode* GetFirstChild() const;
    TTreeNode* GetLastChild() const;
    TTreeNode* GetNextSibling() const;
    TTreeNode* GetPrevSibling() const;
    /// The position among its siblings.
    Integer GetIndex() const;
    /// 0 for a top-level node.
    Integer GetLevel() const;
    /// True when the node has children or was marked as having them.
    bool GetHasChildren() const;
    void SetHasChildren(bool value);
    bool GetExpanded() const;
    void SetExpanded(bool value);
    void Expand(bool recurse);
    void Collapse(bool recurse);
    bool GetSelected() const;
    void SetSelected(bool value);
    /// Scrolls the tree so that the node is in view, expanding its parents.
    void MakeVisible();
    /// Frees the node and its subtree.
    void Delete() { delete this; }
    void DeleteChildren();

    /// The native item (a QTreeWidgetItem*).
    void* NativeItem() const { return FItem; }

private:
    friend class TTreeNodes;
    TTreeNodes* FOwner;
    void* FItem;
    void* FData = nullptr;
    Integer FImageIndex = -1;
    Integer FSelectedIndex = -1;
    Integer FStateIndex = -1;
    bool FHasChildren = false;
};

/// The nodes of a tree view. Count counts every node, at every level.
class KZ_EXPORT TTreeNodes
{
public:
    explicit TTreeNodes(TTreeView& owner) : FOwner(owner) {}
    ~TTreeNodes();
    TTreeNodes(const TTreeNodes&) = delete;
    TTreeNodes& operator=(const TTreeNodes&) = delete;

    TTreeView& GetOwner() const { return FOwner; }
    Integer Count() const { return FCount; }
    /// The first top-level node, or nullptr.
    TTreeNode* GetFirstNode() const;
    Integer TopLevelCount() const;
    TTreeNode* TopLevelItem(Integer index) const;
    /// A new last top-level node... or a new last sibling of `sibling`.
    TTreeNode* Add(TTreeNode* sibling, const String& text);
    /// A new last child of `parent` (nullptr: a new last top-level node).
    TTreeNode* AddChild(TTreeNode* parent, const String& text);
    void Delete(TTreeNode* node) { delete node; }
    void Clear();
    /// Every node in display order.
    void ForEach(const std::function<void(TTreeNode&)>& proc) const;
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TTreeNode;
    TTreeView& FOwner;
    Integer FCount = 0;
    Integer FUpdating = 0;
};

using TTVChangedEvent = std::function<void(TObject* sender, TTreeNode* node)>;
using TTVExpandingEvent = std::function<void(TObject* sender, TTreeNode* node, bool& allowExpansion)>;
/// Makes the nodes of a tree view; a tree without one makes plain TTreeNode objects.
using TTVNodeFactory = std::function<TTreeNode*(TTreeNodes& owner)>;

/// A tree of text nodes with pictures.
class KZ_EXPORT TTreeView : public TWinControl
{
public:
    explicit TTreeView(TComponent* owner);
    ~TTreeView() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TTreeNodes& Items() { return FItems; }
    const TTreeNodes& Items() const { return FItems; }
    TTreeNode* GetSelected() const;
    void SetSelected(TTreeNode* node);
    TImageList* GetImages() const { return FImages; }
    void SetImages(TImageList* images);
    TImageList* GetStateImages() const { return FStateImages; }
    void SetStateImages(TImageList* images) { FStateImages = images; }
    bool GetShowRoot() const { return FShowRoot; }
    void SetShowRoot(bool value);
    bool GetShowLines() const { return FShowLines; }
    void SetShowLines(bool value) { FShowLines = value; }
    bool GetBorder() const;
    void SetBorder(bool value);
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    Integer GetIndent() const;
    void SetIndent(Integer value);
    /// Until the event loop next gets its turn, scrolling a node into view and repainting a
    /// changed selection wait, and then run once: a tree changed many times in one turn lays out
    /// its rows once instead of at each change. Nodes, the selection and OnChange change at once
    /// as ever.
    void DeferViewWork();
    void FullExpand();
    void FullCollapse();
    /// The framework's text export: one line per node in display order, a tab per level below
    /// the top, CR LF after each line, text in the ANSI code page.
    void SaveToStream(TStream& stream) const;
    void SaveToFile(const String& fileName) const;

    TTVChangedEvent OnChange;
    TTVExpandingEvent OnExpanding;
    TTVNodeFactory OnCreateNodeClass;

    /// Makes a node for the node list; the default asks OnCreateNodeClass.
    virtual TTreeNode* CreateNode();

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TTreeNode;
    friend class TTreeNodes;
    friend struct TTreeAccess;
    void ApplyImage(TTreeNode& node) const;
    TTreeNodes FItems;
    TImageList* FImages = nullptr;
    TImageList* FStateImages = nullptr;
    bool FShowRoot = true;
    bool FShowLines = true;
    bool FReadOnly = false;
    // Being freed: the tree reports nothing more to its handlers, also while a subclass's
    // destructor, which runs first, takes its nodes.
    bool Going() const;
    bool FDestroying = false;
};

/// One item of a menu.
class KZ_EXPORT TMenuItem : public TComponent
{
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    String GetCaption() const { return FCaption; }
    void SetCaption(const String& caption) { FCaption = caption; }
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }
    bool GetDefault() const { return FDefault; }
    void SetDefault(bool v) { FDefault = v; }
    Integer Count() const { return static_cast<Integer>(FItems.size()); }
    TMenuItem* Items(Integer index) const;
    /// Adds `item` as the last sub-item; the item stays owned by its owner.
    void Add(TMenuItem* item);
    void Remove(TMenuItem* item);
    TMenuItem* GetParent() const { return FParent; }
    /// Runs OnClick.
    virtual void Click();
    TNotifyEvent OnClick;

private:
    std::vector<TMenuItem*> FItems;
    TMenuItem* FParent = nullptr;
    String FCaption;
    bool FEnabled = true;
    bool FDefault = false;
};

/// A menu shown at a point, by a right click on its control or by Popup.
class KZ_EXPORT TPopupMenu : public TComponent
{
public:
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    /// The top-level items.
    TMenuItem& Items() { return *FItems; }
    bool GetAutoPopup() const { return FAutoPopup; }
    void SetAutoPopup(bool v) { FAutoPopup = v; }
    TComponent* GetPopupComponent() const { return FPopupComponent; }
    void SetPopupComponent(TComponent* c) { FPopupComponent = c; }
    /// Shows the menu at a point of the screen and waits until it closes; a chosen item's
    /// OnClick runs before this returns.
    void Popup(Integer x, Integer y);
    TNotifyEvent OnPopup;

private:
    std::unique_ptr<TMenuItem> FItems;
    TComponent* FPopupComponent = nullptr;
    bool FAutoPopup = true;
};

using desktop::TOpenOption;
using desktop::TOpenOptions;

/// The dialog that asks for the name of a file to write.
class KZ_EXPORT TSaveDialog : public TComponent
{
public:
    explicit TSaveDialog(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    String Title;
    /// Added to a chosen name without extension; with or without its dot.
    String DefaultExt;
    /// Pairs of "description|pattern", separated by '|'.
    String Filter;
    /// 1-based.
    Integer FilterIndex = 1;
    TOpenOptions Options;
    String FileName;
    String InitialDir;
    /// Shows the dialog modally; True when the user chose a file, whose name is then in FileName.
    bool Execute();
};

/// The system clipboard.
class KZ_EXPORT TClipboard
{
public:
    String GetAsText() const;
    void SetAsText(const String& text);
    void Clear();
};
KZ_EXPORT TClipboard& Clipboard();

using TExceptionEvent = std::function<void(TObject* sender, const std::exception& e)>;

/// The application object. It joins the host's event loop or makes one when first used.
class KZ_EXPORT TApplication : public TComponent
{
public:
    explicit TApplication(TComponent* owner);
    ~TApplication() override;

    String GetTitle() const { return FTitle; }
    void SetTitle(const String& title) { FTitle = title; }
    /// The application's hidden window.
    HWND GetHandle() const { return FHandle; }
    TCustomForm* GetMainForm() const { return FMainForm; }
    void SetMainForm(TCustomForm* form) { FMainForm = form; }
    /// A message box with the application's title as default caption; owner is the active form.
    Integer MessageBox(const String& text, const String& caption, desktop::UINT flags);
    /// Handles the exception in flight: OnException when assigned, else ShowException.
    void HandleException(TObject* sender);
    /// Shows an exception's message in an error box.
    void ShowException(const std::exception& e);
    void ProcessMessages();
    /// Waits for and handles one message or event.
    void HandleMessage();
    /// Runs the event loop until Terminate.
    void Run();
    void Terminate();
    bool GetTerminated() const { return FTerminated; }

    TExceptionEvent OnException;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    String FTitle;
    HWND FHandle = 0;
    TCustomForm* FMainForm = nullptr;
    bool FTerminated = false;
};
KZ_EXPORT TApplication& Application();

/// The screen: its size, cursor and forms.
class KZ_EXPORT TScreen
{
public:
    TCursor GetCursor() const { return FCursor; }
    /// crDefault lets every control show its own cursor again.
    void SetCursor(TCursor cursor);
    TCustomForm* GetActiveForm() const;
    Integer GetWidth() const;
    Integer GetHeight() const;
    Integer GetPixelsPerInch() const;
    Integer FormCount() const;
    TCustomForm* Forms(Integer index) const;
    /// The names of the installed fonts, sorted.
    std::vector<String> Fonts() const;
    /// Makes PixelsPerInch answer `dpi` (0: the screen's own again).
    void SetPixelsPerInch(Integer dpi) { FPixelsPerInch = dpi; }

private:
    TCursor FCursor = crDefault;
    Integer FPixelsPerInch = 0;
};
KZ_EXPORT TScreen& Screen();

/// A row of a property that every control has but only the classes that publish it stream, for
/// those classes' own tables: Enabled, Anchors, ShowHint (written while ParentShowHint is False),
/// ParentShowHint, ParentColor, Ctl3D (written while ParentCtl3D is False), ParentCtl3D,
/// DragMode, DragCursor and the events OnClick, OnDblClick, OnMouseDown, OnMouseMove, OnMouseUp,
/// OnDragDrop, OnDragOver, OnEndDrag, OnStartDrag; for windowed controls also TabOrder, TabStop
/// (default True), OnEnter, OnExit, OnKeyDown, OnKeyPress, OnKeyUp. Raises EArgumentException
/// for another name.
KZ_EXPORT TPropertyInfo InheritedRow(const String& name);
/// The Color row with a class's own default, written while ParentColor is False.
KZ_EXPORT TPropertyInfo ColorRow(TColor def);
/// `rows` followed by the inherited rows of `names`.
KZ_EXPORT std::vector<TPropertyInfo> WithInheritedRows(std::vector<TPropertyInfo> rows,
                                                       std::initializer_list<const char16_t*> names);

/// Registers the face's classes for form files, in the face's class group (RegisterFaceClass);
/// the face's library does so at its start.
KZ_EXPORT void RegisterVclClasses();
/// Registers a component of this face that is no control (a log viewer, a mail session) in the
/// face's class group, so that the other face's component of the same name can be registered
/// beside it and each face's forms find their own.
KZ_EXPORT void RegisterFaceComponent(const TClassInfo& info);

} // namespace kz::vcl
