#include "FMX.uKzLogViewer.h"

#include "FMX.uKzBoxes.h"
#include "uKzLogViewer/ViewerBody.h"

#include <kz/rtl/Resources.h>

template class kz::logviewer::TKzLogViewerT<kz::fmx::TFmxLogFace>;

namespace kz::fmx {

namespace {
// The line by which a style book shows that it holds the log styles.
const char16_t* const kStyleMarker = u"    StyleName = 'logTreeViewItemIndent'";
} // namespace

bool TFmxLogFace::Post(desktop::HWND window, PLogNodeData data)
{
    return desktop::PostMessage(window, logviewer::WM_LOGRECORD, reinterpret_cast<desktop::WPARAM>(data), 0);
}

PLogNodeData TFmxLogFace::Recover(desktop::WPARAM wParam, desktop::LPARAM)
{
    return reinterpret_cast<PLogNodeData>(wParam);
}

TKzLogTreeNode* TFmxLogFace::LastShown(TTree& tree)
{
    TTreeViewItem* item = tree.Count() ? tree.Items(tree.Count() - 1) : nullptr;
    while (item && item->Count())
        item = item->Items(item->Count() - 1);
    return dynamic_cast<TKzLogTreeNode*>(item);
}

Integer TFmxLogFace::NodeCount(TTree& tree)
{
    return tree.Count();
}

void TFmxLogFace::RemoveNode(TTree&, TNode& node)
{
    delete &node;
}

void TFmxLogFace::ShowNode(TTree& tree, TNode& node)
{
    tree.SetSelected(&node);
    tree.ScrollToItem(&node);
}

TTreeViewItem* TFmxLogFace::SelectedNode(TTree& tree)
{
    return tree.GetSelected();
}

bool TFmxLogFace::IsPageHost(THost* host)
{
    return dynamic_cast<TTabControl*>(host) != nullptr;
}

bool TFmxLogFace::IsForm(TComponent* component)
{
    return dynamic_cast<TCommonCustomForm*>(component) != nullptr;
}

TFmxObject* TFmxLogFace::AsHost(TComponent* component)
{
    return dynamic_cast<TFmxObject*>(component);
}

TFmxObject* TFmxLogFace::ParentOf(TTree& tree)
{
    return tree.GetParent();
}

TFmxObject* TFmxLogFace::NewTabPage(THost& host, const String& caption)
{
    auto* tab = new TTabItem(&host);
    host.AddObject(tab);
    tab->SetText(caption);
    return tab;
}

void TFmxLogFace::MakePopup(TTree& tree, TMenuEntry first, TMenuEntry second)
{
    auto* menu = new TPopupMenu(&tree);
    for (TMenuEntry* entry : {&first, &second}) {
        auto* item = new TMenuItem(menu);
        item->SetText(entry->Caption);
        item->SetTag(reinterpret_cast<NativeInt>(&tree));
        item->OnClick = std::move(entry->OnClick);
        menu->AddObject(item);
    }
    tree.SetPopupMenu(menu);
}

void TFmxLogFace::SetTreeParent(TTree& tree, THost* parent)
{
    tree.SetParent(parent);
}

void TFmxLogFace::ParentAssigned(TKzLogViewer& viewer, THost* parent)
{
    CheckStyleBook(viewer, parent);
}

void TFmxLogFace::FillParent(TTree& tree)
{
    tree.SetAlign(TAlignLayout::Client);
}

void TFmxLogFace::HookChange(TTree& tree, std::function<void(TNode*)> relay)
{
    tree.OnChange = [&tree, relay = std::move(relay)](TObject*) {
        relay(dynamic_cast<TKzLogTreeNode*>(tree.GetSelected()));
    };
}

TComponent& TFmxLogFace::App()
{
    return Application();
}

void TFmxLogFace::SaveTree(TTree& tree, const String& fileName)
{
    tree.SaveToFile(fileName);
}

void TFmxLogFace::CopyToClipboard(const String& text)
{
    Ref<IFMXClipboardService> clipboard;
    if (TPlatformServices::Current().SupportsPlatformService(clipboard))
        clipboard->SetClipboard(Variant(text));
}

void TFmxLogFace::InfoBox(const String& text)
{
    KzMsgBoxInfo(text, String());
}

void TFmxLogFace::WarningBox(const String& text)
{
    KzMsgBoxWarning(text, String());
}

void TFmxLogFace::ErrorBox(const String& text)
{
    KzMsgBoxError(text, String());
}

namespace {

// The form that holds `parent`: the object itself, one of its parents, or its owner.
TCommonCustomForm& FormOf(TFmxObject& parent)
{
    for (TFmxObject* p = &parent; p; p = p->GetParent())
        if (auto* form = dynamic_cast<TCommonCustomForm*>(p)) return *form;
    if (auto* form = dynamic_cast<TCommonCustomForm*>(parent.GetOwner())) return *form;
    throw EInvalidCast(u"Invalid class typecast");
}

TStringList StyleLines()
{
    TResourceStream stream(KZ_HINSTANCE, u"LogTreeSytle", u"RCDATA");
    TStringList lines;
    lines.LoadFromStream(stream);
    return lines;
}

} // namespace

void CheckStyleBook(TKzLogViewer& viewer, TFmxObject* parent)
{
    if (viewer.Extra().FStyleBookChecked || !parent) return;
    TCommonCustomForm& form = FormOf(*parent);
    if (!form.GetStyleBook()) {
        auto* book = new TStyleBook(&form);
        form.SetStyleBook(book);
    }
    TStyleBook& book = *form.GetStyleBook();
    TStringList text = book.GetResource();
    text.SetCaseSensitive(false);
    if (text.IndexOf(kStyleMarker) < 0) {
        TStringList styles = StyleLines();
        if (text.Count() > 0) {
            // One new root object holds the book's former root and the log styles.
            text.Insert(0, u"object TLayout");
            for (Integer i = 1; i < styles.Count(); ++i)
                text.Add(styles[i]);
        } else {
            text = styles;
        }
        book.SetResource(text);
        TMessageManager::DefaultManager().SendMessage(&book, TStyleChangedMessage(&book));
    }
    viewer.Extra().FStyleBookChecked = true;
}

void ShowLogViewer()
{
    auto* form = new TForm(&Application());
    // The viewer makes a tree per logger and thread, so its form gets tabs to hold them.
    auto* tabs = new TTabControl(form);
    form->AddObject(tabs);
    tabs->SetAlign(TAlignLayout::Client);
    auto* viewer = new TKzLogViewer(form);
    viewer->SetOptions({oNewViewerPerCategory, oNewViewerPerThread});
    viewer->SetViewerHost(tabs);
    form->SetCaption(u"Log");
    form->SetPosition(TFormPosition::ScreenCenter);
    form->SetWidth(800);
    form->SetHeight(800);
    form->Show();
}

void FMX_uKzLogViewer_Initialize()
{
    RegisterFaceComponent(TKzLogViewer::StaticClassInfo());
    desktop::RegisterFaceClass(TKzLogTreeView::StaticClassInfo());
}

} // namespace kz::fmx
