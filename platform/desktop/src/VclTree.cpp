/*
 * Implements a tree control and its image list on top of Qt's tree widget. Each node owns one Qt
 * item that points back to it, so structure, text and expansion are read from Qt instead of being
 * kept twice. Nodes enter through AddChild, which places the item and raises the shared node
 * count; the node destructor takes the item out and lowers it. Qt signals come back through
 * handlers connected in the view's constructor, which turn items into nodes and call the published
 * events. Those handlers fall silent once the view is being destroyed.
 */
#include "Widgets.h"

#include <kz/base/Encoding.h>
#include <kz/desktop/Vcl.h>
#include <kz/rtl/Exceptions.h>

#include <QBuffer>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace kz::vcl {

using desktop::FromQ;
using desktop::ToQ;

namespace {

// The tree item behind a node.
class TNodeItem final : public QTreeWidgetItem
{
public:
    explicit TNodeItem(TTreeNode* node) : Node(node) {}
    // Not owned by the item: the node's destructor deletes the item. Code that removes entries
    // therefore deletes the node, never the bare item.
    TTreeNode* Node;
};

// The cast is unchecked, so the pointer must be one that a TTreeNode constructor stored in FItem.
TNodeItem* I(void* p)
{
    return static_cast<TNodeItem*>(p);
}
// Set while SetExpanded expands an item, whose OnExpanding has already run.
thread_local bool tExpandingByCall = false;

// Null passes through, so callers can hand over the result of a Qt lookup that found nothing.
TTreeNode* NodeOf(QTreeWidgetItem* item)
{
    return item ? static_cast<TNodeItem*>(item)->Node : nullptr;
}
desktop::TTreeWidget* TW(const TTreeView& tree)
{
    return static_cast<desktop::TTreeWidget*>(tree.NativeWidget());
}

} // namespace

// ---- image lists

struct TImageList::TData
{
    std::vector<QIcon> Icons;
};

TImageList::TImageList(TComponent* owner) : TComponent(owner), FData(std::make_unique<TData>()) {}
// Defaulted here because the unique_ptr needs the complete TData to delete it.
TImageList::~TImageList() = default;

// Pictures are cut to the list's size when added, so a new size drops them all. The size is stored
// before Clear, whose OnChange handler then sees the new width and an empty list.
void TImageList::SetWidth(Integer width)
{
    if (width == FWidth) return;
    FWidth = width;
    Clear();
}

void TImageList::SetHeight(Integer height)
{
    if (height == FHeight) return;
    FHeight = height;
    Clear();
}

Integer TImageList::Count() const
{
    return static_cast<Integer>(FData->Icons.size());
}

// Appends the pieces of one strip and returns the index of the first. With 4 pictures present and
// a strip of 3, it returns 4 and the count becomes 7.
Integer TImageList::AddPng(const TBytes& png)
{
    bool ok = false;
    auto icons = desktop::CutStrip(
        QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())), FWidth,
        FHeight, ok);
    // Thrown before the list is touched, so a bad strip leaves the earlier pictures in place and
    // fires no OnChange.
    if (!ok) throw EInvalidOperation(u"Invalid image");
    Integer first = Count();
    for (auto& icon : icons)
        FData->Icons.push_back(std::move(icon));
    if (OnChange) OnChange(this);
    return first;
}

void TImageList::Clear()
{
    FData->Icons.clear();
    if (OnChange) OnChange(this);
}

// Joins the pictures side by side into one PNG, the form AddPng takes. Three pictures of width 16
// give a strip 48 wide, drawn at x 0, 16 and 32. An empty list gives no bytes.
TBytes TImageList::GetBitmap() const
{
    if (FData->Icons.empty()) return {};
    QImage strip(FWidth * Count(), FHeight, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is saved.
        QPainter p(&strip);
        for (Integer i = 0; i < Count(); ++i)
            p.drawPixmap(i * FWidth, 0, FData->Icons[static_cast<std::size_t>(i)].pixmap(FWidth, FHeight));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    strip.save(&buffer, "PNG");
    return TBytes(bytes.begin(), bytes.end());
}

void TImageList::SetBitmap(const TBytes& png)
{
    // Emptied directly and not through Clear, so replacing the pictures fires OnChange once, from
    // AddPng.
    FData->Icons.clear();
    if (!png.empty()) AddPng(png);
}

TBytes TImageList::PictureAsPng(Integer index) const
{
    const auto* icon = static_cast<const QIcon*>(NativeIcon(index));
    if (!icon) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    icon->pixmap(FWidth, FHeight).toImage().save(&buffer, "PNG");
    return TBytes(bytes.begin(), bytes.end());
}

// The result points into the vector, so adding or clearing pictures invalidates it; use or copy it
// at once. An index out of range gives nullptr, which callers treat as no picture.
const void* TImageList::NativeIcon(Integer index) const
{
    if (index < 0 || index >= Count()) return nullptr;
    return &FData->Icons[static_cast<std::size_t>(index)];
}

// ---- nodes

TTreeNode::TTreeNode(TTreeNodes* owner) : FOwner(owner), FItem(new TNodeItem(this)) {}

TTreeNode::~TTreeNode()
{
    // Children go first, as nodes: deleting a Qt item also deletes its child items, which would
    // leave their nodes holding dangling pointers.
    DeleteChildren();
    TNodeItem* item = I(FItem);
    // Must be read before the delete, which detaches the item. A node that was never placed was
    // never counted, so it must not lower the count.
    bool placed = item->treeWidget() || item->parent();
    delete item; // leaves the tree widget
    if (placed && FOwner) --FOwner->FCount;
}

TTreeView* TTreeNode::GetTreeView() const
{
    return FOwner ? &FOwner->GetOwner() : nullptr;
}

String TTreeNode::GetText() const
{
    return FromQ(I(FItem)->text(0));
}

void TTreeNode::SetText(const String& text)
{
    I(FItem)->setText(0, ToQ(text));
}

void TTreeNode::SetImageIndex(Integer index)
{
    FImageIndex = index;
    if (TTreeView* tree = GetTreeView()) tree->ApplyImage(*this);
}

TTreeNode* TTreeNode::GetParent() const
{
    return NodeOf(I(FItem)->parent());
}

Integer TTreeNode::Count() const
{
    return I(FItem)->childCount();
}

TTreeNode* TTreeNode::Item(Integer index) const
{
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return NodeOf(I(FItem)->child(index));
}

TTreeNode* TTreeNode::GetFirstChild() const
{
    return Count() ? NodeOf(I(FItem)->child(0)) : nullptr;
}

TTreeNode* TTreeNode::GetLastChild() const
{
    int n = I(FItem)->childCount();
    return n ? NodeOf(I(FItem)->child(n - 1)) : nullptr;
}

namespace {
// Both Qt lookups return null for an index out of range, so stepping past the first or last
// sibling ends in nullptr.
QTreeWidgetItem* Sibling(QTreeWidgetItem* item, int step)
{
    QTreeWidgetItem* parent = item->parent();
    if (parent) return parent->child(parent->indexOfChild(item) + step);
    QTreeWidget* tree = item->treeWidget();
    return tree ? tree->topLevelItem(tree->indexOfTopLevelItem(item) + step) : nullptr;
}
} // namespace

TTreeNode* TTreeNode::GetNextSibling() const
{
    return NodeOf(Sibling(I(FItem), 1));
}

TTreeNode* TTreeNode::GetPrevSibling() const
{
    return NodeOf(Sibling(I(FItem), -1));
}

// The position among the siblings, or -1 for a node that has neither a parent nor a tree.
Integer TTreeNode::GetIndex() const
{
    QTreeWidgetItem* item = I(FItem);
    if (item->parent()) return item->parent()->indexOfChild(item);
    return item->treeWidget() ? item->treeWidget()->indexOfTopLevelItem(item) : -1;
}

Integer TTreeNode::GetLevel() const
{
    Integer level = 0;
    for (QTreeWidgetItem* p = I(FItem)->parent(); p; p = p->parent())
        ++level;
    return level;
}

bool TTreeNode::GetHasChildren() const
{
    return FHasChildren || Count() > 0;
}

// Shows the expand mark on a node without children, so that an OnExpanding handler can add them on
// demand. With false, the mark still appears once there are real children.
void TTreeNode::SetHasChildren(bool value)
{
    FHasChildren = value;
    I(FItem)->setChildIndicatorPolicy(value ? QTreeWidgetItem::ShowIndicator
                                            : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

bool TTreeNode::GetExpanded() const
{
    return I(FItem)->isExpanded();
}

void TTreeNode::SetExpanded(bool value)
{
    if (value == GetExpanded()) return;
    if (value) {
        TTreeView* tree = GetTreeView();
        bool allow = true;
        // Asked before the item opens, so the handler can fill in children or refuse. Collapsing
        // asks nothing.
        if (tree && tree->OnExpanding) tree->OnExpanding(tree, this, allow);
        if (!allow) return;
    }
    // Qt emits itemExpanded inside setExpanded; the flag keeps the view's handler from asking
    // OnExpanding a second time.
    tExpandingByCall = true;
    I(FItem)->setExpanded(value);
    tExpandingByCall = false;
}

void TTreeNode::Expand(bool recurse)
{
    // Comes before the loop, so children added by OnExpanding are counted and expanded too.
    SetExpanded(true);
    if (recurse)
        for (Integer i = 0; i < Count(); ++i)
            Item(i)->Expand(true);
}

void TTreeNode::Collapse(bool recurse)
{
    SetExpanded(false);
    if (recurse)
        for (Integer i = 0; i < Count(); ++i)
            Item(i)->Collapse(true);
}

// Selected means being the tree's current item.
bool TTreeNode::GetSelected() const
{
    QTreeWidget* tree = I(FItem)->treeWidget();
    return tree && tree->currentItem() == I(FItem);
}

void TTreeNode::SetSelected(bool value)
{
    QTreeWidget* tree = I(FItem)->treeWidget();
    if (!tree) return;
    // Switching off clears the current item only if it is this node, so another node's selection
    // stays untouched.
    if (value)
        tree->setCurrentItem(I(FItem));
    else if (tree->currentItem() == I(FItem))
        tree->setCurrentItem(nullptr);
}

void TTreeNode::MakeVisible()
{
    QTreeWidget* tree = I(FItem)->treeWidget();
    if (!tree) return;
    // These expansions bypass SetExpanded, so a closed ancestor reaches OnExpanding through the
    // itemExpanded signal.
    for (QTreeWidgetItem* p = I(FItem)->parent(); p; p = p->parent())
        p->setExpanded(true);
    static_cast<desktop::TTreeWidget*>(tree)->ScrollToItem(I(FItem));
}

void TTreeNode::DeleteChildren()
{
    // Each deleted node takes its item out of the parent, so the last child is looked up anew.
    // With none left the index is -1, child returns null and the loop ends.
    while (QTreeWidgetItem* last = I(FItem)->child(I(FItem)->childCount() - 1))
        delete NodeOf(last);
}

// ---- node lists

TTreeNodes::~TTreeNodes()
{
    Clear();
}

Integer TTreeNodes::TopLevelCount() const
{
    return TW(FOwner)->topLevelItemCount();
}

TTreeNode* TTreeNodes::TopLevelItem(Integer index) const
{
    return NodeOf(TW(FOwner)->topLevelItem(index));
}

TTreeNode* TTreeNodes::GetFirstNode() const
{
    return TopLevelItem(0);
}

// Appends at the end of the sibling's level, not right after it. A null sibling means the top
// level.
TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const String& text)
{
    return AddChild(sibling ? sibling->GetParent() : nullptr, text);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const String& text)
{
    // Checked before a node is made, so a refusal leaves nothing to free.
    if (parent && parent->FOwner != this) throw EInvalidOperation(u"The parent node belongs to another tree");
    TTreeNode* node = FOwner.CreateNode();
    if (!node) throw EInvalidOperation(u"No node created");
    // Set here because a node from OnCreateNodeClass may have been built with another owner; the
    // destructor lowers the count through this pointer.
    node->FOwner = this;
    if (parent)
        I(parent->FItem)->addChild(I(node->FItem));
    else
        TW(FOwner)->addTopLevelItem(I(node->FItem));
    ++FCount;
    node->SetText(text);
    return node;
}

void TTreeNodes::Clear()
{
    auto* tree = TW(FOwner);
    // Each current node that goes makes another current: the view catches up once.
    tree->DeferViewWork();
    BeginUpdate();
    while (QTreeWidgetItem* last = tree->topLevelItem(tree->topLevelItemCount() - 1))
        delete NodeOf(last);
    EndUpdate();
}

// Visits a parent before its children, in display order. The callback must not delete the node it
// is given, because its children are read afterwards.
void TTreeNodes::ForEach(const std::function<void(TTreeNode&)>& proc) const
{
    std::function<void(TTreeNode&)> walk = [&](TTreeNode& node) {
        proc(node);
        for (Integer i = 0; i < node.Count(); ++i)
            walk(*node.Item(i));
    };
    for (Integer i = 0; i < TopLevelCount(); ++i)
        walk(*TopLevelItem(i));
}

// Calls nest: only the outermost pair switches painting off and on, and a surplus EndUpdate does
// nothing.
void TTreeNodes::BeginUpdate()
{
    if (FUpdating++ == 0) TW(FOwner)->setUpdatesEnabled(false);
}

void TTreeNodes::EndUpdate()
{
    if (FUpdating > 0 && --FUpdating == 0) TW(FOwner)->setUpdatesEnabled(true);
}

// ---- the tree view

TTreeView::TTreeView(TComponent* owner)
    : TWinControl(owner, (desktop::EnsureApplication(), new desktop::TTreeWidget())), FItems(*this)
{
    auto* tree = TW(*this);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setUniformRowHeights(true);
    tree->setIconSize(QSize(16, 16));
    tree->setIndentation(19); // the framework's step per level, not the style's
    tree->setExpandsOnDoubleClick(true);
    tree->header()->setStretchLastSection(true);
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree,
                     [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
                         if (Going() || !OnChange) return;
                         desktop::Guarded(this, [&] { OnChange(this, NodeOf(current)); });
                     });
    // An expansion by the user (arrow, double click, keys) asks OnExpanding as one by a call does.
    QObject::connect(tree, &QTreeWidget::itemExpanded, tree, [this](QTreeWidgetItem* item) {
        if (tExpandingByCall || Going() || !OnExpanding) return;
        TTreeNode* node = NodeOf(item);
        if (!node) return;
        bool allow = true;
        desktop::Guarded(this, [&] { OnExpanding(this, node, allow); });
        // Qt reports the expansion after the fact, so a refusal has to close the item again.
        if (!allow) item->setExpanded(false);
    });
    tree->DoubleClicked = [this] { desktop::Guarded(this, [&] { DblClick(); }); };
}

bool TTreeView::Going() const
{
    return FDestroying || GetComponentState().Contains(TComponentStateItem::csDestroying);
}

TTreeView::~TTreeView()
{
    // Set first, so that the deletions below raise no OnChange and SetImages does not walk nodes
    // about to go.
    FDestroying = true;
    SetImages(nullptr);
    FItems.Clear();
}

TTreeNode* TTreeView::CreateNode()
{
    if (OnCreateNodeClass) return OnCreateNodeClass(FItems);
    return new TTreeNode(&FItems);
}

TTreeNode* TTreeView::GetSelected() const
{
    return NodeOf(TW(*this)->currentItem());
}

void TTreeView::SetSelected(TTreeNode* node)
{
    TW(*this)->setCurrentItem(node ? I(node->NativeItem()) : nullptr);
}

// The free notification moves from the old list to the new one, so the view hears when the list it
// uses is destroyed.
void TTreeView::SetImages(TImageList* images)
{
    if (images == FImages) return;
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = images;
    if (images) images->FreeNotification(this);
    if (!FDestroying) FItems.ForEach([this](TTreeNode& node) { ApplyImage(node); });
}

void TTreeView::ApplyImage(TTreeNode& node) const
{
    const auto* icon =
        FImages ? static_cast<const QIcon*>(FImages->NativeIcon(node.GetImageIndex())) : nullptr;
    // An empty icon removes the earlier picture when there is no list or the index is out of
    // range.
    I(node.NativeItem())->setIcon(0, icon ? *icon : QIcon());
}

void TTreeView::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    if (component == FImages) {
        // Cleared before the walk, so ApplyImage finds no list and strips the icons instead of
        // reading one that is going away.
        FImages = nullptr;
        if (!FDestroying) FItems.ForEach([this](TTreeNode& node) { ApplyImage(node); });
    }
    if (component == FStateImages) FStateImages = nullptr;
}

void TTreeView::SetShowRoot(bool value)
{
    FShowRoot = value;
    TW(*this)->setRootIsDecorated(value);
}

bool TTreeView::GetBorder() const
{
    return TW(*this)->frameShape() != QFrame::NoFrame;
}

void TTreeView::SetBorder(bool value)
{
    TW(*this)->setFrameShape(value ? QFrame::StyledPanel : QFrame::NoFrame);
}

Integer TTreeView::GetIndent() const
{
    return TW(*this)->indentation();
}

void TTreeView::SetIndent(Integer value)
{
    TW(*this)->setIndentation(value);
}

void TTreeView::DeferViewWork()
{
    TW(*this)->DeferViewWork();
}

void TTreeView::FullExpand()
{
    for (Integer i = 0; i < FItems.TopLevelCount(); ++i)
        FItems.TopLevelItem(i)->Expand(true);
}

void TTreeView::FullCollapse()
{
    for (Integer i = 0; i < FItems.TopLevelCount(); ++i)
        FItems.TopLevelItem(i)->Collapse(true);
}

// Writes one line per node, indented by a tab per level: a root A with a child B gives
// "A\r\n\tB\r\n". An empty tree writes nothing.
void TTreeView::SaveToStream(TStream& stream) const
{
    std::string text;
    FItems.ForEach([&](TTreeNode& node) {
        text.append(static_cast<std::size_t>(node.GetLevel()), '\t');
        text += TKzEncoding::ConvertW(node.GetText(), 0);
        text += "\r\n";
    });
    if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<Int64>(text.size()));
}

void TTreeView::SaveToFile(const String& fileName) const
{
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

} // namespace kz::vcl
