/*
 * Moves log records from the writing threads into tree nodes, with a posted window message as the
 * bridge. Write posts a record; WndProc takes it back and hands it to Place, which picks a tree by
 * tab name, picks a node by indent, fills it and trims the tree. A record has one owner at each
 * step: a unique_ptr, the message, then the node. FList is the shared state: LogTreeByName adds
 * trees to it, and Notification takes them out when they are destroyed, which Clear relies on to
 * finish.
 */
#pragma once
// The members of the log viewer; included by each face's module, which instantiates them once.
#include "Viewer.h"

#include <kz/base/Logger.h>
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Strings.h>

namespace kz::logviewer {

template <class Face>
TKzLogViewerT<Face>::TKzLogViewerT(TComponent* owner) : TComponent(owner)
{
    // The window has to exist before the viewer joins the logger, since Write posts to this handle
    // as soon as a thread logs.
    _WindowHandle = desktop::AllocateHWnd(
        [this](desktop::UINT m, desktop::WPARAM w, desktop::LPARAM l) { return WndProc(m, w, l); });
    Face::Construct(*this);
    Logger().AddAppender(this);
}

template <class Face>
TKzLogViewerT<Face>::~TKzLogViewerT()
{
    // From here on no handler of the host hears of the viewer or its trees.
    Destroying();
    // No thread writes to this viewer once the logger has let it go.
    Logger().RemoveAppender(this);
    desktop::TMsg msg;
    // Each message still queued owns its record through its parameters, so destroying the window
    // without this loop would leak them. It runs after RemoveAppender, when no new message can be
    // posted behind it.
    while (desktop::PeekMessage(msg, _WindowHandle, WM_LOGRECORD, WM_LOGRECORD, desktop::PM_REMOVE))
        delete Face::Recover(msg.wParam, msg.lParam);
    desktop::DeallocateHWnd(_WindowHandle);
    // Has to run here, while FList and FViewerHost still exist, because deleting a tree calls back
    // into Notification.
    Clear();
    Face::Destroy(*this);
}

template <class Face>
const TClassInfo& TKzLogViewerT<Face>::StaticClassInfo()
{
    using C = TKzLogViewerT<Face>;
    static const TClassInfo info = TClassInfo::Make<C, TComponent>(
        u"TKzLogViewer",
        {
            IntegerProperty<C>(u"MaxItems", &C::FMaxItems, &C::SetMaxItems),
            SetProperty<C>(u"Options", &C::FOptions, &C::FOptions, kOptionNames),
            ComponentProperty<C>(u"ViewerHost", &C::FViewerHost, &C::SetViewerHost),
            BooleanProperty<C>(u"ShowTimeStamp", &C::FShowTimeStamp, &C::FShowTimeStamp),
            EventProperty<C>(u"OnGetViewerParent", &C::OnGetViewerParent, &C::OnGetViewerParent),
            EventProperty<C>(u"OnChange", &C::OnChange, &C::OnChange),
            EventProperty<C>(u"OnCreateViewer", &C::OnCreateViewer, &C::OnCreateViewer),
        });
    return info;
}

template <class Face>
typename Face::TTree* TKzLogViewerT<Face>::GetLogTree(Integer index) const
{
    // A negative index is caught before the cast below, which would turn it into a huge position.
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FList[static_cast<std::size_t>(index)];
}

template <class Face>
void TKzLogViewerT<Face>::SetMaxItems(Integer value)
{
    if (value < 1) throw Exception(SMaxItemsTooSmall);
    FMaxItems = value;
}

template <class Face>
void TKzLogViewerT<Face>::SetViewerHost(THost* host)
{
    // Passing the current host again is harmless: the notification is withdrawn and then requested
    // anew. Null just detaches.
    if (FViewerHost) FViewerHost->RemoveFreeNotification(this);
    FViewerHost = host;
    if (host) host->FreeNotification(this);
}

template <class Face>
HRESULT TKzLogViewerT<Face>::QueryInterface(const TGUID& iid, void** out)
{
    if (!out) return E_POINTER;
    // Both interface bases lead to IInterface, so that request goes through IKzLogViewer each time
    // and yields one fixed identity pointer.
    if (iid == IKzLogViewer::IID)
        *out = static_cast<IKzLogViewer*>(this);
    else if (iid == IKzLogAppender::IID)
        *out = static_cast<IKzLogAppender*>(this);
    else if (iid == IInterface::IID)
        *out = static_cast<IInterface*>(static_cast<IKzLogViewer*>(this));
    else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

template <class Face>
void TKzLogViewerT<Face>::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    // By address: a tree that goes is no longer a tree when its owner hears of it.
    std::erase(FList, reinterpret_cast<TTree*>(component));
    // With the host forgotten, a later new tree needs OnGetViewerParent or, if it is the first, a
    // form as owner.
    if (static_cast<TComponent*>(FViewerHost) == component) FViewerHost = nullptr;
}

// ---- the logging side

template <class Face>
void TKzLogViewerT<Face>::Write(const String&, const String& loggerName, TKzLogLevel level,
                                const String& message, const TKzLogValue* value, TKzLogIndent indent)
{
    std::unique_ptr<TLogNodeData> data = MakeRecord(loggerName, level, message, value, indent);
    // From here the message owns the record; a post that fails leaves it to us.
    if (Face::Post(_WindowHandle, data.get())) data.release();
}

// ---- the user-interface side

template <class Face>
desktop::LRESULT TKzLogViewerT<Face>::WndProc(desktop::UINT message, desktop::WPARAM wParam,
                                              desktop::LPARAM lParam)
{
    if (message != WM_LOGRECORD) return desktop::DefWindowProc(_WindowHandle, message, wParam, lParam);
    // Place holds the record in a unique_ptr, so it is freed if a handler or the tree creation
    // throws.
    Place(std::unique_ptr<TLogNodeData>(Face::Recover(wParam, lParam)));
    return 0;
}

template <class Face>
void TKzLogViewerT<Face>::Place(std::unique_ptr<TLogNodeData> data)
{
    if (!data || !FEnabled) return;
    String tab = OnGetTabName ? OnGetTabName(this, data.get()) : String();
    // For logger "root.db" on thread 1234, per-category alone gives "root.db", both options give
    // "root.db (1234)", and per-thread alone gives "Log (1234)". The thread suffix is also added
    // to a name from OnGetTabName.
    if (tab.empty())
        tab = FOptions.Contains(oNewViewerPerCategory) ? FromUtf8(data->LoggerName.ToString()) : u"Log";
    if (FOptions.Contains(oNewViewerPerThread)) tab += u" (" + UIntToStr(data->ThreadID) + u")";
    TTree& tree = *LogTreeByName(tab);
    // Records come in runs: the tree scrolls and repaints once for the run, not once per record.
    tree.DeferViewWork();
    // ChooseNode can change the record's LogIndent, so the picture index is worked out only after
    // it.
    TNode* node = ChooseNode(tree, *data);
    if (!node) throw Exception(SNoNodeCreated);
    if (TNode* parent = node->GetParentNode()) parent->Expand(true);
    data->Index = static_cast<Integer>(NextRecordIndex());
    data->ImageIndex = ImageIndexOf(*data);
    node->SetNodeData(data.release());
    Trim(tree, *node);
}

template <class Face>
typename Face::TNode* TKzLogViewerT<Face>::ChooseNode(TTree& tree, TLogNodeData& data)
{
    TNode* last = Face::LastShown(tree);
    // With no last node this default leads to AddChild(nullptr) below, which starts the top level.
    // A last node without a record counts as liNone.
    TKzLogIndent prev = liEnter;
    if (last) prev = last->GetNodeData() ? last->GetNodeData()->LogIndent : liNone;
    if (data.LogIndent == liLeave) {
        if (last && prev == liEnter) {
            // A block that has children keeps its opening line, and the closing line is added
            // beside it.
            if (last->HasChildren()) return tree.AddChild(last->GetParentNode());
            // An empty block becomes one plain line that shows the closing record.
            data.LogIndent = liNone;
            return last;
        }
        // The closing line goes to the level of the line that opened the block.
        TNode* p = last;
        // If A opens a block holding B and B is last, the climb goes from B to A, then to A's
        // parent, and the closing line lands beside A. The tree's first node skips the first step,
        // as it has no parent to climb to.
        if (p && p != tree.GetRootNode()) p = p->GetParentNode();
        if (p) p = p->GetParentNode();
        return tree.AddChild(p);
    }
    // The line after an opening line becomes its child; other lines stay on the level of the last
    // one.
    if (prev == liEnter) return tree.AddChild(last);
    return tree.AddChild(last ? last->GetParentNode() : nullptr);
}

template <class Face>
void TKzLogViewerT<Face>::Trim(TTree& tree, TNode& placed)
{
    // Trimming removes top-level nodes, so the new node is lost exactly when its topmost ancestor
    // is removed.
    TNode* top = &placed;
    while (TNode* p = top->GetParentNode())
        top = p;
    bool placedGone = false;
    // Whole branches go, oldest first, so the count can drop well below the limit. With a limit of
    // 3, a first branch of three nodes plus one new line makes 4, and removing the branch leaves
    // 1. The placed node must not be touched once placedGone is set.
    while (Face::NodeCount(tree) > FMaxItems) {
        TNode* first = tree.GetRootNode();
        if (!first) break;
        placedGone = placedGone || first == top;
        Face::RemoveNode(tree, *first);
    }
    // A node that the trimming took with it is not shown.
    if (!placedGone) Face::ShowNode(tree, placed);
}

template <class Face>
typename Face::TTree* TKzLogViewerT<Face>::LogTreeByName(const String& name)
{
    // Trees are matched by cleaned name, so "a.b" and "a b" both become "a_b" and share one tree.
    String clean = CleanTabName(name);
    for (TTree* tree : FList)
        if (SameText(tree->GetName(), clean)) return tree;
    bool pageHost = Face::IsPageHost(FViewerHost);
    // A plain host or form takes a single tree; a second one needs OnGetViewerParent or a page
    // host.
    if (!FList.empty() && !OnGetViewerParent && !pageHost) throw Exception(SNeedParentOrPageHost);
    if (FList.empty() && !OnGetViewerParent && !FViewerHost && !Face::IsForm(GetOwner()))
        throw Exception(SNeedParentOrHost);
    // The viewer owns the tree, which is how its destruction reaches Notification.
    auto* tree = new TTree(this);
    try {
        FList.push_back(tree);
        tree->SetName(clean);
        SetUpTree(*tree, name);
    } catch (...) {
        delete tree; // leaves the list through Notification
        throw;
    }
    // Outside the try block: if this handler throws, the finished tree stays in the list and the
    // next record finds it.
    if (OnCreateViewer) OnCreateViewer(this, tree);
    return tree;
}

template <class Face>
void TKzLogViewerT<Face>::SetUpTree(TTree& tree, const String& name)
{
    Face::PrepareTree(*this, tree);
    Face::MakePopup(tree, {u"Clear", [this](TObject* s) { ClearClick(s); }},
                    {u"Save As", [this](TObject* s) { SaveAsClick(s); }});
    THost* parent;
    // The handler takes precedence over any host and gets the uncleaned name. Its parents are
    // marked for Clear to delete, while tab pages are not.
    if (OnGetViewerParent) {
        parent = OnGetViewerParent(name);
        tree.SetDestroyParent(true);
    } else if (Face::IsPageHost(FViewerHost)) {
        parent = Face::NewTabPage(*FViewerHost, TabCaption(name));
        tree.SetDestroyParent(false);
    } else {
        parent = FViewerHost ? FViewerHost : Face::AsHost(GetOwner());
    }
    Face::SetTreeParent(tree, parent);
    Face::ParentAssigned(*this, parent);
    Face::FillParent(tree);
    // Selection changes caused by tearing down the viewer or the tree are not reported, so
    // OnChange never gets a tree that is going away.
    Face::HookChange(tree, [this, &tree](TNode* node) {
        bool going = GetComponentState().Contains(TComponentStateItem::csDestroying) ||
                     tree.GetComponentState().Contains(TComponentStateItem::csDestroying);
        if (OnChange && !going) OnChange(&tree, node);
    });
    tree.OnDblClick = [this](TObject* sender) { TreeDblClick(sender); };
}

template <class Face>
void TKzLogViewerT<Face>::Clear()
{
    // Parents are collected first, since the trees can't be asked once deleted. Each is listed
    // once, because trees that share a parent would otherwise have it deleted twice.
    std::vector<THost*> parents;
    for (TTree* tree : FList) {
        THost* parent = Face::ParentOf(*tree);
        if (tree->GetDestroyParent() && parent &&
            std::find(parents.begin(), parents.end(), parent) == parents.end())
            parents.push_back(parent);
    }
    // Each delete removes the tree from FList through Notification; without that the loop would
    // delete the same pointer again.
    while (!FList.empty())
        delete FList.back();
    for (THost* parent : parents)
        delete parent;
}

template <class Face>
void TKzLogViewerT<Face>::ClearClick(TObject*)
{
    Logger().ClearLog(); // the trees keep what they show
}

template <class Face>
void TKzLogViewerT<Face>::SaveAsClick(TObject* sender)
{
    auto* item = dynamic_cast<TComponent*>(sender);
    // The menu item's Tag has to hold the address of its tree; a zero Tag ends the call.
    auto* tree = item ? reinterpret_cast<TTree*>(item->GetTag()) : nullptr;
    if (!tree) return;
    std::unique_ptr<typename Face::TSaveDialog> dialog(new typename Face::TSaveDialog(&Face::App()));
    dialog->Title = u"Specify a logfilename.";
    dialog->DefaultExt = u".log";
    dialog->Filter = u"Logfiles (*.log)|*.log";
    dialog->FilterIndex = 1;
    using O = typename Face::TOpenOption;
    dialog->Options = {O::ofOverwritePrompt, O::ofHideReadOnly, O::ofEnableSizing};
    if (dialog->Execute()) Face::SaveTree(*tree, dialog->FileName);
}

template <class Face>
void TKzLogViewerT<Face>::TreeDblClick(TObject* sender)
{
    auto* tree = dynamic_cast<TTree*>(sender);
    auto* node = tree ? dynamic_cast<TNode*>(Face::SelectedNode(*tree)) : nullptr;
    if (!node || !node->GetNodeData()) return;
    const TLogNodeData& data = *node->GetNodeData();
    // Both texts are built before a box opens, and the record isn't read after that, so the node
    // need not outlive the box.
    TCopiedText copied = CopiedText(data);
    Face::CopyToClipboard(copied.Clipboard);
    switch (data.LogLevel) {
    case llWarning:
        return Face::WarningBox(copied.Box);
    case llError:
    case llCritical:
        return Face::ErrorBox(copied.Box);
    default:
        return Face::InfoBox(copied.Box);
    }
}

} // namespace kz::logviewer
