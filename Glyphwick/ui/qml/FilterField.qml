import QtQuick
import QtQuick.Controls
import Glyphwick
import QuorKit

// The search field over the results: a magnifying glass and a borderless field bound both ways
// to the model's filter (every keystroke narrows the list at once).
Rectangle {
    id: field
    required property ContentState view
    signal tabbedForward()

    function focusInput(reason) {
        input.forceActiveFocus(reason)
    }
    // The focus to what follows the field in the window's Tab order.
    function tabOnwards() {
        const next = input.nextItemInFocusChain(true)
        if (next)
            next.forceActiveFocus(Qt.TabFocusReason)
    }

    implicitWidth: 260
    implicitHeight: row.implicitHeight + 12
    radius: 7
    color: Theme.ground
    border.color: Theme.hairline
    border.width: 1

    Row {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 9
        anchors.rightMargin: 9
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 6
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "magnifyingglass"
            size: 11
            color: Theme.tertiaryText
        }
        TextField {
            id: input
            objectName: "filterInput"
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 11 - row.spacing
            padding: 0
            background: null
            font.pixelSize: 12
            color: Theme.primaryText
            placeholderText: qsTr("Filter the fonts")
            Accessible.name: placeholderText
            placeholderTextColor: Theme.tertiaryText
            selectByMouse: true
            text: field.view.model.filter
            onTextEdited: field.view.model.filter = text
            Keys.onTabPressed: event => {
                if (event.modifiers & Qt.ShiftModifier)
                    event.accepted = false
                else
                    field.tabbedForward()
            }
        }
    }
    FocusMark {
        shown: input.activeFocus
        controlRadius: 7
    }
}
