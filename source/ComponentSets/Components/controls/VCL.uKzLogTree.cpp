#include "VCL.uKzLogTree.h"

namespace kz::vcl {

TKzLogTreeNode::~TKzLogTreeNode() = default;

void TKzLogTreeNode::SetNodeData(PLogNodeData data)
{
    FNodeData.reset(data);
    if (!data) return;
    TTreeView* tree = GetTreeView();
    SetText(logviewer::NodeText(*data, tree ? dynamic_cast<IKzLogViewer*>(tree->GetOwner()) : nullptr));
    SetImageIndex(data->ImageIndex);
    SetSelectedIndex(data->ImageIndex);
}

TKzLogTreeNode* TKzLogTreeNode::GetParentNode() const
{
    return dynamic_cast<TKzLogTreeNode*>(GetParent());
}

TKzLogTreeView::~TKzLogTreeView()
{
    Destroying(); // taking the nodes selects others: no handler hears of it
    Items().Clear();
}

const TClassInfo& TKzLogTreeView::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TKzLogTreeView, TTreeView>(u"TKzLogTreeView", {});
    return info;
}

TTreeNode* TKzLogTreeView::CreateNode()
{
    return new TKzLogTreeNode(&Items());
}

TKzLogTreeNode* TKzLogTreeView::AddChild(TKzLogTreeNode* parent)
{
    return static_cast<TKzLogTreeNode*>(Items().AddChild(parent, String()));
}

TKzLogTreeNode* TKzLogTreeView::GetLastNode() const
{
    TTreeNode* node = Items().TopLevelItem(Items().TopLevelCount() - 1);
    while (node && node->Count())
        node = node->GetLastChild();
    return static_cast<TKzLogTreeNode*>(node);
}

TKzLogTreeNode* TKzLogTreeView::GetRootNode() const
{
    return static_cast<TKzLogTreeNode*>(Items().GetFirstNode());
}

} // namespace kz::vcl
