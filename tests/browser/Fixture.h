#pragma once
#include <VCL.uKzWebBrowser.h>

#include <QString>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kz::test {

/// Runs the event loop until `done` holds or `ms` have passed; answers `done()`.
bool WaitFor(const std::function<bool()>& done, int ms = 10000);

/// Answers the script, in the page's own world, of the first engine view below `root`; with
/// `isolated`, in a world of its own, which runs while the page's scripts are off.
QVariant PageScript(QWidget* root, const QString& script, bool isolated = false);
QWebEngineView* EngineView(QWidget* root);

/// A shown form with a classic-face browser that fills it.
class VclBrowser : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    QWidget* FormWidget() const;
    std::unique_ptr<vcl::TForm> Form;
    vcl::TKzWebBrowser* Browser = nullptr;
};

} // namespace kz::test
