#pragma once
// The log viewer of the styled face: the logger's records, live, as trees of styled items, on
// the tabs of a tab control or on parents that the host supplies. The log styles are merged into
// the style book of the form that holds the first tree.
#include "FMX.uKzLogTree.h"
#include "uKzLogViewer/Viewer.h"

namespace kz::fmx {

struct TFmxLogFace;
/// The viewer; its streamed properties are MaxItems, Options, ViewerHost and ShowTimeStamp.
using TKzLogViewer = logviewer::TKzLogViewerT<TFmxLogFace>;

/// What the styled face does its own way.
struct TFmxLogFace
{
    using TTree = TKzLogTreeView;
    using TNode = TKzLogTreeNode;
    using THost = TFmxObject;
    using TSaveDialog = fmx::TSaveDialog;
    using TOpenOption = fmx::TOpenOption;
    /// Whether the log styles were merged into the form's style book.
    struct TExtra
    {
        bool FStyleBookChecked = false;
    };
    struct TMenuEntry
    {
        String Caption;
        TNotifyEvent OnClick;
    };

    static void Construct(TKzLogViewer&) {}
    static void Destroy(TKzLogViewer&) {}
    static bool Post(desktop::HWND window, PLogNodeData data);
    static PLogNodeData Recover(desktop::WPARAM wParam, desktop::LPARAM lParam);
    /// The last item in display order, at whatever depth; the tree's own LastNode is the last
    /// top-level item, which is what trimming counts, not where the next record goes.
    static TNode* LastShown(TTree& tree);
    static Integer NodeCount(TTree& tree);
    static void RemoveNode(TTree& tree, TNode& node);
    static void ShowNode(TTree& tree, TNode& node);
    static TTreeViewItem* SelectedNode(TTree& tree);
    static bool IsPageHost(THost* host);
    static bool IsForm(TComponent* component);
    static THost* AsHost(TComponent* component);
    static THost* ParentOf(TTree& tree);
    static THost* NewTabPage(THost& host, const String& caption);
    static void PrepareTree(TKzLogViewer&, TTree&) {}
    static void MakePopup(TTree& tree, TMenuEntry first, TMenuEntry second);
    static void SetTreeParent(TTree& tree, THost* parent);
    /// Merges the log styles into the style book of the form that holds `parent`.
    static void ParentAssigned(TKzLogViewer& viewer, THost* parent);
    static void FillParent(TTree& tree);
    static void HookChange(TTree& tree, std::function<void(TNode*)> relay);
    static TComponent& App();
    static void SaveTree(TTree& tree, const String& fileName);
    static void CopyToClipboard(const String& text);
    static void InfoBox(const String& text);
    static void WarningBox(const String& text);
    static void ErrorBox(const String& text);
};

/// Merges the log styles into the style book of the form that holds `parent`, once per viewer:
/// makes the form a style book when it has none, and adds the styles unless the book has them.
/// Raises EInvalidCast when no form holds or owns `parent`.
void CheckStyleBook(TKzLogViewer& viewer, TFmxObject* parent);

/// The failure of a cast to a class that the object is not of.
class EInvalidCast : public Exception
{
public:
    using Exception::Exception;
};

/// Opens an 800 by 800 window in the middle of the screen with a viewer that shows a tree per
/// logger name and thread, each on a tab of its own; returns at once.
void ShowLogViewer();

/// Module start.
void FMX_uKzLogViewer_Initialize();

} // namespace kz::fmx

extern template class kz::logviewer::TKzLogViewerT<kz::fmx::TFmxLogFace>;
