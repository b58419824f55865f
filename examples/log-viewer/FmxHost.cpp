// A host of the styled face: a form with tabs, one per logging thread, filled live; the items
// take their pictures from the form's style book.
//   kz-log-viewer-fmx [--save picture.png]
#include "FMX.uKzLogViewer.h"
#include "Host.h"

#include <kz/desktop/QtHost.h>

using namespace kz;
using namespace kz::fmx;

int main(int argc, char** argv)
{
    Application().SetTitle(u"Log viewer");
    TForm form(nullptr);
    form.SetCaption(u"Kz log viewer \u2014 styled face");
    form.SetBounds(0, 0, 720, 420);
    auto* tabs = new TTabControl(&form);
    form.AddObject(tabs);
    tabs->SetAlign(TAlignLayout::Client);
    auto* viewer = new TKzLogViewer(&form);
    viewer->SetOptions({oNewViewerPerThread});
    viewer->SetViewerHost(tabs);
    form.Show();
    host::LogFromThreads();
    return host::Finish(argc, argv, desktop::NativeWidget(form), [&] {
        Integer shown = 0;
        for (Integer i = 0; i < viewer->Count(); ++i)
            shown += viewer->LogTrees(i)->GlobalCount();
        return shown >= 3 * 15 + 1;
    });
}
