#pragma once
// Acting on the layer's windows with real mouse and key events.
#include <kz/desktop/Vcl.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace mailtest {

/// Runs `act` once a modal window is shown (polling the event loop), with that window.
inline void WhenModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        // Keys go to the active window, as the user's would.
        w->activateWindow();
        [[maybe_unused]] bool active = QTest::qWaitForWindowActive(w, 2000);
        // A window that the test failed to close fails the test instead of hanging it.
        QTimer::singleShot(20000, w, [w] {
            if (!w->isVisible()) return;
            ADD_FAILURE() << "a window was left open";
            w->close();
        });
        act(w);
    });
    timer->start();
}

/// The item of a tree with the given text, at any level; nullptr when none.
inline QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& text)
{
    QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

/// Saves a window's picture when $KZ_SHOT_DIR names a folder.
inline void Shot(QWidget* w, const std::string& name)
{
    if (const char* dir = std::getenv("KZ_SHOT_DIR")) {
        QApplication::processEvents();
        w->grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
    }
}

} // namespace mailtest
