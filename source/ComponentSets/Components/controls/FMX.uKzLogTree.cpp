#include "FMX.uKzLogTree.h"

#include <kz/base/Encoding.h>
#include <kz/rtl/Streams.h>

namespace kz::fmx {

TKzLogTreeNode::~TKzLogTreeNode() = default;

String TKzLogTreeNode::StyleOfImage(Integer imageIndex)
{
    switch (imageIndex) {
    case 0:
        return u"logTreeViewItemIndent";
    case 1:
        return u"logTreeViewItemIndentReverse";
    case 4:
        return u"logTreeViewItemInfo";
    case 5:
        return u"logTreeViewItemWarn";
    case 6:
        return u"logTreeViewItemError";
    case 15:
        return u"logTreeViewItemTrace";
    case 16:
        return u"logTreeViewItemFatal";
    default:
        return u"logtreeviewitemall";
    }
}

void TKzLogTreeNode::SetNodeData(PLogNodeData data)
{
    FNodeData.reset(data);
    if (!data) return;
    TTreeView* tree = GetTreeView();
    TComponent* owner = tree ? tree->GetOwner() : GetOwner() ? GetOwner()->GetOwner() : nullptr;
    SetText(logviewer::NodeText(*data, dynamic_cast<IKzLogViewer*>(owner)));
    SetStyleLookup(StyleOfImage(data->ImageIndex));
}

TKzLogTreeNode* TKzLogTreeNode::GetParentNode() const
{
    return dynamic_cast<TKzLogTreeNode*>(ParentItem());
}

void TKzLogTreeNode::Expand(bool expandAll)
{
    SetIsExpanded(true);
    if (expandAll)
        for (Integer i = 0; i < Count(); ++i)
            if (auto* child = dynamic_cast<TKzLogTreeNode*>(Items(i))) child->Expand(true);
}

TKzLogTreeView::~TKzLogTreeView() = default;

const TClassInfo& TKzLogTreeView::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TKzLogTreeView, TTreeView>(u"TKzLogTreeView", {});
    return info;
}

TKzLogTreeNode* TKzLogTreeView::CreateNode()
{
    return new TKzLogTreeNode(this);
}

TKzLogTreeNode* TKzLogTreeView::AddChild(TKzLogTreeNode* parent)
{
    TKzLogTreeNode* node = CreateNode();
    node->SetParent(parent ? static_cast<TFmxObject*>(parent) : this);
    return node;
}

TKzLogTreeNode* TKzLogTreeView::GetLastNode() const
{
    return Count() ? dynamic_cast<TKzLogTreeNode*>(Items(Count() - 1)) : nullptr;
}

TKzLogTreeNode* TKzLogTreeView::GetRootNode() const
{
    return Count() ? dynamic_cast<TKzLogTreeNode*>(Items(0)) : nullptr;
}

namespace {
void WriteItem(std::string& out, const TTreeViewItem& item, std::size_t indent)
{
    out.append(indent, ' ');
    out += TKzEncoding::ConvertW(item.GetText(), 0);
    out += "\r\n";
    for (Integer i = 0; i < item.Count(); ++i)
        WriteItem(out, *item.Items(i), indent + 2);
}
} // namespace

void TKzLogTreeView::SaveToFile(const String& fileName) const
{
    TFileStream file(fileName, fmCreate);
    std::string out;
    for (Integer i = 0; i < Count(); ++i)
        WriteItem(out, *Items(i), 0);
    if (!out.empty()) file.WriteBuffer(out.data(), static_cast<Int64>(out.size()));
}

} // namespace kz::fmx
