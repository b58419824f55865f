#pragma once
// The log viewer of the classic face: the logger's records, live, as trees of nodes with
// pictures, on the pages of a page control or on parents that the host supplies.
//
//     auto* viewer = new TKzLogViewer(form);        // one tree named Log that fills the form
//     viewer->SetOptions({oNewViewerPerThread});    // or a tree per thread, on pages:
//     viewer->SetViewerHost(pageControl);
//     Logger().Info(u"started");                    // from any thread
#include "VCL.uKzLogTree.h"
#include "uKzLogViewer/Viewer.h"

namespace kz::vcl {

struct TVclLogFace;
/// The viewer; its streamed properties are MaxItems, Options, ViewerHost and ShowTimeStamp.
using TKzLogViewer = logviewer::TKzLogViewerT<TVclLogFace>;

/// What the classic face does its own way.
struct TVclLogFace
{
    using TTree = TKzLogTreeView;
    using TNode = TKzLogTreeNode;
    using THost = TWinControl;
    using TSaveDialog = vcl::TSaveDialog;
    using TOpenOption = vcl::TOpenOption;
    /// The viewer's image list of the 16x16 log pictures.
    struct TExtra
    {
        TImageList* FImages = nullptr;
    };
    struct TMenuEntry
    {
        String Caption;
        TNotifyEvent OnClick;
    };

    static void Construct(TKzLogViewer& viewer);
    static void Destroy(TKzLogViewer& viewer);
    static bool Post(desktop::HWND window, PLogNodeData data);
    static PLogNodeData Recover(desktop::WPARAM wParam, desktop::LPARAM lParam);
    /// The last node in display order.
    static TNode* LastShown(TTree& tree) { return tree.GetLastNode(); }
    static Integer NodeCount(TTree& tree);
    static void RemoveNode(TTree& tree, TNode& node);
    static void ShowNode(TTree& tree, TNode& node);
    static TTreeNode* SelectedNode(TTree& tree);
    static bool IsPageHost(THost* host);
    static bool IsForm(TComponent* component);
    static THost* AsHost(TComponent* component);
    static THost* ParentOf(TTree& tree);
    static THost* NewTabPage(THost& host, const String& caption);
    static void PrepareTree(TKzLogViewer& viewer, TTree& tree);
    static void MakePopup(TTree& tree, TMenuEntry first, TMenuEntry second);
    static void SetTreeParent(TTree& tree, THost* parent);
    static void ParentAssigned(TKzLogViewer&, THost*) {}
    static void FillParent(TTree& tree);
    static void HookChange(TTree& tree, std::function<void(TNode*)> relay);
    static TComponent& App();
    static void SaveTree(TTree& tree, const String& fileName);
    static void CopyToClipboard(const String& text);
    static void InfoBox(const String& text);
    static void WarningBox(const String& text);
    static void ErrorBox(const String& text);
};

/// Opens an 800 by 800 window in the middle of the screen with a viewer that shows a tree per
/// logger name and thread, each on a page of its own; returns at once.
void ShowLogViewer();

/// Module start.
void VCL_uKzLogViewer_Initialize();

} // namespace kz::vcl

extern template class kz::logviewer::TKzLogViewerT<kz::vcl::TVclLogFace>;
