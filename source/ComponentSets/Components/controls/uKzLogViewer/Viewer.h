#pragma once
// The log viewer of both faces: one body, parameterised by a face type that names the face's
// tree, node, host and menu classes and supplies the few steps that differ.
#include "LogRecord.h"

#include <kz/desktop/Messages.h>
#include <kz/rtl/Classes.h>

#include <functional>
#include <memory>

namespace kz::logviewer {

/// Shows the process-wide logger's records live as nodes of one or more trees.
///
/// Write may be called on any thread: it builds a record and posts it to the viewer's hidden
/// window, and never waits for the user interface. Everything else runs on the thread that made
/// the viewer. Records are shown in the order in which they were posted. Destroying the viewer
/// while other threads log is safe: it leaves the logger first, which waits for writes in
/// progress, and frees the records still queued.
template <class Face>
class TKzLogViewerT : public TComponent, public IKzLogViewer, public IKzLogAppender
{
public:
    using TTree = typename Face::TTree;
    using TNode = typename Face::TNode;
    using THost = typename Face::THost;
    /// Supplies the parent of a new tree; the caption is the tab name before cleaning.
    using TKzCreateViewerParent = TEvent<THost*(const String& caption)>;
    /// The selected node of a tree changed (nullptr: none).
    using TKzOnSelectNode = TEvent<void(TObject* sender, TNode* node)>;
    /// A tree was made and placed.
    using TKzOnCreateViewer = TEvent<void(TObject* sender, TTree* viewer)>;
    /// Names the tree for a record; empty lets the viewer choose.
    using TKzOnGetTabName = std::function<String(TObject* sender, PLogNodeData data)>;

    /// Makes the hidden window and registers with the logger.
    explicit TKzLogViewerT(TComponent* owner);
    ~TKzLogViewerT() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    desktop::HWND GetHandle() const { return _WindowHandle; }
    Integer Count() const { return static_cast<Integer>(FList.size()); }
    /// The tree at a 0-based position in creation order; out of range raises EListError.
    TTree* GetLogTree(Integer index) const;
    TTree* LogTrees(Integer index) const { return GetLogTree(index); }
    /// Frees every tree, and the parents that OnGetViewerParent gave them.
    void Clear();
    /// Finds the tree of a tab name (ignoring case) or makes it.
    TTree* LogTreeByName(const String& name);

    Integer GetMaxItems() const { return FMaxItems; }
    /// Raises "MaxItems must be greater than or equal to 1!" below 1 and keeps the old value.
    /// Trees are trimmed at their next record.
    void SetMaxItems(Integer value);
    TKzLogViewerOptions GetOptions() override { return FOptions; }
    void SetOptions(const TKzLogViewerOptions& options) { FOptions = options; }
    THost* GetViewerHost() const { return FViewerHost; }
    void SetViewerHost(THost* host);
    bool GetShowTimeStamp() override { return FShowTimeStamp; }
    void SetShowTimeStamp(bool value) { FShowTimeStamp = value; }
    /// While False, arriving records are freed unseen.
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    typename Face::TExtra& Extra() { return FExtra; }

    TKzCreateViewerParent OnGetViewerParent;
    TKzOnSelectNode OnChange;
    TKzOnCreateViewer OnCreateViewer;
    TKzOnGetTabName OnGetTabName;

    // Handed out without reference counting: the viewer lives until its owner frees it.
    HRESULT QueryInterface(const TGUID& iid, void** out) override;
    LongWord _AddRef() override { return static_cast<LongWord>(-1); }
    LongWord _Release() override { return static_cast<LongWord>(-1); }

    String GetName() override { return TComponent::GetName(); }
    TComponent* Component() override { return this; }
    void Write(const String& text, const String& loggerName, TKzLogLevel level, const String& message,
               const TKzLogValue* value, TKzLogIndent indent) override;
    void CloseAppender() override {}

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    desktop::LRESULT WndProc(desktop::UINT message, desktop::WPARAM wParam, desktop::LPARAM lParam);
    void Place(std::unique_ptr<TLogNodeData> data);
    TNode* ChooseNode(TTree& tree, TLogNodeData& data);
    void Trim(TTree& tree, TNode& placed);
    void SetUpTree(TTree& tree, const String& name);
    void ClearClick(TObject* sender);
    void SaveAsClick(TObject* sender);
    void TreeDblClick(TObject* sender);

    desktop::HWND _WindowHandle = 0;
    std::vector<TTree*> FList;
    THost* FViewerHost = nullptr;
    typename Face::TExtra FExtra;
    Integer FMaxItems = 1000;
    TKzLogViewerOptions FOptions;
    bool FShowTimeStamp = false;
    bool FEnabled = true;
};

} // namespace kz::logviewer
