import QtQuick
import Glyphwick

// A faint accent wash over the pane and an accent outline inset 10; it takes no input.
Item {
    Rectangle {
        anchors.fill: parent
        color: Theme.withOpacity(Theme.accent, 0.06)
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: 10
        radius: 14
        color: "transparent"
        border.color: Theme.accent
        border.width: 2
    }
}
