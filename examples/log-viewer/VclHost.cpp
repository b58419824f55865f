// A host of the classic face: a form with pages, one per logging thread, filled live.
//   kz-log-viewer-vcl [--save picture.png]
#include "Host.h"
#include "VCL.uKzLogViewer.h"

#include <kz/desktop/QtHost.h>

using namespace kz;
using namespace kz::vcl;

int main(int argc, char** argv)
{
    Application().SetTitle(u"Log viewer");
    TForm form(nullptr);
    form.SetCaption(u"Kz log viewer \u2014 classic face");
    form.SetBounds(0, 0, 720, 420);
    auto* pages = new TPageControl(&form);
    pages->SetParent(&form);
    pages->SetAlign(TAlign::alClient);
    auto* viewer = new TKzLogViewer(&form);
    viewer->SetOptions({oNewViewerPerThread});
    viewer->SetShowTimeStamp(true);
    viewer->SetViewerHost(pages);
    form.Show();
    host::LogFromThreads();
    return host::Finish(argc, argv, desktop::NativeWidget(form), [&] {
        Integer shown = 0;
        for (Integer i = 0; i < viewer->Count(); ++i)
            shown += viewer->LogTrees(i)->Items().Count();
        return shown >= 3 * 15 + 1;
    });
}
