#pragma once

class QQmlApplicationEngine;

namespace Glyphwick {
class ScanModel;
}

namespace Glyphwick::Ui {

class ContentState;

// Loads the main window into `engine` over `model`: the image provider, the window's state and
// its drop handling. Returns the state (owned by the engine), or nullptr when the window could
// not be made. The caller connects the shell's file hand-over to the state.
ContentState* setUp(QQmlApplicationEngine& engine, ScanModel& model);

} // namespace Glyphwick::Ui
