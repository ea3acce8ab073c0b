import QtQuick
import QtQuick.Controls.Basic

// A dialog button: the default one filled with the accent, the others raised. Tab reaches it;
// Space, Return and Enter press it.
Button {
    id: control
    property bool isDefault: false

    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    implicitHeight: 28
    leftPadding: 14
    rightPadding: 14
    font.pixelSize: 13

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.isDefault ? "white" : KitPalette.primaryText
        opacity: control.enabled ? 1 : 0.4
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 6
        color: control.isDefault ? KitPalette.accent : KitPalette.raised
        border.color: KitPalette.hairline
        opacity: control.down ? 0.75 : 1
    }

    FocusMark {
        shown: control.visualFocus
        controlRadius: 6
    }
}
