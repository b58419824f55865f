#pragma once
// The styled face's log tree: a tree view whose items each hold one log record and take their
// picture from the log styles of the form's style book.
#include "uKzLogViewer/LogRecord.h"

#include <kz/desktop/Fmx.h>

namespace kz::fmx {

/// An item that owns the record it shows.
class TKzLogTreeNode : public TTreeViewItem
{
public:
    explicit TKzLogTreeNode(TComponent* owner) : TTreeViewItem(owner) {}
    /// Frees the record.
    ~TKzLogTreeNode() override;

    PLogNodeData GetNodeData() const { return FNodeData.get(); }
    /// Frees the record held, takes `data` (owned from now on) and shows it: its line, with the
    /// thread id and time when the viewer asks for them, and the style of its picture.
    void SetNodeData(PLogNodeData data);
    TKzLogTreeNode* GetParentNode() const;
    /// True when the item has any child object.
    bool HasChildren() const { return ChildrenCount() > 0; }
    /// Expands the item, and with `expandAll` all its descendants.
    void Expand(bool expandAll);

    /// The style lookup name for a picture index.
    static String StyleOfImage(Integer imageIndex);

private:
    std::unique_ptr<TLogNodeData> FNodeData;
};

/// A tree of log items; the viewer counts and trims its top-level items.
class TKzLogTreeView : public TTreeView
{
public:
    explicit TKzLogTreeView(TComponent* owner) : TTreeView(owner) {}
    ~TKzLogTreeView() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    /// A new item owned by the tree.
    TKzLogTreeNode* CreateNode();
    /// A new item as last child of `parent` (nullptr: of the tree).
    TKzLogTreeNode* AddChild(TKzLogTreeNode* parent);
    /// The last top-level item, or nullptr.
    TKzLogTreeNode* GetLastNode() const;
    /// The first top-level item, or nullptr.
    TKzLogTreeNode* GetRootNode() const;
    /// Writes the items as indented text: each level below the top two more spaces, lines in
    /// the ANSI code page ended by CR LF; an existing file is replaced.
    void SaveToFile(const String& fileName) const;
    bool GetDestroyParent() const { return FDestroyParent; }
    void SetDestroyParent(bool value) { FDestroyParent = value; }

private:
    bool FDestroyParent = false;
};

} // namespace kz::fmx
