#pragma once

// The scan model as the window's QML sees it, through ContentState.model: its properties and
// operations, typed (so that the QML tools check them), and no way to make one from QML.
#include <QtQml/qqml.h>

#include "model/ScanModel.h"

namespace Glyphwick::Ui {

struct ScanModelForeign {
    Q_GADGET
    QML_FOREIGN(Glyphwick::ScanModel)
    QML_ANONYMOUS
};

} // namespace Glyphwick::Ui
