#include "VCL.uKzLogViewer.h"

#include "VCL.uKzBoxes.h"
#include "uKzLogViewer/ViewerBody.h"

#include <kz/base/Utils.h>
#include <kz/rtl/FormStreams.h>
#include <kz/rtl/Resources.h>

template class kz::logviewer::TKzLogViewerT<kz::vcl::TVclLogFace>;

namespace kz::vcl {

void TVclLogFace::Construct(TKzLogViewer& viewer)
{
    auto* images = new TImageList(&viewer);
    images->SetWidth(16);
    images->SetHeight(16);
    TResourceStream stream(KZ_HINSTANCE, u"LogImages", u"RCDATA");
    ReadComponentText(stream, *images);
    viewer.Extra().FImages = images;
}

void TVclLogFace::Destroy(TKzLogViewer& viewer)
{
    delete viewer.Extra().FImages;
    viewer.Extra().FImages = nullptr;
}

bool TVclLogFace::Post(desktop::HWND window, PLogNodeData data)
{
    auto [low, high] = KzSplitPtr(data);
    return desktop::PostMessage(window, logviewer::WM_LOGRECORD, low, static_cast<desktop::LPARAM>(high));
}

PLogNodeData TVclLogFace::Recover(desktop::WPARAM wParam, desktop::LPARAM lParam)
{
    return static_cast<PLogNodeData>(KzCombinePtr(wParam, static_cast<NativeUInt>(lParam)));
}

Integer TVclLogFace::NodeCount(TTree& tree)
{
    return tree.Items().Count();
}

void TVclLogFace::RemoveNode(TTree&, TNode& node)
{
    node.Delete();
}

void TVclLogFace::ShowNode(TTree&, TNode& node)
{
    node.MakeVisible();
}

TTreeNode* TVclLogFace::SelectedNode(TTree& tree)
{
    return tree.GetSelected();
}

bool TVclLogFace::IsPageHost(THost* host)
{
    return dynamic_cast<TPageControl*>(host) != nullptr;
}

bool TVclLogFace::IsForm(TComponent* component)
{
    return dynamic_cast<TCustomForm*>(component) != nullptr;
}

TWinControl* TVclLogFace::AsHost(TComponent* component)
{
    return dynamic_cast<TWinControl*>(component);
}

TWinControl* TVclLogFace::ParentOf(TTree& tree)
{
    return tree.GetParent();
}

TWinControl* TVclLogFace::NewTabPage(THost& host, const String& caption)
{
    auto& pages = static_cast<TPageControl&>(host);
    auto* sheet = new TTabSheet(&pages);
    sheet->SetPageControl(&pages);
    sheet->SetCaption(caption);
    return sheet;
}

void TVclLogFace::PrepareTree(TKzLogViewer& viewer, TTree& tree)
{
    tree.SetImages(viewer.Extra().FImages);
    tree.SetStateImages(viewer.Extra().FImages);
    tree.SetShowRoot(false);
    tree.SetBorder(false);
}

void TVclLogFace::MakePopup(TTree& tree, TMenuEntry first, TMenuEntry second)
{
    auto* menu = new TPopupMenu(&tree);
    for (TMenuEntry* entry : {&first, &second}) {
        auto* item = new TMenuItem(menu);
        item->SetCaption(entry->Caption);
        item->SetTag(reinterpret_cast<NativeInt>(&tree));
        item->OnClick = std::move(entry->OnClick);
        menu->Items().Add(item);
    }
    tree.SetPopupMenu(menu);
}

void TVclLogFace::SetTreeParent(TTree& tree, THost* parent)
{
    tree.SetParent(parent);
}

void TVclLogFace::FillParent(TTree& tree)
{
    tree.SetAlign(TAlign::alClient);
}

void TVclLogFace::HookChange(TTree& tree, std::function<void(TNode*)> relay)
{
    tree.OnChange = [relay = std::move(relay)](TObject*, TTreeNode* node) {
        relay(dynamic_cast<TKzLogTreeNode*>(node));
    };
}

TComponent& TVclLogFace::App()
{
    return Application();
}

void TVclLogFace::SaveTree(TTree& tree, const String& fileName)
{
    tree.SaveToFile(fileName);
}

void TVclLogFace::CopyToClipboard(const String& text)
{
    Clipboard().SetAsText(text);
}

void TVclLogFace::InfoBox(const String& text)
{
    KzMsgBoxInfo(text, String());
}

void TVclLogFace::WarningBox(const String& text)
{
    KzMsgBoxWarning(text, String());
}

void TVclLogFace::ErrorBox(const String& text)
{
    KzMsgBoxError(text, String());
}

void ShowLogViewer()
{
    auto* form = new TForm(&Application());
    // The viewer makes a tree per logger and thread, so its form gets pages to hold them.
    auto* pages = new TPageControl(form);
    pages->SetParent(form);
    pages->SetAlign(TAlign::alClient);
    auto* viewer = new TKzLogViewer(form);
    viewer->SetOptions({oNewViewerPerCategory, oNewViewerPerThread});
    viewer->SetViewerHost(pages);
    form->SetCaption(u"Log");
    form->SetPosition(TPosition::poScreenCenter);
    form->SetWidth(800);
    form->SetHeight(800);
    form->Show();
}

void VCL_uKzLogViewer_Initialize()
{
    RegisterFaceComponent(TKzLogViewer::StaticClassInfo());
    desktop::RegisterFaceClass(TKzLogTreeView::StaticClassInfo());
}

} // namespace kz::vcl
