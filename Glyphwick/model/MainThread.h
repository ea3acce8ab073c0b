#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <utility>

namespace Glyphwick {

// Queues work on the main thread, in order. The application object outlives every worker of
// the model (it waits for the global thread pool when it goes), so it is the context; the work
// itself checks that the model still exists.
template <class Work>
void postToMain(Work&& work) {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::forward<Work>(work), Qt::QueuedConnection);
}

} // namespace Glyphwick
