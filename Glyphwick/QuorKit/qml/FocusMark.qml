import QtQuick

// The keyboard focus mark: an outline 2 wide in the accent colour, 2 outside its parent's edges
// and following its corner radius. Every control that takes focus carries one as a child and
// says when it shows: `visualFocus` for Qt Quick controls (focus from Tab, not from a click),
// `activeFocus` for text fields and for items only the keyboard focuses.
//     FocusMark { shown: control.visualFocus; controlRadius: 7 }
Rectangle {
    property bool shown: false
    // The corner radius of the shape it surrounds.
    property real controlRadius: 0

    objectName: "focusMark"
    visible: shown
    anchors.fill: parent
    anchors.margins: -4
    z: 100
    radius: controlRadius + 4
    color: "transparent"
    border.color: KitPalette.accent
    border.width: 2
}
