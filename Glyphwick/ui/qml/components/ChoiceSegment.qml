import QtQuick
import Glyphwick
import QuorKit

// One choice of a segmented control (Segmented, ModeSwitch): its title on the accent when
// selected. A click or Space chooses it; the arrow keys step to the neighbouring choice. Of a
// group, only the selected choice is a Tab stop, and a screen reader hears a radio button.
Rectangle {
    id: choice
    property string title
    property bool selected: false
    property real fontSize: 11
    // The title's own size, for the group to size its choices by.
    readonly property real labelWidth: label.implicitWidth
    readonly property real labelHeight: label.implicitHeight
    signal chosen()
    // An arrow key: -1 for the choice before, 1 for the one after.
    signal stepped(int by)

    radius: 6
    color: selected ? Theme.accent : "transparent"
    // Stays a Tab stop while it holds the focus (a click on another choice leaves it there).
    activeFocusOnTab: selected || activeFocus

    Accessible.role: Accessible.RadioButton
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: choice.chosen()
    Accessible.onToggleAction: choice.chosen()
    Keys.onSpacePressed: choice.chosen()
    Keys.onLeftPressed: choice.stepped(-1)
    Keys.onUpPressed: choice.stepped(-1)
    Keys.onRightPressed: choice.stepped(1)
    Keys.onDownPressed: choice.stepped(1)

    Text {
        id: label
        objectName: "label"
        anchors.centerIn: parent
        text: choice.title
        font.pixelSize: choice.fontSize
        font.weight: choice.selected ? Font.DemiBold : Font.Normal
        color: choice.selected ? "white" : Theme.secondaryText
        textFormat: Text.PlainText
    }
    MouseArea {
        anchors.fill: parent
        onClicked: choice.chosen()
    }
    FocusMark {
        shown: choice.activeFocus
        controlRadius: choice.radius
    }
}
