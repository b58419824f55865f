#pragma once
// The classic face's log tree: a tree view whose nodes each hold one log record and show its
// line and picture.
#include "uKzLogViewer/LogRecord.h"

#include <kz/desktop/Vcl.h>

namespace kz::vcl {

/// A node that owns the record it shows.
class TKzLogTreeNode : public TTreeNode
{
public:
    explicit TKzLogTreeNode(TTreeNodes* owner) : TTreeNode(owner) {}
    /// Frees the record.
    ~TKzLogTreeNode() override;

    PLogNodeData GetNodeData() const { return FNodeData.get(); }
    /// Frees the record held, takes `data` (owned from now on) and shows it: its line, with the
    /// thread id and time when the viewer asks for them, and its picture.
    void SetNodeData(PLogNodeData data);
    TKzLogTreeNode* GetParentNode() const;
    bool HasChildren() const { return GetHasChildren(); }

private:
    std::unique_ptr<TLogNodeData> FNodeData;
};

/// A tree of log nodes; Count of its node list counts every level.
class TKzLogTreeView : public TTreeView
{
public:
    explicit TKzLogTreeView(TComponent* owner) : TTreeView(owner) {}
    /// Frees every node (and so every record) first.
    ~TKzLogTreeView() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TTreeNode* CreateNode() override;
    /// A new last child of `parent` (nullptr: a new last top-level node).
    TKzLogTreeNode* AddChild(TKzLogTreeNode* parent);
    /// The last node of all in display order; nullptr for an empty tree.
    TKzLogTreeNode* GetLastNode() const;
    /// The first top-level node, or nullptr.
    TKzLogTreeNode* GetRootNode() const;
    /// The viewer frees the tree's parent in its Clear.
    bool GetDestroyParent() const { return FDestroyParent; }
    void SetDestroyParent(bool value) { FDestroyParent = value; }

private:
    bool FDestroyParent = false;
};

} // namespace kz::vcl
