/*
 * Puts a tree control and its items on top of a Qt tree widget, and supplies the item icons from
 * style books. A style book keeps its resource as text lines and parses them at the first query
 * into a map of named pictures; a new resource drops that map. Items and trees keep an ordered
 * list of child items next to Qt's own item tree, and ChildAdded and ChildRemoved change both
 * together. An item looks up its icon when it joins a parent.
 */
#include "Widgets.h"

#include <kz/base/Encoding.h>
#include <kz/desktop/Fmx.h>
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Strings.h>

#include <QHeaderView>
#include <QIcon>
#include <QPixmap>

#include <map>

namespace kz::fmx {

using desktop::FromQ;
using desktop::ToQ;

namespace {

// The Qt item points back to its control, so that a current item reported by Qt can be turned into
// a TTreeViewItem. It does not own that control.
class TStyledItem final : public QTreeWidgetItem
{
public:
    explicit TStyledItem(TTreeViewItem* item) : Item(item) {}
    TTreeViewItem* Item;
};

QTreeWidgetItem* Q(void* p)
{
    return static_cast<TStyledItem*>(p);
}
// The cast is unchecked, so the tree may hold only TStyledItem entries. Null, as for a tree
// without a current item, stays null.
TTreeViewItem* ItemOf(QTreeWidgetItem* q)
{
    return q ? static_cast<TStyledItem*>(q)->Item : nullptr;
}
desktop::TTreeWidget* TW(const TTreeView* tree)
{
    return static_cast<desktop::TTreeWidget*>(tree->NativeWidget());
}

} // namespace

// ---- styles

struct TStyleBook::TStyles
{
    struct TStyle
    {
        String Name;
        TBytes Png;
        QIcon Icon;
        bool IconMade = false;
    };
    std::map<String, TStyle> ByName; // keyed by the lower-case name
};

TStyleBook::TStyleBook(TComponent* owner) : TFmxObject(owner) {}
TStyleBook::~TStyleBook() = default;

// Dropping the parsed styles also ends the life of the icons that StyleIcon handed out by pointer.
void TStyleBook::SetResource(const TStringList& lines)
{
    FResource.Assign(lines);
    FStyles.reset();
}

namespace {

// Two digits make a byte: "4F" gives 4 * 16 + 15 = 79. Setting bit 0x20 makes letters lower case,
// so both cases read alike. A last digit without a partner is dropped.
TBytes HexBytes(const std::string& hex)
{
    TBytes out;
    auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<Byte>(value(hex[i]) * 16 + value(hex[i + 1])));
    return out;
}

} // namespace

// Reads the lines with a stack of open blocks. A picture belongs to the innermost open block and
// moves outwards as blocks close, so a named object gets the first picture found in it or in its
// nested blocks.
TStyleBook::TStyles& TStyleBook::Styles() const
{
    if (FStyles) return *FStyles;
    FStyles = std::make_unique<TStyles>();
    struct TOpen
    {
        bool IsObject;
        String Name;
        TBytes Png;
    };
    std::vector<TOpen> stack;
    std::string hex;
    bool inHex = false;
    auto close = [&] {
        TOpen top = std::move(stack.back());
        stack.pop_back();
        if (!top.IsObject) {
            if (!stack.empty() && stack.back().Png.empty()) stack.back().Png = std::move(top.Png);
            return;
        }
        if (!top.Name.empty()) {
            auto& style = FStyles->ByName[LowerCase(top.Name)];
            // The first object with a given name wins; a later one that differs at most in case is
            // ignored.
            if (style.Name.empty()) style = {top.Name, top.Png, QIcon(), false};
        }
        // The style above took a copy of the picture, because the enclosing object may still need
        // it here.
        if (!stack.empty() && stack.back().Png.empty()) stack.back().Png = std::move(top.Png);
    };
    for (Integer i = 0; i < FResource.Count(); ++i) {
        String t = Trim(FResource[i]);
        if (inHex) {
            auto brace = t.find(u'}');
            hex += ToUtf8(t.substr(0, brace));
            if (brace != String::npos) {
                inHex = false;
                if (!stack.empty() && stack.back().Png.empty()) stack.back().Png = HexBytes(hex);
            }
            continue;
        }
        if (t.rfind(u"object ", 0) == 0 || t.rfind(u"inherited ", 0) == 0) {
            stack.push_back({true, String(), TBytes()});
        } else if (t == u"item") {
            stack.push_back({false, String(), TBytes()});
        } else if ((t == u"end" || t == u"end>") && !stack.empty()) {
            close();
        } else if (t.rfind(u"StyleName = '", 0) == 0 && !stack.empty() && stack.back().IsObject) {
            // The prefix has 13 characters and the closing quote is one more: "StyleName = 'abc'"
            // has 17, so 17 - 14 = 3 characters from position 13 give abc.
            stack.back().Name = t.substr(13, t.size() >= 14 ? t.size() - 14 : 0);
        } else if (auto at = t.find(u"PNG = {"); at != String::npos) {
            hex.clear();
            String rest = t.substr(at + 7);
            auto brace = rest.find(u'}');
            hex += ToUtf8(rest.substr(0, brace));
            inHex = brace == String::npos;
            if (!inHex && !stack.empty() && stack.back().Png.empty()) stack.back().Png = HexBytes(hex);
        }
    }
    // Objects still open at the end of the text are closed too, so their names get registered.
    while (!stack.empty())
        close();
    return *FStyles;
}

bool TStyleBook::HasStyle(const String& styleName) const
{
    return Styles().ByName.count(LowerCase(styleName)) > 0;
}

TBytes TStyleBook::StylePicture(const String& styleName) const
{
    auto& styles = Styles().ByName;
    auto it = styles.find(LowerCase(styleName));
    return it == styles.end() ? TBytes() : it->second.Png;
}

// Returns a QIcon as an untyped pointer, or null for an unknown style, a style without a picture
// or a picture that does not decode.
const void* TStyleBook::StyleIcon(const String& styleName) const
{
    auto& styles = Styles().ByName;
    auto it = styles.find(LowerCase(styleName));
    if (it == styles.end() || it->second.Png.empty()) return nullptr;
    auto& style = it->second;
    if (!style.IconMade) {
        QPixmap pixmap;
        pixmap.loadFromData(style.Png.data(), static_cast<uint>(style.Png.size()), "PNG");
        style.Icon = QIcon(pixmap);
        style.IconMade = true;
    }
    return style.Icon.isNull() ? nullptr : &style.Icon;
}

// ---- tree items

TTreeViewItem::TTreeViewItem(TComponent* owner) : TStyledControl(owner, nullptr), FItem(new TStyledItem(this))
{
}

// Children go first: deleting a Qt item deletes the Qt items still below it, and their controls
// would then delete them again. The item leaves its parent here, while it is still a
// TTreeViewItem, because in a base destructor the cast in ChildRemoved would not recognise it.
TTreeViewItem::~TTreeViewItem()
{
    while (ChildrenCount())
        delete Children(ChildrenCount() - 1);
    SetParent(nullptr);
    delete Q(FItem);
}

String TTreeViewItem::GetText() const
{
    return FromQ(Q(FItem)->text(0));
}

void TTreeViewItem::SetText(const String& text)
{
    Q(FItem)->setText(0, ToQ(text));
}

TTreeViewItem* TTreeViewItem::Items(Integer index) const
{
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[static_cast<std::size_t>(index)];
}

TTreeViewItem* TTreeViewItem::ParentItem() const
{
    return dynamic_cast<TTreeViewItem*>(GetParent());
}

TTreeView* TTreeViewItem::GetTreeView() const
{
    TFmxObject* p = GetParent();
    while (auto* item = dynamic_cast<TTreeViewItem*>(p))
        p = item->GetParent();
    return dynamic_cast<TTreeView*>(p);
}

bool TTreeViewItem::GetIsExpanded() const
{
    return Q(FItem)->isExpanded();
}

// Qt keeps the expanded state in the view, so this has no effect on an item that is not in a tree
// yet.
void TTreeViewItem::SetIsExpanded(bool value)
{
    Q(FItem)->setExpanded(value);
}

bool TTreeViewItem::GetIsSelected() const
{
    QTreeWidget* tree = Q(FItem)->treeWidget();
    return tree && tree->currentItem() == Q(FItem);
}

// Selected means being the tree's current item. Clearing it must leave the tree alone when another
// item is current, or that item would lose its selection.
void TTreeViewItem::SetIsSelected(bool value)
{
    QTreeWidget* tree = Q(FItem)->treeWidget();
    if (!tree) return;
    if (value)
        tree->setCurrentItem(Q(FItem));
    else if (tree->currentItem() == Q(FItem))
        tree->setCurrentItem(nullptr);
}

void TTreeViewItem::ChildAdded(TFmxObject& child)
{
    auto* item = dynamic_cast<TTreeViewItem*>(&child);
    if (!item) return;
    FItems.push_back(item);
    Q(FItem)->addChild(Q(item->FItem));
    item->ApplyStyleLookup();
}

void TTreeViewItem::ChildRemoved(TFmxObject& child)
{
    auto* item = dynamic_cast<TTreeViewItem*>(&child);
    if (!item) return;
    std::erase(FItems, item);
    Q(FItem)->removeChild(Q(item->FItem));
}

// An item outside a tree, or one whose form has no style book, gets an empty icon, which clears an
// earlier one.
void TTreeViewItem::ApplyStyleLookup()
{
    TCommonCustomForm* form = Q(FItem)->treeWidget() ? GetForm() : nullptr;
    TStyleBook* book = form ? form->GetStyleBook() : nullptr;
    const auto* icon = book ? static_cast<const QIcon*>(book->StyleIcon(GetStyleLookup())) : nullptr;
    Q(FItem)->setIcon(0, icon ? *icon : QIcon());
}

// ---- trees

TTreeView::TTreeView(TComponent* owner)
    : TStyledControl(owner, (desktop::EnsureApplication(), new desktop::TTreeWidget()))
{
    auto* tree = TW(this);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setUniformRowHeights(true);
    tree->setIconSize(QSize(16, 16));
    tree->header()->setStretchLastSection(true);
    // The widget is the connection's context object, so the connection ends with it. Clearing the
    // tree during destruction can still change the current item, and the FDestroying test keeps
    // OnChange quiet then.
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree,
                     [this](QTreeWidgetItem*, QTreeWidgetItem*) {
                         if (FDestroying || !OnChange) return;
                         desktop::Guarded(this, [&] { OnChange(this); });
                     });
    tree->DoubleClicked = [this] { desktop::Guarded(this, [&] { DblClick(); }); };
    // A style book that changes gives every item its look again.
    FSubscription = TMessageManager::DefaultManager().SubscribeToMessage<TStyleChangedMessage>(
        [this](TObject*, const TMessageBase&) {
            std::function<void(TTreeViewItem&)> apply = [&](TTreeViewItem& item) {
                item.NeedStyleLookup();
                for (TTreeViewItem* child : item.FItems)
                    apply(*child);
            };
            for (TTreeViewItem* item : FItems)
                apply(*item);
        });
}

// The subscription captures this and must not outlive the tree. FDestroying has to be set before
// Clear runs.
TTreeView::~TTreeView()
{
    FDestroying = true;
    TMessageManager::DefaultManager().Unsubscribe(FSubscription);
    Clear();
}

TTreeViewItem* TTreeView::Items(Integer index) const
{
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[static_cast<std::size_t>(index)];
}

// Two top items, one of them with three children, give 1 + 1 + 3 = 5. Collapsed branches count
// too.
Integer TTreeView::GlobalCount() const
{
    std::function<Integer(const TTreeViewItem&)> count = [&](const TTreeViewItem& item) {
        Integer n = 1;
        for (Integer i = 0; i < item.Count(); ++i)
            n += count(*item.Items(i));
        return n;
    };
    Integer n = 0;
    for (TTreeViewItem* item : FItems)
        n += count(*item);
    return n;
}

TTreeViewItem* TTreeView::GetSelected() const
{
    return ItemOf(TW(this)->currentItem());
}

void TTreeView::SetSelected(TTreeViewItem* item)
{
    TW(this)->setCurrentItem(item ? Q(item->FItem) : nullptr);
}

void TTreeView::Clear()
{
    // Each current item that goes makes another current: the view catches up once.
    TW(this)->DeferViewWork();
    BeginUpdate();
    // Each deleted item leaves its parent, and ChildRemoved takes it out of FItems; without that
    // the loop would not end.
    while (!FItems.empty())
        delete FItems.back();
    EndUpdate();
}

void TTreeView::ExpandAll()
{
    TW(this)->expandAll();
}

void TTreeView::CollapseAll()
{
    TW(this)->collapseAll();
}

// Calls nest: painting stops at the first BeginUpdate and resumes when the last open one is
// matched by EndUpdate. An EndUpdate too many is ignored.
void TTreeView::BeginUpdate()
{
    if (FUpdating++ == 0) TW(this)->setUpdatesEnabled(false);
}

void TTreeView::EndUpdate()
{
    if (FUpdating > 0 && --FUpdating == 0) TW(this)->setUpdatesEnabled(true);
}

void TTreeView::ScrollToItem(TTreeViewItem* item)
{
    if (item) TW(this)->ScrollToItem(Q(item->FItem));
}

void TTreeView::DeferViewWork()
{
    TW(this)->DeferViewWork();
}

void TTreeView::ChildAdded(TFmxObject& child)
{
    auto* item = dynamic_cast<TTreeViewItem*>(&child);
    if (!item) return TStyledControl::ChildAdded(child);
    FItems.push_back(item);
    TW(this)->addTopLevelItem(Q(item->FItem));
    item->ApplyStyleLookup();
}

void TTreeView::ChildRemoved(TFmxObject& child)
{
    auto* item = dynamic_cast<TTreeViewItem*>(&child);
    if (!item) return TStyledControl::ChildRemoved(child);
    std::erase(FItems, item);
    auto* tree = TW(this);
    // takeTopLevelItem gives the Qt item up without deleting it; that is left to the control's
    // destructor.
    tree->takeTopLevelItem(tree->indexOfTopLevelItem(Q(item->FItem)));
}

} // namespace kz::fmx

namespace kz::fmx {

// Notices about components that the tree itself owns stop here and do not reach the base class.
// For a removal the free notification is dropped as well.
void TTreeView::Notification(TComponent* component, TOperation operation)
{
    if (component && component->GetOwner() == this) {
        if (operation == TOperation::opRemove) RemoveFreeNotification(component);
        return;
    }
    TStyledControl::Notification(component, operation);
}

} // namespace kz::fmx
