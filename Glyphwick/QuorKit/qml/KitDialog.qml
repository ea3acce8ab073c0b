import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T

// A dark modal panel centred in its window.
Popup {
    id: dialog
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 20
    closePolicy: Popup.CloseOnEscape

    background: Rectangle {
        color: KitPalette.panel
        radius: 12
        border.color: KitPalette.hairline
    }
    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.45)
    }
}
